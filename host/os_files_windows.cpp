// The kernel's file calls on Windows, through the C runtime's low-level I/O: the
// host's open flags are that runtime's own, so binary and text mode mean there
// exactly what they mean to the host.
#include "host/os_files.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace os_files {
namespace {

int OpenFlags(const OsOpenMode& mode) {
    int flags = (mode.readWrite ? _O_RDWR : _O_RDONLY) | _O_NOINHERIT;
    if (mode.create) flags |= _O_CREAT;
    if (mode.truncate) flags |= _O_TRUNC;
    flags |= mode.binary ? _O_BINARY : _O_TEXT;
    return flags;
}

int Descriptor(OsHandle handle) { return static_cast<int>(handle); }

// The runtime's errno of the thread's last failed call here.
thread_local int lastError = 0;

template <typename Answer>
Answer Failed(Answer answer) {
    lastError = errno;
    return answer;
}

// The runtime moves at most INT_MAX bytes in one call.
unsigned int TransferCount(size_t count) {
    return static_cast<unsigned int>(count < INT_MAX ? count : INT_MAX);
}

bool IsDirectory(int fd) {
    struct _stati64 info {};
    return _fstati64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
}

bool IsDirectory(const char* fileName) {
    struct _stati64 info {};
    return _stati64(fileName, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
}

}  // namespace

OsHandle OsOpen(const char* fileName, const OsOpenMode& mode) {
    // Readable and writable when created, like 0666 on POSIX.
    const int fd = _open(fileName, OpenFlags(mode), _S_IREAD | _S_IWRITE);
    // A folder is not a file to read or write. Windows refuses to open one with
    // EACCES; the error says why, as on POSIX.
    if (fd < 0) {
        const int cause = errno;
        errno = cause == EACCES && IsDirectory(fileName) ? EISDIR : cause;
        return Failed(OS_NO_HANDLE);
    }
    if (IsDirectory(fd)) {
        _close(fd);
        errno = EISDIR;
        return Failed(OS_NO_HANDLE);
    }
    return fd;
}

bool OsClose(OsHandle handle) { return _close(Descriptor(handle)) == 0 || Failed(false); }

int64_t OsRead(OsHandle handle, void* buffer, size_t count) {
    const int got = _read(Descriptor(handle), buffer, TransferCount(count));
    return got < 0 ? Failed(int64_t{-1}) : got;
}

int64_t OsWrite(OsHandle handle, const void* buffer, size_t count) {
    const int put = _write(Descriptor(handle), buffer, TransferCount(count));
    return put < 0 ? Failed(int64_t{-1}) : put;
}

// The runtime has no positional transfer: a seek, then the transfer.
int64_t OsReadAt(OsHandle handle, void* buffer, size_t count, int64_t position) {
    if (_lseeki64(Descriptor(handle), position, SEEK_SET) != position) return Failed(int64_t{-1});
    return OsRead(handle, buffer, count);
}

int64_t OsWriteAt(OsHandle handle, const void* buffer, size_t count, int64_t position) {
    if (_lseeki64(Descriptor(handle), position, SEEK_SET) != position) return Failed(int64_t{-1});
    return OsWrite(handle, buffer, count);
}

int64_t OsSeek(OsHandle handle, int64_t offset, OsOrigin origin) {
    const int whence = origin == OsOrigin::Start     ? SEEK_SET
                       : origin == OsOrigin::Current ? SEEK_CUR
                                                     : SEEK_END;
    const int64_t position = _lseeki64(Descriptor(handle), offset, whence);
    return position < 0 ? Failed(int64_t{-1}) : position;
}

int64_t OsFileSize(OsHandle handle) {
    const int64_t length = _filelengthi64(Descriptor(handle));
    return length < 0 ? Failed(int64_t{-1}) : length;
}

// _chsize_s leaves the position where it is and fills an extension with zeros.
bool OsTruncate(OsHandle handle, int64_t length) {
    const errno_t result = _chsize_s(Descriptor(handle), length);
    if (result == 0) return true;
    errno = result;
    return Failed(false);
}

// Text mode turns CR LF into LF, so there the bytes read are not the position's move.
bool OsCountsBytes(OsHandle handle, const OsOpenMode& mode) {
    return mode.binary && _lseeki64(Descriptor(handle), 0, SEEK_CUR) >= 0;
}

int OsLastError() { return lastError; }

}  // namespace os_files

// The kernel's file calls on POSIX systems.
// 64-bit file offsets on 32-bit builds too, so that large files open and the
// kernel itself decides which positions it can answer.
#define _FILE_OFFSET_BITS 64

#include "host/os_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os_files {
namespace {

int OpenFlags(const OsOpenMode& mode) {
    int flags = (mode.readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (mode.create) flags |= O_CREAT;
    if (mode.truncate) flags |= O_TRUNC;
    return flags;  // binary has no meaning here
}

int Descriptor(OsHandle handle) { return static_cast<int>(handle); }

// errno of the thread's last failed call here; errno itself changes under later calls.
thread_local int lastError = 0;

// Keeps errno for OsLastError and passes the failed answer on.
template <typename Answer>
Answer Failed(Answer answer) {
    lastError = errno;
    return answer;
}

bool IsDirectory(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

OsHandle OsOpen(const char* fileName, const OsOpenMode& mode) {
    int fd = -1;
    do {
        fd = open(fileName, OpenFlags(mode), 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Failed(OS_NO_HANDLE);
    // A folder is not a file to read or write, as on the host's own system.
    if (IsDirectory(fd)) {
        close(fd);
        errno = EISDIR;
        return Failed(OS_NO_HANDLE);
    }
    return fd;
}

bool OsClose(OsHandle handle) {
    return close(Descriptor(handle)) == 0 || Failed(false);
}

int64_t OsRead(OsHandle handle, void* buffer, size_t count) {
    ssize_t got = -1;
    do {
        got = read(Descriptor(handle), buffer, count);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? Failed(got) : got;
}

int64_t OsWrite(OsHandle handle, const void* buffer, size_t count) {
    ssize_t put = -1;
    do {
        put = write(Descriptor(handle), buffer, count);
    } while (put < 0 && errno == EINTR);
    return put < 0 ? Failed(put) : put;
}

int64_t OsReadAt(OsHandle handle, void* buffer, size_t count, int64_t position) {
    ssize_t got = -1;
    do {
        got = pread(Descriptor(handle), buffer, count, static_cast<off_t>(position));
    } while (got < 0 && errno == EINTR);
    return got < 0 ? Failed(got) : got;
}

int64_t OsWriteAt(OsHandle handle, const void* buffer, size_t count, int64_t position) {
    ssize_t put = -1;
    do {
        put = pwrite(Descriptor(handle), buffer, count, static_cast<off_t>(position));
    } while (put < 0 && errno == EINTR);
    return put < 0 ? Failed(put) : put;
}

int64_t OsSeek(OsHandle handle, int64_t offset, OsOrigin origin) {
    const int whence = origin == OsOrigin::Start     ? SEEK_SET
                       : origin == OsOrigin::Current ? SEEK_CUR
                                                     : SEEK_END;
    const off_t position = lseek(Descriptor(handle), static_cast<off_t>(offset), whence);
    return position < 0 ? Failed(int64_t{-1}) : position;
}

int64_t OsFileSize(OsHandle handle) {
    struct stat info {};
    if (fstat(Descriptor(handle), &info) != 0) return Failed(int64_t{-1});
    return info.st_size;
}

bool OsTruncate(OsHandle handle, int64_t length) {
    int result = -1;
    do {
        result = ftruncate(Descriptor(handle), static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    return result == 0 || Failed(false);
}

bool OsCountsBytes(OsHandle handle, const OsOpenMode& /*mode*/) {
    return lseek(Descriptor(handle), 0, SEEK_CUR) >= 0;
}

int OsLastError() { return lastError; }

}  // namespace os_files

// The operating system's file calls, behind the few operations the kernel needs.
// Each platform supplies them in one file (os_files_posix.cpp, ...); the rest of
// the kernel is portable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os_files {

// A file descriptor or a system handle, whichever the platform has.
using OsHandle = intptr_t;
inline constexpr OsHandle OS_NO_HANDLE = -1;

struct OsOpenMode {
    bool readWrite = false;
    bool create = false;
    bool truncate = false;
    bool binary = false;
};

enum class OsOrigin { Start, Current, End };

// OS_NO_HANDLE on failure; a created file gets mode 0666 less the umask.
OsHandle OsOpen(const char* fileName, const OsOpenMode& mode);
bool OsClose(OsHandle handle);
// One transfer at the file position: bytes moved (possibly fewer than asked), 0 at
// the end of the file, -1 on error.
int64_t OsRead(OsHandle handle, void* buffer, size_t count);
int64_t OsWrite(OsHandle handle, const void* buffer, size_t count);
// The same at a position of a file that can seek; the file position is then undefined
// (it stays on POSIX, it moves on Windows), so a handle uses one kind or the other.
int64_t OsReadAt(OsHandle handle, void* buffer, size_t count, int64_t position);
int64_t OsWriteAt(OsHandle handle, const void* buffer, size_t count, int64_t position);
// The new position, or -1.
int64_t OsSeek(OsHandle handle, int64_t offset, OsOrigin origin);
// The file's length, or -1; the position does not move.
int64_t OsFileSize(OsHandle handle);
// Sets the file's length; the position does not move.
bool OsTruncate(OsHandle handle, int64_t length);
// Whether the file's position can be set and moves by exactly the bytes read or written
// (a file that can seek; on Windows one opened in binary mode), so that reads may be
// buffered. Asking leaves OsLastError alone.
bool OsCountsBytes(OsHandle handle, const OsOpenMode& mode);
// The system's error number (errno) of this thread's last failed call above; 0 when none.
int OsLastError();

}  // namespace os_files

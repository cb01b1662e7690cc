// Preloaded into a program under test, this stops the program at its N-th call that
// changes a file (write, pwrite, ftruncate, copy_file_range, fsync, unlink, rename; with
// ILBM_COUNT_READS set, also every open, read and pread) by sending it a signal just
// before the call, or makes that call fail, so tests can interrupt an edit anywhere.
//   ILBM_STOP_AT_CALL   N, from 1; unset or 0: never stop
//   ILBM_STOP_SIGNAL    the signal's number (default SIGKILL)
//   ILBM_STOP_COUNT_FILE where the number of such calls made is written at exit
//   ILBM_DISK_FULL_AT_CALL  N, from 1: from the N-th such call on, the disk is full: a
//                       write that would lengthen its file fails with ENOSPC (overwriting
//                       and shortening still work, as on a real disk)
//   ILBM_FAIL_AT_CALL   N, from 1: the N-th such call does nothing and fails with EIO
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> calls{0};

long Setting(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

// Counts the call (one that lengthens its file, or not); answers the error it must fail
// with, or 0 when it goes ahead.
int CountCall(bool lengthens = false) {
    const long number = ++calls;
    if (number == Setting("ILBM_FAIL_AT_CALL", 0)) return EIO;
    const long full = Setting("ILBM_DISK_FULL_AT_CALL", 0);
    const int answer = full > 0 && number >= full && lengthens ? ENOSPC : 0;
    if (number != Setting("ILBM_STOP_AT_CALL", 0)) return answer;
    const int signal = static_cast<int>(Setting("ILBM_STOP_SIGNAL", SIGKILL));
    if (signal == SIGKILL) kill(getpid(), SIGKILL);
    raise(signal);
    return answer;
}

int CountRead() { return std::getenv("ILBM_COUNT_READS") != nullptr ? CountCall() : 0; }

// Whether count bytes at offset (-1: the file position) reach beyond the file's end.
bool Lengthens(int fd, off64_t offset, size_t count) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (offset < 0) offset = lseek64(fd, 0, SEEK_CUR);
    return offset >= 0 && offset + static_cast<off64_t>(count) > info.st_size;
}

template <typename Answer>
Answer Refused(int error) {
    errno = error;
    return static_cast<Answer>(-1);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void WriteCount() {
    const char* path = std::getenv("ILBM_STOP_COUNT_FILE");
    if (path == nullptr) return;
    static auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
    const long made = calls.load();
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%ld\n", made);
    if (length > 0) realWrite(fd, text, static_cast<size_t>(length));
    close(fd);
}

}  // namespace

// The project builds with hidden symbols; these must be seen to take the calls' place.
#define INTERPOSED __attribute__((visibility("default")))

extern "C" {

INTERPOSED ssize_t write(int fd, const void* buffer, size_t count) {
    static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (const int error = CountCall(Lengthens(fd, -1, count))) return Refused<ssize_t>(error);
    return next(fd, buffer, count);
}

INTERPOSED ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (const int error = CountCall(Lengthens(fd, offset, count))) return Refused<ssize_t>(error);
    return next(fd, buffer, count, offset);
}

INTERPOSED ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
    static auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (const int error = CountCall(Lengthens(fd, offset, count))) return Refused<ssize_t>(error);
    return next(fd, buffer, count, offset);
}

INTERPOSED int ftruncate(int fd, off_t length) {
    static auto next = Next<int (*)(int, off_t)>("ftruncate");
    if (const int error = CountCall(Lengthens(fd, length, 0))) return Refused<int>(error);
    return next(fd, length);
}

INTERPOSED int ftruncate64(int fd, off64_t length) {
    static auto next = Next<int (*)(int, off64_t)>("ftruncate64");
    if (const int error = CountCall(Lengthens(fd, length, 0))) return Refused<int>(error);
    return next(fd, length);
}

INTERPOSED ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t count,
                        unsigned int flags) {
    static auto next = Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>(
        "copy_file_range");
    if (const int error = CountCall(Lengthens(out, outOffset != nullptr ? *outOffset : -1, count))) {
        return Refused<ssize_t>(error);
    }
    return next(in, inOffset, out, outOffset, count, flags);
}

INTERPOSED int fsync(int fd) {
    static auto next = Next<int (*)(int)>("fsync");
    if (const int error = CountCall()) return Refused<int>(error);
    return next(fd);
}

INTERPOSED int unlink(const char* path) {
    static auto next = Next<int (*)(const char*)>("unlink");
    if (const int error = CountCall()) return Refused<int>(error);
    return next(path);
}

INTERPOSED int rename(const char* from, const char* to) {
    static auto next = Next<int (*)(const char*, const char*)>("rename");
    if (const int error = CountCall()) return Refused<int>(error);
    return next(from, to);
}

INTERPOSED int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    static auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (const int error = CountCall()) return Refused<int>(error);
    return next(fromFolder, from, toFolder, to, flags);
}

INTERPOSED ssize_t read(int fd, void* buffer, size_t count) {
    static auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
    if (const int error = CountRead()) return Refused<ssize_t>(error);
    return next(fd, buffer, count);
}

INTERPOSED ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (const int error = CountRead()) return Refused<ssize_t>(error);
    return next(fd, buffer, count, offset);
}

INTERPOSED ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    static auto next = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    if (const int error = CountRead()) return Refused<ssize_t>(error);
    return next(fd, buffer, count, offset);
}

// The mode argument is there only with O_CREAT or O_TMPFILE.
#define OPEN_MODE(flags, mode)                                                   \
    mode_t mode = 0;                                                             \
    if (((flags) & O_CREAT) != 0 || ((flags) & O_TMPFILE) == O_TMPFILE) {        \
        va_list rest;                                                            \
        va_start(rest, flags);                                                   \
        mode = va_arg(rest, mode_t);                                             \
        va_end(rest);                                                            \
    }

INTERPOSED int open(const char* path, int flags, ...) {
    static auto next = Next<int (*)(const char*, int, ...)>("open");
    OPEN_MODE(flags, mode)
    if (const int error = CountRead()) return Refused<int>(error);
    return next(path, flags, mode);
}

INTERPOSED int open64(const char* path, int flags, ...) {
    static auto next = Next<int (*)(const char*, int, ...)>("open64");
    OPEN_MODE(flags, mode)
    if (const int error = CountRead()) return Refused<int>(error);
    return next(path, flags, mode);
}

}  // extern "C"

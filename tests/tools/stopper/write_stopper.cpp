// Preloaded into a program under test, this stops the program at its N-th call that
// changes a file (write, pwrite, ftruncate, copy_file_range, fsync, unlink, rename) by
// sending it a signal just before the call, so tests can interrupt an edit anywhere.
//   ILBM_STOP_AT_CALL   N, from 1; unset or 0: never stop
//   ILBM_STOP_SIGNAL    the signal's number (default SIGKILL)
//   ILBM_STOP_COUNT_FILE where the number of such calls made is written at exit
//   ILBM_DISK_FULL_AT_CALL  N, from 1: from the N-th such call on, the disk is full: a
//                       write that would lengthen its file fails with ENOSPC (overwriting
//                       and shortening still work, as on a real disk)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> calls{0};

long Setting(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

// Counts the call; answers whether the disk is full by now.
bool CountCall() {
    const long number = ++calls;
    const long full = Setting("ILBM_DISK_FULL_AT_CALL", 0);
    const bool diskFull = full > 0 && number >= full;
    if (number != Setting("ILBM_STOP_AT_CALL", 0)) return diskFull;
    const int signal = static_cast<int>(Setting("ILBM_STOP_SIGNAL", SIGKILL));
    if (signal == SIGKILL) kill(getpid(), SIGKILL);
    raise(signal);
    return diskFull;
}

// Whether count bytes at offset (-1: the file position) reach beyond the file's end.
bool Lengthens(int fd, off64_t offset, size_t count) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (offset < 0) offset = lseek64(fd, 0, SEEK_CUR);
    return offset >= 0 && offset + static_cast<off64_t>(count) > info.st_size;
}

template <typename Answer>
Answer NoSpace() {
    errno = ENOSPC;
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
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%ld\n", calls.load());
    if (length > 0) realWrite(fd, text, static_cast<size_t>(length));
    close(fd);
}

}  // namespace

// The project builds with hidden symbols; these must be seen to take the calls' place.
#define INTERPOSED __attribute__((visibility("default")))

extern "C" {

INTERPOSED ssize_t write(int fd, const void* buffer, size_t count) {
    static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (CountCall() && Lengthens(fd, -1, count)) return NoSpace<ssize_t>();
    return next(fd, buffer, count);
}

INTERPOSED ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (CountCall() && Lengthens(fd, offset, count)) return NoSpace<ssize_t>();
    return next(fd, buffer, count, offset);
}

INTERPOSED ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
    static auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (CountCall() && Lengthens(fd, offset, count)) return NoSpace<ssize_t>();
    return next(fd, buffer, count, offset);
}

INTERPOSED int ftruncate(int fd, off_t length) {
    static auto next = Next<int (*)(int, off_t)>("ftruncate");
    if (CountCall() && Lengthens(fd, length, 0)) return NoSpace<int>();
    return next(fd, length);
}

INTERPOSED int ftruncate64(int fd, off64_t length) {
    static auto next = Next<int (*)(int, off64_t)>("ftruncate64");
    if (CountCall() && Lengthens(fd, length, 0)) return NoSpace<int>();
    return next(fd, length);
}

INTERPOSED ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t count,
                        unsigned int flags) {
    static auto next = Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>(
        "copy_file_range");
    if (CountCall() && Lengthens(out, outOffset != nullptr ? *outOffset : -1, count)) {
        return NoSpace<ssize_t>();
    }
    return next(in, inOffset, out, outOffset, count, flags);
}

INTERPOSED int fsync(int fd) {
    static auto next = Next<int (*)(int)>("fsync");
    CountCall();
    return next(fd);
}

INTERPOSED int unlink(const char* path) {
    static auto next = Next<int (*)(const char*)>("unlink");
    CountCall();
    return next(path);
}

INTERPOSED int rename(const char* from, const char* to) {
    static auto next = Next<int (*)(const char*, const char*)>("rename");
    CountCall();
    return next(from, to);
}

INTERPOSED int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    static auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    CountCall();
    return next(fromFolder, from, toFolder, to, flags);
}

}  // extern "C"

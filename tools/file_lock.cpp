#define _FILE_OFFSET_BITS 64
#include "tools/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "tools/edit_journal.h"
#include "tools/interruption.h"
#include "tools/system_error.h"
#include "tools/tool_errors.h"

namespace tool {

namespace {

constexpr auto POLL_INTERVAL = std::chrono::milliseconds(10);
constexpr auto ANNOUNCE_AFTER = std::chrono::seconds(1);

// Waits for the lock, polling so that a signal ends the wait at once.
void WaitForLock(int fd, int operation, const std::string& path) {
    const auto started = std::chrono::steady_clock::now();
    bool announced = false;
    while (flock(fd, operation | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            throw Failure(SystemFailure(path + ": cannot lock the file"));
        }
        if (!announced && std::chrono::steady_clock::now() - started >= ANNOUNCE_AFTER) {
            std::cerr << "ilbm: waiting for another ilbm command to finish with " << path << "\n";
            announced = true;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

// The lock is only worth having while path still names the locked file: a file renamed
// over it meanwhile is another file.
bool StillNamed(int fd, const std::string& path) {
    struct stat named {};
    struct stat locked {};
    return stat(path.c_str(), &named) == 0 && fstat(fd, &locked) == 0 &&
           named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
}

std::string RealPathOf(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string real = resolved;
    std::free(resolved);
    return real;
}

enum class Kind { Missing, Regular, Other };

// By name, following links; nothing is opened, so a FIFO's writer never meets a reader.
Kind KindOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return Kind::Missing;
    return S_ISREG(info.st_mode) ? Kind::Regular : Kind::Other;
}

}  // namespace

FileLock::FileLock(const std::string& path, Purpose purpose) {
    try {
        for (;;) {
            Acquire(path, purpose);
            if (fd_ < 0 || StillNamed(fd_, realPath_)) break;
            close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0 && purpose != Purpose::ReadAsIs && JournalExists(realPath_)) {
            PlayBackUnderExclusiveLock(path);
        }
    } catch (...) {
        if (fd_ >= 0) close(fd_);
        throw;
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) close(fd_);
}

int64_t FileLock::Length() const {
    struct stat info {};
    if (fstat(fd_, &info) != 0) throw Failure(SystemFailure(realPath_ + ": cannot examine it"));
    return info.st_size;
}

void FileLock::Acquire(const std::string& path, Purpose purpose) {
    realPath_ = RealPathOf(path);
    const Kind kind = KindOf(realPath_);
    if (purpose == Purpose::Edit) {
        // Checked by name first, so that a FIFO or a device is never opened for writing.
        if (kind == Kind::Other) throw Failure(path + ": not a regular file: it is not edited");
        fd_ = open(realPath_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw Failure(SystemFailure(path + ": cannot open the file for editing"));
        struct stat info {};
        if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            throw Failure(path + ": not a regular file: it is not edited");
        }
        WaitForLock(fd_, LOCK_EX, path);
        return;
    }
    if (kind != Kind::Regular) return;  // the module answers for it
    fd_ = open(realPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) WaitForLock(fd_, LOCK_SH, path);
}

// Playing back needs write access and the exclusive lock; a reader then keeps a shared
// lock on the same descriptor.
void FileLock::PlayBackUnderExclusiveLock(const std::string& path) {
    const int writable = open(realPath_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (writable < 0) {
        throw Failure(SystemFailure(path + ": an edit of it did not finish, and undoing it with " +
                                    JournalPath(realPath_) + " needs write access"));
    }
    close(fd_);
    fd_ = writable;
    WaitForLock(fd_, LOCK_EX, path);
    if (JournalExists(realPath_)) PlayBackJournal(fd_, realPath_);
    ExitIfSignalled();
}

}  // namespace tool

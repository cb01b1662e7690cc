#define _FILE_OFFSET_BITS 64
#include "tools/safe_files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "tools/common/system_error.h"
#include "tools/common/tool_errors.h"
#include "tools/safe_files/edit_journal.h"
#include "tools/safe_files/interruption.h"

namespace tool {

namespace {

constexpr auto POLL_INTERVAL = std::chrono::milliseconds(10);
constexpr auto ANNOUNCE_AFTER = std::chrono::seconds(1);

// flock is not fair: readers that keep overlapping would keep an editor waiting for
// ever. So a waiting editor also holds the gate, an open file description's (OFD) write
// lock on one byte far beyond the end, and every command passes the gate before it asks
// for its flock: new readers wait behind a waiting editor, which waits only for the
// readers already running. Hosts that only flock are not concerned.
constexpr off_t GATE_BYTE = INT64_MAX - 2;

bool SetGate(int fd, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = GATE_BYTE;
    range.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// True when the gate is taken, or when the file system has no such locks (fairness
// is then left out, the flock still holds).
bool TakeGate(int fd, short type) {
    if (SetGate(fd, type)) return true;
    return errno != EAGAIN && errno != EACCES && errno != EINTR;
}

// Waits, polling so that a signal ends the wait at once, until take succeeds; says so on
// stderr once the wait passes a second.
class LockWait {
public:
    explicit LockWait(const std::string& path) : path_(path) {}

    template <typename Take>
    void Until(Take take) {
        while (!take()) {
            if (errno != EWOULDBLOCK && errno != EACCES && errno != EINTR) {
                throw Failure(SystemFailure(path_ + ": cannot lock the file"));
            }
            if (!announced_ && std::chrono::steady_clock::now() - started_ >= ANNOUNCE_AFTER) {
                std::cerr << "ilbm: waiting for another ilbm command to finish with " << path_ << "\n";
                announced_ = true;
            }
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
    }

private:
    std::string path_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    bool announced_ = false;
};

// Passes the gate, then takes the flock: shared for LOCK_SH (the gate only passed
// through), exclusive for LOCK_EX (the gate held while waiting, fd open for writing).
void WaitForLock(int fd, int operation, const std::string& path) {
    LockWait wait(path);
    const bool editor = operation == LOCK_EX;
    wait.Until([fd, editor] { return TakeGate(fd, editor ? F_WRLCK : F_RDLCK); });
    if (!editor) SetGate(fd, F_UNLCK);
    wait.Until([fd, operation] { return flock(fd, operation | LOCK_NB) == 0; });
    if (editor) SetGate(fd, F_UNLCK);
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

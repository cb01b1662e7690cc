#include "host/open_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/kernel.h"

namespace kernel_core {
namespace {

using os_files::OS_NO_HANDLE;
using os_files::OsOrigin;

// Large enough for the read-ahead of the widest rows of ordinary pictures, small
// enough to keep per open file.
constexpr uint32_t BUFFER_BYTES = 256 * 1024;
constexpr uint32_t KEPT_BYTES = BUFFER_BYTES / 4;
constexpr int64_t LARGEST_POSITION = std::numeric_limits<int32_t>::max();

// The answer for a transfer that stopped: what moved, or -1 when nothing did.
int32_t TransferResult(uint32_t moved) { return moved > 0 ? static_cast<int32_t>(moved) : -1; }

}  // namespace

// A file just opened is at its start.
OpenFile::OpenFile(os_files::OsHandle file, bool buffered)
    : file_(file), buffered_(buffered), filePosition_(buffered ? 0 : -1) {}

OpenFile::~OpenFile() {
    if (file_ != OS_NO_HANDLE) os_files::OsClose(file_);
}

bool OpenFile::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == OS_NO_HANDLE) return false;
    const bool closed = os_files::OsClose(file_);
    file_ = OS_NO_HANDLE;
    buffer_.reset();
    DropBuffer();
    return closed;
}

int32_t OpenFile::Read(uint8_t* to, uint32_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == OS_NO_HANDLE) return -1;
    uint32_t done = TakeBuffered(to, count);
    while (done < count) {
        // The buffer is used up here, so the file's position is the handle's.
        if (count - done >= BUFFER_BYTES || !HaveBuffer()) {
            const int32_t got = ReadPastBuffer(to + done, count - done);
            if (got < 0) return TransferResult(done);
            return static_cast<int32_t>(done + static_cast<uint32_t>(got));
        }
        const int64_t got = Refill();
        if (got < 0) return TransferResult(done);
        if (got == 0) break;
        done += TakeBuffered(to + done, count - done);
    }
    return static_cast<int32_t>(done);
}

int32_t OpenFile::Write(const uint8_t* from, uint32_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == OS_NO_HANDLE || !PutFilePositionHere()) return -1;
    uint32_t done = 0;
    while (done < count) {
        const int64_t put = os_files::OsWrite(file_, from + done, count - done);
        if (put <= 0) {
            filePosition_ = -1;
            return TransferResult(done);
        }
        done += static_cast<uint32_t>(put);
        if (filePosition_ >= 0) filePosition_ += put;
    }
    return static_cast<int32_t>(done);
}

int32_t OpenFile::EndHere() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == OS_NO_HANDLE || !PutFilePositionHere()) return -1;
    const int64_t position = Position();
    if (position < 0 || !os_files::OsTruncate(file_, position)) return -1;
    return 0;
}

int32_t OpenFile::Seek(int32_t offset, int32_t origin) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == OS_NO_HANDLE) return -1;
    int64_t base = -1;
    switch (origin) {
    case KERNEL_SEEK_START: base = 0; break;
    case KERNEL_SEEK_CURRENT: base = Position(); break;
    case KERNEL_SEEK_END: base = os_files::OsFileSize(file_); break;
    default: return -1;
    }
    if (base < 0) return -1;
    // Checked before moving, so a refused seek leaves the position where it was.
    const int64_t target = base + offset;
    if (target < 0 || target > LARGEST_POSITION || !MoveTo(target)) return -1;
    return static_cast<int32_t>(target);
}

// The handle's position; asks the system when it is not known (never while buffered).
int64_t OpenFile::Position() {
    if (filePosition_ >= 0) return filePosition_ - (length_ - cursor_);
    const int64_t position = os_files::OsSeek(file_, 0, OsOrigin::Current);
    if (buffered_) filePosition_ = position;
    return position;
}

// A move within the buffer moves no bytes and makes no call.
bool OpenFile::MoveTo(int64_t target) {
    const int64_t bufferStart = filePosition_ - length_;
    if (length_ > 0 && target >= bufferStart && target <= filePosition_) {
        cursor_ = static_cast<uint32_t>(target - bufferStart);
        return true;
    }
    return SeekFile(target);
}

bool OpenFile::SeekFile(int64_t target) {
    DropBuffer();
    const bool moved = os_files::OsSeek(file_, target, OsOrigin::Start) == target;
    filePosition_ = buffered_ && moved ? target : -1;
    return moved;
}

// Before a write or a truncation: the file's position where the handle's is, and no
// buffered bytes the write could make stale.
bool OpenFile::PutFilePositionHere() {
    if (length_ == cursor_) {
        DropBuffer();
        return true;
    }
    return SeekFile(filePosition_ - (length_ - cursor_));
}

uint32_t OpenFile::TakeBuffered(uint8_t* to, uint32_t count) {
    const uint32_t take = std::min(count, length_ - cursor_);
    if (take > 0) std::memcpy(to, buffer_.get() + cursor_, take);
    cursor_ += take;
    return take;
}

// One read into the used-up buffer after the last of its bytes, which stay for a
// read-ahead given back across the refill: the bytes it got, 0 at the end, -1 on error.
int64_t OpenFile::Refill() {
    const uint32_t kept = std::min(length_, KEPT_BYTES);
    std::memmove(buffer_.get(), buffer_.get() + length_ - kept, kept);
    length_ = kept;
    cursor_ = kept;
    const int64_t got = os_files::OsRead(file_, buffer_.get() + kept, BUFFER_BYTES - kept);
    if (got < 0) {
        DropBuffer();
        filePosition_ = -1;
        return -1;
    }
    length_ += static_cast<uint32_t>(got);
    filePosition_ += got;
    return got;
}

// A read the buffer cannot serve goes straight to the caller's bytes; its last bytes
// stay buffered for a read-ahead given back.
int32_t OpenFile::ReadPastBuffer(uint8_t* to, uint32_t count) {
    DropBuffer();
    uint32_t done = 0;
    while (done < count) {
        const int64_t got = os_files::OsRead(file_, to + done, count - done);
        if (got < 0) {
            filePosition_ = -1;
            return TransferResult(done);
        }
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
        if (filePosition_ >= 0) filePosition_ += got;
    }
    KeepTail(to, done);
    return static_cast<int32_t>(done);
}

void OpenFile::KeepTail(const uint8_t* bytes, uint32_t count) {
    if (filePosition_ < 0 || buffer_ == nullptr) return;
    const uint32_t kept = std::min(count, BUFFER_BYTES);
    std::memcpy(buffer_.get(), bytes + count - kept, kept);
    length_ = kept;
    cursor_ = kept;
}

// Whether reads can go through the buffer: a seekable file whose position is known
// and whose buffer could be had.
bool OpenFile::HaveBuffer() {
    if (!buffered_ || Position() < 0) return false;
    if (buffer_ == nullptr) buffer_.reset(static_cast<uint8_t*>(std::malloc(BUFFER_BYTES)));
    return buffer_ != nullptr;
}

void OpenFile::FreeBuffer::operator()(uint8_t* bytes) const { std::free(bytes); }

void OpenFile::DropBuffer() {
    length_ = 0;
    cursor_ = 0;
}

}  // namespace kernel_core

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
// What the first read after a seek away asks for: a few chunk headers, not a body.
constexpr uint32_t FIRST_READ_BYTES = 512;
constexpr int64_t LARGEST_POSITION = std::numeric_limits<int32_t>::max();

// The answer for a transfer that stopped: what moved, or -1 when nothing did.
int32_t TransferResult(uint32_t moved) { return moved > 0 ? static_cast<int32_t>(moved) : -1; }

}  // namespace

// A file just opened is at its start.
OpenFile::OpenFile(os_files::OsHandle file, bool buffered)
    : file_(file), buffered_(buffered), readAhead_(FIRST_READ_BYTES) {}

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
    if (!buffered_) return ReadUnbuffered(to, count);
    uint32_t done = TakeBuffered(to, count);
    while (done < count) {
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
    if (file_ == OS_NO_HANDLE) return -1;
    if (!buffered_) return WriteUnbuffered(from, count);
    uint32_t done = 0;
    while (done < count) {
        const int64_t put = os_files::OsWriteAt(file_, from + done, count - done, position_ + done);
        if (put <= 0) break;
        done += static_cast<uint32_t>(put);
    }
    CopyIntoBuffer(position_, from, done);
    position_ += done;
    return done == count ? static_cast<int32_t>(done) : TransferResult(done);
}

int32_t OpenFile::EndHere() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == OS_NO_HANDLE) return -1;
    if (!buffered_) {
        const int64_t position = os_files::OsSeek(file_, 0, OsOrigin::Current);
        return position >= 0 && os_files::OsTruncate(file_, position) ? 0 : -1;
    }
    // Buffered bytes past the new end are gone from the file, whatever the answer.
    if (BufferEnd() > position_) length_ = uint32_t(std::max<int64_t>(position_ - bufferStart_, 0));
    return os_files::OsTruncate(file_, position_) ? 0 : -1;
}

int32_t OpenFile::Seek(int32_t offset, int32_t origin) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == OS_NO_HANDLE) return -1;
    if (!buffered_) return SeekUnbuffered(offset, origin);
    int64_t base = -1;
    switch (origin) {
    case KERNEL_SEEK_START: base = 0; break;
    case KERNEL_SEEK_CURRENT: base = position_; break;
    case KERNEL_SEEK_END: base = os_files::OsFileSize(file_); break;
    default: return -1;
    }
    if (base < 0) return -1;
    // Checked before moving, so a refused seek leaves the position where it was. The
    // transfers say where they go, so the system's own position does not matter.
    const int64_t target = base + offset;
    if (target < 0 || target > LARGEST_POSITION) return -1;
    position_ = target;
    return static_cast<int32_t>(target);
}

// A file that cannot seek is read as its bytes come, until count or its end.
int32_t OpenFile::ReadUnbuffered(uint8_t* to, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const int64_t got = os_files::OsRead(file_, to + done, count - done);
        if (got < 0) return TransferResult(done);
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return static_cast<int32_t>(done);
}

int32_t OpenFile::WriteUnbuffered(const uint8_t* from, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const int64_t put = os_files::OsWrite(file_, from + done, count - done);
        if (put <= 0) return TransferResult(done);
        done += static_cast<uint32_t>(put);
    }
    return static_cast<int32_t>(done);
}

int32_t OpenFile::SeekUnbuffered(int32_t offset, int32_t origin) {
    int64_t base = -1;
    switch (origin) {
    case KERNEL_SEEK_START: base = 0; break;
    case KERNEL_SEEK_CURRENT: base = os_files::OsSeek(file_, 0, OsOrigin::Current); break;
    case KERNEL_SEEK_END: base = os_files::OsFileSize(file_); break;
    default: return -1;
    }
    if (base < 0) return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > LARGEST_POSITION) return -1;
    if (os_files::OsSeek(file_, target, OsOrigin::Start) != target) return -1;
    return static_cast<int32_t>(target);
}

uint32_t OpenFile::TakeBuffered(uint8_t* to, uint32_t count) {
    if (position_ < bufferStart_ || position_ >= BufferEnd()) return 0;
    const uint32_t take = uint32_t(std::min<int64_t>(count, BufferEnd() - position_));
    std::memcpy(to, buffer_.get() + (position_ - bufferStart_), take);
    position_ += take;
    return take;
}

// One read into the buffer for the handle's position, which lies outside it: the
// bytes it got, 0 at the end, -1 on error. Reads that go on from the buffer's end keep
// its last bytes for a read-ahead given back across the refill; reads that go on
// backwards from its start (moving a file's tail up) take the bytes before it. Either
// asks for twice as much as the read before; a read anywhere else starts small.
int64_t OpenFile::Refill() {
    const bool forwards = length_ > 0 && position_ == BufferEnd();
    const bool backwards = length_ > 0 && position_ < bufferStart_ &&
                           bufferStart_ - position_ <= int64_t{BUFFER_BYTES};
    readAhead_ = forwards || backwards ? std::min(readAhead_ * 2, BUFFER_BYTES) : FIRST_READ_BYTES;
    uint32_t kept = 0;
    uint32_t wanted = readAhead_;
    if (backwards) {
        const int64_t start = std::max<int64_t>(0, std::min(position_, bufferStart_ - readAhead_));
        wanted = uint32_t(bufferStart_ - start);
        bufferStart_ = start;
    } else {
        if (forwards) kept = std::min(length_, KEPT_BYTES);
        std::memmove(buffer_.get(), buffer_.get() + length_ - kept, kept);
        bufferStart_ = position_ - kept;
        wanted = std::min(wanted, BUFFER_BYTES - kept);
    }
    length_ = kept;
    const int64_t got = ReadAt(buffer_.get() + kept, wanted, bufferStart_ + kept);
    if (got < 0) {
        DropBuffer();
        return -1;
    }
    length_ += static_cast<uint32_t>(got);
    return got;
}

// One system read at a position; the handle's stays where it is.
int64_t OpenFile::ReadAt(uint8_t* to, uint32_t count, int64_t at) {
    return os_files::OsReadAt(file_, to, count, at);
}

// A read the buffer cannot serve goes straight to the caller's bytes; its last bytes
// stay buffered for a read-ahead given back.
int32_t OpenFile::ReadPastBuffer(uint8_t* to, uint32_t count) {
    uint32_t done = 0;
    bool failed = false;
    while (done < count) {
        const int64_t got = ReadAt(to + done, count - done, position_);
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        done += static_cast<uint32_t>(got);
        position_ += got;
    }
    KeepTail(to, done);
    return failed ? TransferResult(done) : static_cast<int32_t>(done);
}

void OpenFile::KeepTail(const uint8_t* bytes, uint32_t count) {
    if (buffer_ == nullptr || count == 0) return;
    const uint32_t kept = std::min(count, BUFFER_BYTES);
    std::memcpy(buffer_.get(), bytes + count - kept, kept);
    bufferStart_ = position_ - kept;
    length_ = kept;
    readAhead_ = BUFFER_BYTES;
}

// Bytes written at `at` replace their buffered copies.
void OpenFile::CopyIntoBuffer(int64_t at, const uint8_t* bytes, uint32_t count) {
    const int64_t from = std::max(at, bufferStart_);
    const int64_t to = std::min(at + count, BufferEnd());
    if (from < to) std::memcpy(buffer_.get() + (from - bufferStart_), bytes + (from - at), size_t(to - from));
}

// Whether reads can go through the buffer: whether it could be had.
bool OpenFile::HaveBuffer() {
    if (buffer_ == nullptr) buffer_.reset(static_cast<uint8_t*>(std::malloc(BUFFER_BYTES)));
    return buffer_ != nullptr;
}

void OpenFile::FreeBuffer::operator()(uint8_t* bytes) const { std::free(bytes); }

void OpenFile::DropBuffer() {
    bufferStart_ = 0;
    length_ = 0;
}

}  // namespace kernel_core

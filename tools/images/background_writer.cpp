#include "tools/images/background_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tool {

namespace {

constexpr size_t BLOCK_BYTES = 1 << 20;
// Blocks filled ahead of the thread: enough to ride over an uneven write, few
// enough to bound the memory.
constexpr size_t MOST_WAITING_BLOCKS = 3;

// The whole of bytes to the descriptor, past interruptions and short writes.
bool WriteAll(int descriptor, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

// The blocks go to the descriptor as they are, without a copy into the stream's buffer,
// so the stream is emptied first.
BackgroundWriter::BackgroundWriter(std::FILE* file)
    : descriptor_(fileno(file)), current_(NewBlock(BLOCK_BYTES)) {
    if (std::fflush(file) != 0) failed_ = true;
    thread_ = std::thread([this] { WriteBlocks(); });
}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        full_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

BackgroundWriter::Block BackgroundWriter::NewBlock(size_t capacity) {
    Block block;
    block.bytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    block.capacity = capacity;
    return block;
}

bool BackgroundWriter::Put(const void* bytes, size_t count) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        if (current_.used == current_.capacity) HandOver(BLOCK_BYTES);
        const size_t take = std::min(count, current_.capacity - current_.used);
        std::memcpy(current_.bytes.get() + current_.used, from, take);
        current_.used += take;
        from += take;
        count -= take;
    }
    return !failed_.load(std::memory_order_relaxed);
}

uint8_t* BackgroundWriter::Claim(size_t count) {
    if (current_.capacity - current_.used < count) HandOver(std::max(count, BLOCK_BYTES));
    if (failed_.load(std::memory_order_relaxed)) return nullptr;
    uint8_t* at = current_.bytes.get() + current_.used;
    current_.used += count;
    return at;
}

bool BackgroundWriter::Finish() {
    if (current_.used > 0) HandOver(BLOCK_BYTES);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return (full_.empty() && !busy_) || failed_; });
    return !failed_;
}

// Queues the block being filled, waiting while the thread is far behind, and takes
// a written block of at least nextCapacity bytes to fill next.
void BackgroundWriter::HandOver(size_t nextCapacity) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return full_.size() < MOST_WAITING_BLOCKS || failed_; });
    if (!failed_ && current_.used > 0) {
        full_.push_back(std::move(current_));
        current_ = Block();
    }
    if (current_.capacity < nextCapacity) {
        auto reusable = std::find_if(free_.begin(), free_.end(),
                                     [&](const Block& b) { return b.capacity >= nextCapacity; });
        if (reusable != free_.end()) {
            current_ = std::move(*reusable);
            free_.erase(reusable);
        }
    }
    current_.used = 0;  // after a failure nothing more reaches the file
    lock.unlock();
    changed_.notify_all();
    if (current_.capacity < nextCapacity) current_ = NewBlock(nextCapacity);
}

void BackgroundWriter::WriteBlocks() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !full_.empty() || stopping_; });
        if (stopping_) return;
        Block block = std::move(full_.front());
        full_.pop_front();
        busy_ = true;
        const bool skip = failed_;  // after a failure nothing more reaches the file
        lock.unlock();
        const bool written =
            !skip && WriteAll(descriptor_, block.bytes.get(), block.used);
        lock.lock();
        busy_ = false;
        if (!written) failed_ = true;
        free_.push_back(std::move(block));
        changed_.notify_all();
    }
}

}  // namespace tool

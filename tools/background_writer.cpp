#include "tools/background_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tool {

namespace {

constexpr size_t BLOCK_BYTES = 1 << 20;
// Blocks filled ahead of the thread: enough to ride over an uneven write, few
// enough to bound the memory.
constexpr size_t MOST_WAITING_BLOCKS = 3;

}  // namespace

BackgroundWriter::BackgroundWriter(std::FILE* file) : file_(file) {
    current_.reserve(BLOCK_BYTES);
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

bool BackgroundWriter::Put(const void* bytes, size_t count) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const size_t take = std::min(count, BLOCK_BYTES - current_.size());
        current_.insert(current_.end(), from, from + take);
        from += take;
        count -= take;
        if (current_.size() == BLOCK_BYTES) HandOver();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return !failed_;
}

bool BackgroundWriter::Finish() {
    if (!current_.empty()) HandOver();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return (full_.empty() && !busy_) || failed_; });
    return !failed_;
}

// Queues the block being filled, waiting while the thread is far behind, and takes
// a written block to fill next.
void BackgroundWriter::HandOver() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return full_.size() < MOST_WAITING_BLOCKS || failed_; });
    if (failed_) {
        current_.clear();  // nothing more reaches the file
        return;
    }
    full_.push_back(std::move(current_));
    if (free_.empty()) {
        current_ = std::vector<uint8_t>();
        current_.reserve(BLOCK_BYTES);
    } else {
        current_ = std::move(free_.back());
        free_.pop_back();
    }
    current_.clear();
    lock.unlock();
    changed_.notify_all();
}

void BackgroundWriter::WriteBlocks() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !full_.empty() || stopping_; });
        if (stopping_) return;
        std::vector<uint8_t> block = std::move(full_.front());
        full_.pop_front();
        busy_ = true;
        const bool skip = failed_;  // after a failure nothing more reaches the file
        lock.unlock();
        const bool written =
            !skip && std::fwrite(block.data(), 1, block.size(), file_) == block.size();
        lock.lock();
        busy_ = false;
        if (!written) failed_ = true;
        free_.push_back(std::move(block));
        changed_.notify_all();
    }
}

}  // namespace tool

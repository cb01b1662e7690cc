// Bytes for a stream, gathered into blocks that a second thread writes, so that
// writing the output costs the converting thread only a copy, or nothing where the
// bytes are made in place (Claim).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tool {

class BackgroundWriter {
public:
    // Takes over writing to the file's descriptor; nothing else writes to the stream meanwhile.
    explicit BackgroundWriter(std::FILE* file);
    // Stops the thread; blocks not yet written are dropped.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // False once a write has failed.
    bool Put(const void* bytes, size_t count);
    // The next count bytes of the stream, for the caller to fill before its next call;
    // as Put, false (and nullptr) once a write has failed.
    uint8_t* Claim(size_t count);
    // Writes what is left and waits for it: false when any write failed.
    bool Finish();

private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        size_t capacity = 0;
        size_t used = 0;
    };

    static Block NewBlock(size_t capacity);
    void HandOver(size_t nextCapacity);
    void WriteBlocks();

    int descriptor_;
    Block current_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> full_;   // for the thread, oldest first
    std::vector<Block> free_;  // written, to be filled again
    bool busy_ = false;        // the thread holds a block
    bool stopping_ = false;
    std::atomic<bool> failed_ = false;
    std::thread thread_;
};

}  // namespace tool

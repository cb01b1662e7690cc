// Bytes for a stream, gathered into blocks that a second thread writes, so that
// writing the output costs the converting thread only a copy.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tool {

class BackgroundWriter {
public:
    explicit BackgroundWriter(std::FILE* file);
    // Stops the thread; blocks not yet written are dropped.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // False once a write has failed.
    bool Put(const void* bytes, size_t count);
    // Writes what is left and waits for it: false when any write failed.
    bool Finish();

private:
    void HandOver();
    void WriteBlocks();

    std::FILE* file_;
    std::vector<uint8_t> current_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> full_;   // for the thread, oldest first
    std::vector<std::vector<uint8_t>> free_;  // written, to be filled again
    bool busy_ = false;                       // the thread holds a block
    bool stopping_ = false;
    bool failed_ = false;
    std::thread thread_;
};

}  // namespace tool

// The image data of a PNG whose samples are bytes: rows filtered as libpng filters
// them (none for a palette, else the filter whose bytes sum smallest), and one zlib
// stream made of strips compressed at once on worker threads, each strip starting
// from the last 32 KiB of the one before (as pigz does), so the stream loses almost
// nothing to the split. The writer's thread filters while the workers compress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <vector>

namespace tool {

class PngImageData {
public:
    // Takes the bytes of one IDAT chunk; throws Failure when they cannot be written.
    using ChunkWriter = std::function<void(const uint8_t* bytes, size_t count)>;

    // rowBytes bytes of bytesPerPixel-byte pixels a row; adaptive chooses a filter per
    // row, else every row is stored unfiltered; packedSamples: rows of 1, 2 or 4-bit
    // samples, several to a byte.
    PngImageData(size_t rowBytes, size_t bytesPerPixel, bool adaptive, ChunkWriter writeChunk,
                 bool packedSamples = false);
    ~PngImageData();
    PngImageData(const PngImageData&) = delete;
    PngImageData& operator=(const PngImageData&) = delete;

    // Throws Failure.
    void AddRow(const uint8_t* row);
    // After the last row: the stream's end and its check value. Throws Failure.
    void Finish();

    struct Strip {
        std::vector<uint8_t> compressed;
        uint32_t adler = 1;
        size_t length = 0;
    };

private:
    void FilterRow(const uint8_t* row);
    void StartStrip(bool last);
    void WriteOldestStrip(bool last);

    size_t rowBytes_;
    size_t bytesPerPixel_;
    bool adaptive_;
    int memoryLevel_;
    ChunkWriter writeChunk_;
    size_t workers_;
    std::vector<uint8_t> prior_;       // the row before, unfiltered
    std::vector<uint8_t> candidates_;  // a filtered row for each filter type
    std::vector<uint8_t> strip_;       // filtered rows not yet handed to a worker
    std::vector<uint8_t> dictionary_;  // the end of the strip handed over last
    std::deque<std::future<Strip>> running_;
    std::vector<uint8_t> header_;      // bytes that go before the next strip's
    uint32_t adler_ = 1;
};

}  // namespace tool

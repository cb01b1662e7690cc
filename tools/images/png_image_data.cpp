/*
 * Turns rows into one zlib stream and hands it to the chunk writer piece by piece. AddRow filters
 * each row into strip_; once that holds 1 MiB, StartStrip moves it to a Compress task queued in
 * running_. Results are taken from the front of that queue, so chunks leave in row order whichever
 * task ends first, and the chunk writer runs on the caller's thread. Finish comes once, after the
 * last row: it compresses what remains and closes the stream.
 */
#include "tools/images/png_image_data.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <thread>
#include <utility>

#include "tools/common/tool_errors.h"

namespace tool {

namespace {

constexpr size_t STRIP_BYTES = 1 << 20;
constexpr size_t DICTIONARY_BYTES = 32 * 1024;
constexpr size_t MOST_WORKERS = 8;
constexpr size_t FILTER_TYPES = 5;  // none, sub, up, average, Paeth
// libpng's compression: level 6, a 32 KiB window; for byte samples memory level 9 lets
// a block run longer, which wins back more than the strips lose; samples of several
// to a byte come out smaller with libpng's 8.
constexpr int LEVEL = 6;
constexpr int WINDOW_BITS = 15;
constexpr int BYTE_SAMPLES_MEMORY_LEVEL = 9;
constexpr int PACKED_SAMPLES_MEMORY_LEVEL = 8;
constexpr std::array<uint8_t, 2> ZLIB_HEADER = {0x78, 0x9c};  // deflate, 32 KiB, level 6

size_t WorkerCount() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that one
    // worker.
    const size_t cores = std::thread::hardware_concurrency();
    return std::clamp<size_t>(cores, 1, MOST_WORKERS);
}

// Written without branches, so that the row loops below compile to vector code.
inline uint8_t Paeth(int a, int b, int c) {
    // The distances of a + b - c from a, b and c, simplified. For a = 10, b = 20, c = 12 the
    // estimate is 18 and the distances are 8, 2 and 6, so b is taken. Ties go to a, then b, as PNG
    // decoders expect.
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bOrC = pb <= pc ? b : c;
    return uint8_t(pa <= pb && pa <= pc ? a : bOrC);
}

// The five filtered forms of a row, side by side in out; bytes before the row's
// first pixel count as 0, as the format has it.
void FilterAll(const uint8_t* row, const uint8_t* prior, size_t count, size_t bpp, uint8_t* out) {
    uint8_t* const sub = out + count;
    uint8_t* const up = out + 2 * count;
    uint8_t* const average = out + 3 * count;
    uint8_t* const paeth = out + 4 * count;
    std::copy(row, row + count, out);
    const size_t head = std::min(bpp, count);
    for (size_t x = 0; x < head; ++x) {
        sub[x] = row[x];
        up[x] = uint8_t(row[x] - prior[x]);
        average[x] = uint8_t(row[x] - (prior[x] >> 1));
        // With a and c both 0 the Paeth predictor always comes to b, the byte above, so no call is
        // needed here.
        paeth[x] = uint8_t(row[x] - prior[x]);
    }
    for (size_t x = head; x < count; ++x) sub[x] = uint8_t(row[x] - row[x - bpp]);
    for (size_t x = head; x < count; ++x) up[x] = uint8_t(row[x] - prior[x]);
    for (size_t x = head; x < count; ++x) {
        average[x] = uint8_t(row[x] - ((row[x - bpp] + prior[x]) >> 1));
    }
    for (size_t x = head; x < count; ++x) {
        paeth[x] = uint8_t(row[x] - Paeth(row[x - bpp], prior[x], prior[x - bpp]));
    }
}

// libpng's measure: the bytes taken as signed values, summed by size.
uint32_t SignedSum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    // A byte of 255 counts as 1 and one of 128 as 128, so small differences either way score low.
    for (size_t x = 0; x < count; ++x) sum += uint32_t(std::abs(int(int8_t(bytes[x]))));
    return sum;
}

// Frees zlib's state on every way out of Compress, including a throw; open is set only once
// deflateInit2 has succeeded.
struct DeflateStream {
    z_stream z{};
    bool open = false;
    ~DeflateStream() {
        if (open) deflateEnd(&z);
    }
};

[[noreturn]] void CompressionFailed() { throw Failure("cannot compress the PNG's image data"); }

// One strip as raw deflate data: ending byte-aligned so that the next strip follows,
// or ending the stream.
PngImageData::Strip Compress(std::vector<uint8_t> input, std::vector<uint8_t> dictionary,
                             int strategy, int memoryLevel, bool last) {
    DeflateStream stream;
    // Negative window bits ask for raw deflate without header or check value, since those occur
    // once around all strips and are added in WriteOldestStrip.
    if (deflateInit2(&stream.z, LEVEL, Z_DEFLATED, -WINDOW_BITS, memoryLevel, strategy) != Z_OK) {
        CompressionFailed();
    }
    stream.open = true;
    if (!dictionary.empty() &&
        deflateSetDictionary(&stream.z, dictionary.data(), uInt(dictionary.size())) != Z_OK) {
        CompressionFailed();
    }
    PngImageData::Strip strip;
    strip.length = input.size();
    // Taken over the uncompressed filtered bytes, so that the strips' sums can later be combined
    // into that of the whole stream.
    strip.adler = uint32_t(adler32(adler32(0, nullptr, 0), input.data(), uInt(input.size())));
    strip.compressed.resize(deflateBound(&stream.z, uLong(input.size())) + 64);
    stream.z.next_in = input.data();
    stream.z.avail_in = uInt(input.size());
    // A sync flush ends on a byte boundary without marking a final block, so another strip can be
    // appended; Z_FINISH marks the end.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const size_t done = stream.z.total_out;
        if (done == strip.compressed.size()) strip.compressed.resize(done + done / 2);
        // Set anew in each round, because the resize above may have moved the buffer.
        stream.z.next_out = strip.compressed.data() + done;
        stream.z.avail_out = uInt(strip.compressed.size() - done);
        const int result = deflate(&stream.z, flush);
        if (result == Z_STREAM_ERROR) CompressionFailed();
        // A sync flush that fills the output may still have bytes pending, so it counts as done
        // only when room is left over.
        const bool ended = last ? result == Z_STREAM_END : stream.z.avail_out > 0;
        if (ended && stream.z.avail_in == 0) break;
    }
    strip.compressed.resize(stream.z.total_out);
    return strip;
}

}  // namespace

PngImageData::PngImageData(size_t rowBytes, size_t bytesPerPixel, bool adaptive,
                           ChunkWriter writeChunk, bool packedSamples)
    : rowBytes_(rowBytes),
      bytesPerPixel_(bytesPerPixel),
      adaptive_(adaptive),
      memoryLevel_(packedSamples ? PACKED_SAMPLES_MEMORY_LEVEL : BYTE_SAMPLES_MEMORY_LEVEL),
      writeChunk_(std::move(writeChunk)),
      workers_(WorkerCount()),
      prior_(rowBytes, 0),
      header_(ZLIB_HEADER.begin(), ZLIB_HEADER.end()) {
    if (adaptive_) candidates_.resize(FILTER_TYPES * rowBytes);
    // The row that crosses the limit still fits: a strip is below STRIP_BYTES before it, and it
    // adds rowBytes plus its filter byte.
    strip_.reserve(STRIP_BYTES + rowBytes + 1);
}

// Strips still being compressed finish before their inputs go.
PngImageData::~PngImageData() = default;

void PngImageData::AddRow(const uint8_t* row) {
    FilterRow(row);
    if (strip_.size() >= STRIP_BYTES) StartStrip(false);
}

void PngImageData::FilterRow(const uint8_t* row) {
    if (!adaptive_) {
        // Each PNG row starts with its filter type, here 0 for none. prior_ is not kept up in this
        // mode, as nothing reads it.
        strip_.push_back(0);
        strip_.insert(strip_.end(), row, row + rowBytes_);
        return;
    }
    FilterAll(row, prior_.data(), rowBytes_, bytesPerPixel_, candidates_.data());
    size_t best = 0;
    uint32_t bestSum = SignedSum(candidates_.data(), rowBytes_);
    for (size_t type = 1; type < FILTER_TYPES; ++type) {
        const uint32_t sum = SignedSum(candidates_.data() + type * rowBytes_, rowBytes_);
        // Strictly smaller, so on a tie the lower filter type stays.
        if (sum < bestSum) {
            bestSum = sum;
            best = type;
        }
    }
    const uint8_t* chosen = candidates_.data() + best * rowBytes_;
    strip_.push_back(uint8_t(best));
    strip_.insert(strip_.end(), chosen, chosen + rowBytes_);
    // The next row is filtered against the original bytes, not the filtered ones.
    std::copy(row, row + rowBytes_, prior_.begin());
}

void PngImageData::StartStrip(bool last) {
    // With all workers busy this waits for the oldest strip, which also bounds the strips held in
    // memory.
    if (running_.size() >= workers_) WriteOldestStrip(false);
    std::vector<uint8_t> input;
    input.reserve(STRIP_BYTES + rowBytes_ + 1);
    std::swap(input, strip_);
    // Taken before dictionary_ is refilled from this strip: the task needs the end of the strip
    // before it, and the first strip gets none.
    std::vector<uint8_t> dictionary = std::move(dictionary_);
    const size_t kept = std::min(input.size(), DICTIONARY_BYTES);
    dictionary_.assign(input.end() - std::ptrdiff_t(kept), input.end());
    const int strategy = adaptive_ ? Z_FILTERED : Z_DEFAULT_STRATEGY;
    running_.push_back(std::async(std::launch::async, Compress, std::move(input),
                                  std::move(dictionary), strategy, memoryLevel_, last));
}

void PngImageData::WriteOldestStrip(bool last) {
    // Blocks until the task is done and rethrows here a Failure thrown in Compress.
    Strip strip = running_.front().get();
    running_.pop_front();
    adler_ = uint32_t(adler32_combine(adler_, strip.adler, z_off_t(strip.length)));
    // Only the first chunk finds the zlib header here; after that header_ is empty.
    std::vector<uint8_t> chunk = std::move(header_);
    header_.clear();
    chunk.insert(chunk.end(), strip.compressed.begin(), strip.compressed.end());
    if (last) {
        // zlib stores the check value most significant byte first: 0x11223344 is added as 11, 22,
        // 33, 44.
        for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(adler_ >> shift));
    }
    writeChunk_(chunk.data(), chunk.size());
}

void PngImageData::Finish() {
    // Runs even when strip_ is empty, because the stream still needs its final block. That strip
    // is the last in the queue, so the loop adds the check value when one remains.
    StartStrip(true);
    while (!running_.empty()) WriteOldestStrip(running_.size() == 1);
}

}  // namespace tool

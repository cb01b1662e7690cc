#include "ilbm/common/vector_path.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#define ILBM_X86_KERNELS 1
#endif

// One namespace per path, each in its own file (plane_kernels_*.cpp).
#define DECLARE_KERNELS(space)                                                                       \
    namespace space {                                                                                \
    void PlaneBlocksToPixels(const uint8_t* const* planeRows, int32_t planes, size_t column,         \
                             size_t blocks, uint8_t* pixels);                                        \
    void PixelBlocksToPlanes(const uint8_t* pixels, int32_t planes, size_t column, size_t blocks,    \
                             uint8_t* const* planeRows);                                             \
    void PackValueGroups(const uint8_t* values, size_t groups, int32_t bits, uint8_t* stream);       \
    void UnpackValueGroups(const uint8_t* stream, size_t groups, int32_t bits, uint8_t* values);     \
    }
DECLARE_KERNELS(plain_kernels)
#if defined(ILBM_X86_KERNELS)
DECLARE_KERNELS(sse2_kernels)
DECLARE_KERNELS(avx2_kernels)
// Wide pixels (of the next multiple of 8 planes) against the stream of an odd depth.
namespace avx2_kernels {
void PackWidePixels(const uint8_t* wide, size_t pixels, int32_t planes, uint8_t* stream);
void UnpackWidePixels(const uint8_t* stream, size_t pixels, int32_t planes, uint8_t* wide);
// 24 plane rows to 4-byte little-endian words, and those of 17 to 31 planes to their stream.
void PlaneBlocksToWords(const uint8_t* const* planeRows, size_t column, size_t blocks, uint8_t* words);
void PackLittleWords(const uint8_t* words, size_t pixels, int32_t planes, uint8_t* stream);
void UnpackLittleWords(const uint8_t* stream, size_t pixels, int32_t planes, uint8_t* words);
void WordsToPlaneBlocks(const uint8_t* words, size_t column, size_t blocks, uint8_t* const* planeRows);
}  // namespace avx2_kernels
#endif

// On 32-bit x86 a host may call with the stack aligned to 4 bytes only; the
// vector paths realign it on entry.
#if defined(__i386__)
#define ILBM_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define ILBM_REALIGN_STACK
#endif

namespace {

VectorPath DetectVectorPath() {
#if defined(ILBM_X86_KERNELS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return VectorPath::Avx2;
    if (__builtin_cpu_supports("sse2")) return VectorPath::Sse2;
#endif
    return VectorPath::Plain;
}

}  // namespace

VectorPath FastestVectorPath() {
    static const VectorPath fastest = DetectVectorPath();
    return fastest;
}

bool VectorPathRuns(VectorPath path) { return int(path) <= int(FastestVectorPath()); }

bool KernelTakesPlanes(int32_t planes) {
    return (planes >= 2 && planes < 32) || (planes % 8 == 0 && planes > 8 && planes <= 248);
}

namespace {

constexpr size_t BLOCK_PIXELS = 128;
constexpr size_t BLOCK_COLUMNS = 16;
constexpr int32_t MAX_PADDED_PLANES = 32;

void ConvertBlocks(VectorPath path, const uint8_t* const* planeRows, int32_t planes, size_t column,
                   size_t blocks, uint8_t* pixels) {
#if defined(ILBM_X86_KERNELS)
    if (path == VectorPath::Avx2) return avx2_kernels::PlaneBlocksToPixels(planeRows, planes, column, blocks, pixels);
    if (path == VectorPath::Sse2) return sse2_kernels::PlaneBlocksToPixels(planeRows, planes, column, blocks, pixels);
#endif
    (void)path;
    plain_kernels::PlaneBlocksToPixels(planeRows, planes, column, blocks, pixels);
}

void ConvertPixels(VectorPath path, const uint8_t* pixels, int32_t planes, size_t column, size_t blocks,
                   uint8_t* const* planeRows) {
#if defined(ILBM_X86_KERNELS)
    if (path == VectorPath::Avx2) return avx2_kernels::PixelBlocksToPlanes(pixels, planes, column, blocks, planeRows);
    if (path == VectorPath::Sse2) return sse2_kernels::PixelBlocksToPlanes(pixels, planes, column, blocks, planeRows);
#endif
    (void)path;
    plain_kernels::PixelBlocksToPlanes(pixels, planes, column, blocks, planeRows);
}

// A word of 4 or 8 bytes turned between memory order and big-endian order.
template <typename Word>
Word BigEndian(Word word) {
    if constexpr (std::endian::native == std::endian::big) return word;
    if constexpr (sizeof word == 4) return __builtin_bswap32(word);
    else return __builtin_bswap64(word);
}

template <typename Word>
Word LoadBig(const uint8_t* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return BigEndian(word);
}

template <typename Word>
void StoreBig(Word word, uint8_t* bytes) {
    word = BigEndian(word);
    std::memcpy(bytes, &word, sizeof word);
}

uint64_t LoadBig64(const uint8_t* bytes) { return LoadBig<uint64_t>(bytes); }
void StoreBig64(uint64_t word, uint8_t* bytes) { StoreBig(word, bytes); }

// Depths from 9 to 31 that are not multiples of 8 go through the next
// multiple of 8 (the planes above read 0): each block's pixels of `bytes`
// bytes, first byte highest, against the stream of planes bits per pixel,
// 8 pixels (`planes` stream bytes) at a time.
uint64_t LowBits(int bits) { return (uint64_t(1) << bits) - 1; }

// Two values of `lane` bits in one word, the first higher, joined into 2 × bits bits
// (bits ≤ lane), and split back.
uint64_t JoinTwo(uint64_t values, int lane, int bits) { return (values >> lane) << bits | (values & LowBits(lane)); }
uint64_t SplitTwo(uint64_t joined, int lane, int bits) { return (joined >> bits) << lane | (joined & LowBits(bits)); }

// 9 to 15 planes: their 16 pixel bytes as two words of four 16-bit values, each
// word's values joined pairwise (as packed_words does for bytes) into 4 × planes
// bits, and the two words' bits as the group's `planes` stream bytes.
constexpr uint64_t HALVES = 0x0000FFFF0000FFFFull;

uint64_t JoinFour(uint64_t values, int planes) {
    return JoinTwo(((values >> 16) & HALVES) << planes | (values & HALVES), 32, 2 * planes);
}

uint64_t SplitFour(uint64_t joined, int planes) {
    const uint64_t pairs = SplitTwo(joined, 32, 2 * planes);
    const uint64_t valueMask = LowBits(planes) * 0x0000000100000001ull;
    return ((pairs >> planes) & valueMask) << 16 | (pairs & valueMask);
}

// The stream's first planes - 8 bytes, then its last 8: both stores stay within the
// group's `planes` bytes.
void PackPixelPairs(const uint8_t* wide, int32_t planes, uint8_t* out) {
    const int spare = planes - 8;
    for (size_t x = 0; x < BLOCK_PIXELS; x += 8, wide += 16, out += planes) {
        const uint64_t first = JoinFour(LoadBig64(wide), planes);
        const uint64_t second = JoinFour(LoadBig64(wide + 8), planes);
        StoreBig64(first >> (64 - 4 * planes) << (64 - 8 * spare), out);
        StoreBig64(first << (4 * planes) | second, out + spare);
    }
}

void UnpackPixelPairs(const uint8_t* in, int32_t planes, uint8_t* wide) {
    const int spare = planes - 8;
    const uint64_t lowMask = LowBits(4 * planes);
    for (size_t x = 0; x < BLOCK_PIXELS; x += 8, wide += 16, in += planes) {
        const uint64_t high = LoadBig64(in) >> (64 - 8 * spare);
        const uint64_t low = LoadBig64(in + spare);
        StoreBig64(SplitFour(high << (64 - 4 * planes) | low >> (4 * planes), planes), wide);
        StoreBig64(SplitFour(low & lowMask, planes), wide + 8);
    }
}

// 17 to 31 planes: the 8 pixels as four words of two values of BYTES bytes, each
// joined into 2 × planes bits, the four laid end to end in a group of up to 4 words
// (first bit highest).
using GroupWords = uint64_t[4];

// The 64 bits from bit `at` on (the word after the last is read as 0).
uint64_t BitsAt(const GroupWords words, int at) {
    const int shift = at % 64;
    const uint64_t next = at / 64 + 1 < 4 ? words[at / 64 + 1] : 0;
    return words[at / 64] << shift | (next >> 1 >> (63 - shift));
}

void PutBits(GroupWords words, int at, uint64_t value, int bits) {
    const uint64_t top = value << (64 - bits);
    const int shift = at % 64;
    words[at / 64] |= top >> shift;
    if (at / 64 + 1 < 4) words[at / 64 + 1] |= top << 1 << (63 - shift);
}

// The group's words, then its last 8 bytes: every store stays within its `planes` bytes.
void StoreGroup(const GroupWords words, int32_t planes, uint8_t* out) {
    for (int at = 0; at < planes - 8; at += 8) StoreBig64(words[at / 8], out + at);
    StoreBig64(BitsAt(words, 8 * (planes - 8)), out + planes - 8);
}

void LoadGroup(const uint8_t* in, int32_t planes, GroupWords words) {
    int at = 0;
    for (; at < planes - 8; at += 8) words[at / 8] = LoadBig64(in + at);
    words[at / 8] = LoadBig64(in + planes - 8) << (8 * (at - planes + 8));
    for (int k = at / 8 + 1; k < 4; ++k) words[k] = 0;
}

// Two pixels' BYTES-byte values, in the low 16 × BYTES bits. The pixels of 3 bytes
// are read and written as 8 bytes, so the buffer has 2 bytes to spare after them.
template <size_t BYTES>
uint64_t LoadPixelPair(const uint8_t* wide) { return LoadBig64(wide) >> (64 - 16 * BYTES); }

template <size_t BYTES>
void StorePixelPair(uint64_t values, uint8_t* wide) { StoreBig64(values << (64 - 16 * BYTES), wide); }

// PLANES is a constant so that the group's shifts and word indices are too, and its
// words stay in registers.
template <size_t BYTES, int PLANES>
void PackPixelWords(const uint8_t* wide, uint8_t* out) {
    for (size_t x = 0; x < BLOCK_PIXELS; x += 8, wide += 8 * BYTES, out += PLANES) {
        GroupWords words = {};
        for (int pair = 0; pair < 4; ++pair) {
            const uint64_t values = LoadPixelPair<BYTES>(wide + 2 * BYTES * size_t(pair));
            PutBits(words, 2 * PLANES * pair, JoinTwo(values, 8 * BYTES, PLANES), 2 * PLANES);
        }
        StoreGroup(words, PLANES, out);
    }
}

template <size_t BYTES, int PLANES>
void UnpackPixelWords(const uint8_t* in, uint8_t* wide) {
    for (size_t x = 0; x < BLOCK_PIXELS; x += 8, wide += 8 * BYTES, in += PLANES) {
        GroupWords words;
        LoadGroup(in, PLANES, words);
        for (int pair = 0; pair < 4; ++pair) {
            const uint64_t joined = BitsAt(words, 2 * PLANES * pair) >> (64 - 2 * PLANES);
            StorePixelPair<BYTES>(SplitTwo(joined, 8 * BYTES, PLANES), wide + 2 * BYTES * size_t(pair));
        }
    }
}

// The depths of BYTES-byte pixels that are not multiples of 8, from 8 × BYTES - 7 up.
template <size_t BYTES, int PLANES = 8 * BYTES - 7>
void PackPixelWords(const uint8_t* wide, int32_t planes, uint8_t* out) {
    if constexpr (PLANES < 8 * BYTES) {
        if (planes == PLANES) PackPixelWords<BYTES, PLANES>(wide, out);
        else PackPixelWords<BYTES, PLANES + 1>(wide, planes, out);
    }
}

template <size_t BYTES, int PLANES = 8 * BYTES - 7>
void UnpackPixelWords(const uint8_t* in, int32_t planes, uint8_t* wide) {
    if constexpr (PLANES < 8 * BYTES) {
        if (planes == PLANES) UnpackPixelWords<BYTES, PLANES>(in, wide);
        else UnpackPixelWords<BYTES, PLANES + 1>(in, planes, wide);
    }
}

bool PaddedDepth(int32_t planes) { return planes > 8 && planes < MAX_PADDED_PLANES && planes % 8 != 0; }

// Eight blocks a step: the widest vectors convert two at once, and the wide
// pixels stay in the first level of cache.
constexpr size_t STEP_BLOCKS = 8;
// Wide pixels are read and written in words and vectors that run up to 8 bytes
// past the last; the spare bytes read as 0.
constexpr size_t WIDE_SPARE = 8;

void PackBlock(const uint8_t* wide, size_t bytes, int32_t planes, uint8_t* out) {
    if (bytes == 2) PackPixelPairs(wide, planes, out);
    else if (bytes == 3) PackPixelWords<3>(wide, planes, out);
    else PackPixelWords<4>(wide, planes, out);
}

void UnpackBlock(const uint8_t* in, size_t bytes, int32_t planes, uint8_t* wide) {
    if (bytes == 2) UnpackPixelPairs(in, planes, wide);
    else if (bytes == 3) UnpackPixelWords<3>(in, planes, wide);
    else UnpackPixelWords<4>(in, planes, wide);
}

// Wide pixels of 3 bytes take the words of PackStep on the AVX2 path instead.
bool WideOnAvx2(int32_t planes) { return planes < 16 || planes > 24; }

// `blocks` blocks of wide pixels, one after the other, against their stream.
void PackBlocks(VectorPath path, const uint8_t* wide, size_t blocks, int32_t planes, uint8_t* out) {
#if defined(ILBM_X86_KERNELS)
    if (path == VectorPath::Avx2 && WideOnAvx2(planes)) {
        return avx2_kernels::PackWidePixels(wide, BLOCK_PIXELS * blocks, planes, out);
    }
#endif
    (void)path;
    const size_t bytes = size_t(planes) / 8 + 1;
    for (size_t i = 0; i < blocks; ++i) {
        PackBlock(wide + BLOCK_PIXELS * bytes * i, bytes, planes, out + BLOCK_COLUMNS * size_t(planes) * i);
    }
}

void UnpackBlocks(VectorPath path, const uint8_t* in, size_t blocks, int32_t planes, uint8_t* wide) {
#if defined(ILBM_X86_KERNELS)
    if (path == VectorPath::Avx2 && WideOnAvx2(planes)) {
        return avx2_kernels::UnpackWidePixels(in, BLOCK_PIXELS * blocks, planes, wide);
    }
#endif
    (void)path;
    const size_t bytes = size_t(planes) / 8 + 1;
    for (size_t i = 0; i < blocks; ++i) {
        UnpackBlock(in + BLOCK_COLUMNS * size_t(planes) * i, bytes, planes, wide + BLOCK_PIXELS * bytes * i);
    }
}

// One step's plane rows (of the next multiple of 8) to wide pixels, then to
// the stream. The bytes after the wide pixels read as 0.
void PackStep(VectorPath path, const uint8_t* const* rows, int32_t planes, size_t step, uint8_t* wide,
              uint8_t* out) {
    const size_t bytes = size_t(planes) / 8 + 1;
#if defined(ILBM_X86_KERNELS)
    // Words of 4 bytes join and pack with fewer shuffles than pixels of 3.
    if (path == VectorPath::Avx2 && bytes == 3) {
        avx2_kernels::PlaneBlocksToWords(rows, 0, step, wide);
        std::memset(wide + 4 * BLOCK_PIXELS * step, 0, WIDE_SPARE);
        return avx2_kernels::PackLittleWords(wide, BLOCK_PIXELS * step, planes, out);
    }
#endif
    ConvertBlocks(path, rows, int32_t(8 * bytes), 0, step, wide);
    std::memset(wide + bytes * BLOCK_PIXELS * step, 0, WIDE_SPARE);
    PackBlocks(path, wide, step, planes, out);
}

void PaddedPlanesToPixels(VectorPath path, const uint8_t* const* planeRows, int32_t planes, size_t column,
                          size_t blocks, uint8_t* pixels) {
    const size_t bytes = size_t(planes) / 8 + 1;
    const uint8_t zero[STEP_BLOCKS * BLOCK_COLUMNS] = {};
    const uint8_t* rows[MAX_PADDED_PLANES];
    uint8_t wide[STEP_BLOCKS * BLOCK_PIXELS * MAX_PADDED_PLANES / 8 + WIDE_SPARE];
    for (size_t b = 0; b < blocks; b += STEP_BLOCKS) {
        for (size_t k = 0; k < 8 * bytes; ++k) {
            rows[k] = int32_t(k) < planes ? planeRows[k] + column + BLOCK_COLUMNS * b : zero;
        }
        const size_t step = std::min(STEP_BLOCKS, blocks - b);
        PackStep(path, rows, planes, step, wide, pixels + BLOCK_COLUMNS * size_t(planes) * b);
    }
}

// The inverse of PackStep.
void UnpackStep(VectorPath path, const uint8_t* in, int32_t planes, size_t step, uint8_t* wide,
                uint8_t* const* rows) {
    const size_t bytes = size_t(planes) / 8 + 1;
#if defined(ILBM_X86_KERNELS)
    if (path == VectorPath::Avx2 && bytes == 3) {
        avx2_kernels::UnpackLittleWords(in, BLOCK_PIXELS * step, planes, wide);
        return avx2_kernels::WordsToPlaneBlocks(wide, 0, step, rows);
    }
#endif
    UnpackBlocks(path, in, step, planes, wide);
    ConvertPixels(path, wide, int32_t(8 * bytes), 0, step, rows);
}

void PaddedPixelsToPlanes(VectorPath path, const uint8_t* pixels, int32_t planes, size_t column, size_t blocks,
                          uint8_t* const* planeRows) {
    const size_t bytes = size_t(planes) / 8 + 1;
    uint8_t unused[8][STEP_BLOCKS * BLOCK_COLUMNS];
    uint8_t* rows[MAX_PADDED_PLANES];
    uint8_t wide[STEP_BLOCKS * BLOCK_PIXELS * MAX_PADDED_PLANES / 8 + WIDE_SPARE];
    for (size_t b = 0; b < blocks; b += STEP_BLOCKS) {
        const size_t step = std::min(STEP_BLOCKS, blocks - b);
        for (size_t k = 0; k < 8 * bytes; ++k) {
            rows[k] = int32_t(k) < planes ? planeRows[k] + column + BLOCK_COLUMNS * b : unused[k - size_t(planes)];
        }
        UnpackStep(path, pixels + BLOCK_COLUMNS * size_t(planes) * b, planes, step, wide, rows);
    }
}

}  // namespace

ILBM_REALIGN_STACK void PlaneBlocksToPixels(VectorPath path, const uint8_t* const* planeRows, int32_t planes,
                                            size_t column, size_t blocks, uint8_t* pixels) {
    if (PaddedDepth(planes)) return PaddedPlanesToPixels(path, planeRows, planes, column, blocks, pixels);
    ConvertBlocks(path, planeRows, planes, column, blocks, pixels);
}

ILBM_REALIGN_STACK void PixelBlocksToPlanes(VectorPath path, const uint8_t* pixels, int32_t planes, size_t column,
                                            size_t blocks, uint8_t* const* planeRows) {
    if (PaddedDepth(planes)) return PaddedPixelsToPlanes(path, pixels, planes, column, blocks, planeRows);
    ConvertPixels(path, pixels, planes, column, blocks, planeRows);
}

namespace {

constexpr size_t GROUP_VALUES = 16;

void PackGroups(VectorPath path, const uint8_t* values, size_t groups, int32_t bits, uint8_t* row) {
#if defined(ILBM_X86_KERNELS)
    if (path == VectorPath::Avx2) return avx2_kernels::PackValueGroups(values, groups, bits, row);
    if (path == VectorPath::Sse2) return sse2_kernels::PackValueGroups(values, groups, bits, row);
#endif
    (void)path;
    plain_kernels::PackValueGroups(values, groups, bits, row);
}

void UnpackGroups(VectorPath path, const uint8_t* row, size_t groups, int32_t bits, uint8_t* values) {
#if defined(ILBM_X86_KERNELS)
    if (path == VectorPath::Avx2) return avx2_kernels::UnpackValueGroups(row, groups, bits, values);
    if (path == VectorPath::Sse2) return sse2_kernels::UnpackValueGroups(row, groups, bits, values);
#endif
    (void)path;
    plain_kernels::UnpackValueGroups(row, groups, bits, values);
}

size_t PackedBytes(size_t count, int32_t bits) { return (count * size_t(bits) + 7) / 8; }

}  // namespace

// Whole groups of 16 values go straight between the buffers; the last values of a
// row that are fewer go through a group of their own, padded with 0.
ILBM_REALIGN_STACK void PackPixelValues(VectorPath path, const uint8_t* values, size_t count, int32_t bits,
                                        uint8_t* row) {
    if (count == 0) return;
    if (bits == 8) return std::memcpy(row, values, count), void();
    const size_t groups = count / GROUP_VALUES;
    const size_t rest = count % GROUP_VALUES;
    PackGroups(path, values, groups, bits, row);
    if (rest == 0) return;
    uint8_t last[GROUP_VALUES] = {};
    std::memcpy(last, values + GROUP_VALUES * groups, rest);
    uint8_t packed[GROUP_VALUES];
    PackGroups(path, last, 1, bits, packed);
    std::memcpy(row + PackedBytes(GROUP_VALUES * groups, bits), packed, PackedBytes(rest, bits));
}

ILBM_REALIGN_STACK void UnpackPixelValues(VectorPath path, const uint8_t* row, size_t count, int32_t bits,
                                          uint8_t* values) {
    if (count == 0) return;
    if (bits == 8) return std::memcpy(values, row, count), void();
    const size_t groups = count / GROUP_VALUES;
    const size_t rest = count % GROUP_VALUES;
    UnpackGroups(path, row, groups, bits, values);
    if (rest == 0) return;
    uint8_t packed[GROUP_VALUES] = {};
    std::memcpy(packed, row + PackedBytes(GROUP_VALUES * groups, bits), PackedBytes(rest, bits));
    uint8_t last[GROUP_VALUES];
    UnpackGroups(path, packed, 1, bits, last);
    std::memcpy(values + GROUP_VALUES * groups, last, rest);
}

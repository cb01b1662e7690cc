// The body of the plane-row kernels, included by one file per vector path
// (plane_kernels_plain.cpp, _sse2.cpp, _avx2.cpp) after it has set its
// target. Everything here has internal linkage; the including file wraps the
// two entry points below in its own namespace.
//
// Up to 8 planes: the 8 × 8 bit transpose of bit_matrix gives each pixel's
// value in a byte (missing planes read 0), and depths below 8 then pack the
// low bits of 8 values into as many bytes, 64-bit word by word. Multiples of
// 8 planes convert each group of 8 and join the groups' bytes per pixel.
// A step converts one block per 16 vector bytes: two with 32-byte vectors.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "ilbm/common/bit_matrix.h"
#include "ilbm/common/byte_lanes.h"
#include "ilbm/common/packed_words.h"

namespace plane_kernels {
namespace {

using bit_matrix::BLOCK_COLUMNS;
using bit_matrix::BLOCK_PIXELS;
using bit_matrix::BLOCK_ROWS;
using bit_matrix::BlockOf;

inline constexpr size_t MAX_GROUPS = 31;  // of 8 planes, 248 planes in all
inline constexpr bool LITTLE = std::endian::native == std::endian::little;

template <size_t BYTES>
using VBytes = typename bit_matrix::Vectors<BYTES>::Bytes;
template <size_t BYTES>
using VWords = typename bit_matrix::Vectors<BYTES>::Words;

// Lane `lane` (16 bytes) of a vector to memory, and a vector from one
// 16-byte piece of memory per lane; halves are joined in registers, so no
// load waits for two narrower stores.
template <size_t BYTES>
inline void StoreLane(const VBytes<BYTES>& v, size_t lane, uint8_t* at) {
    if constexpr (BYTES == 16) {
        std::memcpy(at, &v, 16);
    } else {
        const bit_matrix::Bytes16 half = lane == 0
            ? __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
            : __builtin_shufflevector(v, v, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
        std::memcpy(at, &half, 16);
    }
}

template <size_t BYTES>
inline void JoinLanes(const bit_matrix::Bytes16 (&halves)[BYTES / 16], VBytes<BYTES>& joined) {
    if constexpr (BYTES == 16) {
        joined = halves[0];
    } else {
        joined = __builtin_shufflevector(halves[0], halves[1], 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                       15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    }
}

// 16 bytes from each at + stride × lane.
template <size_t BYTES>
inline void LoadLanes(const uint8_t* at, size_t stride, VBytes<BYTES>& joined) {
    bit_matrix::Bytes16 halves[BYTES / 16];
    for (size_t lane = 0; lane < BYTES / 16; ++lane) std::memcpy(&halves[lane], at + stride * lane, 16);
    JoinLanes<BYTES>(halves, joined);
}

#if defined(ILBM_KERNEL_SHUFFLES)
typedef char Chars32 __attribute__((vector_size(32)));

struct LaneShuffle {
    int8_t index[32];
};

inline VBytes<32> Shuffle(const VBytes<32>& v, const LaneShuffle& shuffle) {
    Chars32 index;
    std::memcpy(&index, shuffle.index, sizeof index);
    return VBytes<32>(__builtin_ia32_pshufb256(Chars32(v), index));
}

// The two words of each lane, 8 × BITS low bits each, to their 2 × BITS
// stream bytes at the start of the lane (the first value's bits first).
constexpr LaneShuffle CompactShuffle(int bits) {
    LaneShuffle shuffle{};
    for (int i = 0; i < 32; ++i) {
        const int at = i % 16;
        const int word = at / bits;
        const int byte = bits - 1 - at % bits;
        shuffle.index[i] = at < 2 * bits ? int8_t(8 * word + byte) : int8_t(-128);
    }
    return shuffle;
}
template <int BITS>
constexpr LaneShuffle COMPACT = CompactShuffle(BITS);

// The inverse, by 16-bit lanes: lane j of a 16-byte lane gets the two stream
// bytes that hold value FIRST + j of the 16 (the first byte high); shifted
// left by the value's offset in them (a multiply), its top BITS bits are the value.
constexpr LaneShuffle SpreadShuffle(int bits, int first) {
    LaneShuffle shuffle{};
    for (int i = 0; i < 32; ++i) {
        const int value = first + (i % 16) / 2;
        shuffle.index[i] = int8_t(value * bits / 8 + (i % 2 == 0 ? 1 : 0));
    }
    return shuffle;
}
template <int BITS, int FIRST>
constexpr LaneShuffle SPREAD = SpreadShuffle(BITS, FIRST);

template <int BITS, int FIRST>
struct SpreadShifts {
    uint16_t factor[16];
    constexpr SpreadShifts() : factor{} {
        for (int j = 0; j < 16; ++j) factor[j] = uint16_t(1u << ((FIRST + j % 8) * BITS % 8));
    }
};

// Multipliers for the packing by multiply-adds: 1 << SHIFT for the first of each pair, 1 for the second.
template <typename T, int SHIFT>
struct PairWeights {
    T weight[32 / sizeof(T)];
    constexpr PairWeights() : weight{} {
        for (size_t i = 0; i < 32 / sizeof(T); ++i) weight[i] = T(i % 2 == 0 ? 1 << SHIFT : 1);
    }
};

typedef short Shorts16 __attribute__((vector_size(32)));
typedef uint16_t Halves16 __attribute__((vector_size(32)));
typedef int Ints8 __attribute__((vector_size(32)));

// The 8 values of each word of row (BITS < 8) to the lane's stream bytes, as
// the packing of words and COMPACT do, with two multiply-adds joining pairs
// and pairs of pairs.
template <int BITS>
inline void PackLanes(const VBytes<32>& row, VBytes<32>& packed) {
    Shorts16 pairs;
    if constexpr (BITS < 7) {
        constexpr PairWeights<int8_t, BITS> WEIGHTS;
        Chars32 weights;
        std::memcpy(&weights, WEIGHTS.weight, sizeof weights);
        pairs = __builtin_ia32_pmaddubsw256(Chars32(row), weights);
    } else {
        // A multiplier of 128 does not fit a signed byte.
        const Halves16 x = Halves16(row);
        pairs = Shorts16(((x & 0xFF) << BITS) | (x >> 8));
    }
    constexpr PairWeights<int16_t, 2 * BITS> WEIGHTS;
    Shorts16 weights;
    std::memcpy(&weights, WEIGHTS.weight, sizeof weights);
    VWords<32> words = VWords<32>(__builtin_ia32_pmaddwd256(pairs, weights));
    // Bits from 8 × BITS on are left over; COMPACT takes only the bytes below.
    words = (words << (4 * BITS)) | (words >> 32);
    packed = Shuffle(VBytes<32>(words), COMPACT<BITS>);
}

// Eight values of the 16 of each lane, from FIRST on, in 16-bit lanes.
template <int BITS, int FIRST>
inline void SpreadValues(const VBytes<32>& stream, Halves16& values) {
    constexpr SpreadShifts<BITS, FIRST> SHIFTS;
    Halves16 factors;
    std::memcpy(&factors, SHIFTS.factor, sizeof factors);
    values = (Halves16(Shuffle(stream, SPREAD<BITS, FIRST>)) * factors) >> (16 - BITS);
}

// The stream bytes at the start of each lane to its 16 values (BITS < 8).
template <int BITS>
inline void UnpackLanes(const VBytes<32>& stream, VBytes<32>& row) {
    Halves16 first, second;
    SpreadValues<BITS, 0>(stream, first);
    SpreadValues<BITS, 8>(stream, second);
    row = VBytes<32>(__builtin_ia32_packuswb256(Shorts16(first), Shorts16(second)));
}
#endif

// Whether count bytes from at lie before end. Counted as a distance: a pointer
// formed past the buffer's end would let the compiler assume the bytes are there
// and load them whatever the answer.
inline bool HasRoom(const uint8_t* at, const uint8_t* end, size_t count) {
    return at <= end && size_t(end - at) >= count;
}

// `count` bytes of a 16-byte lane to at; the whole lane where the output has
// room for it (later stores overwrite the rest).
inline void StoreBytes(const bit_matrix::Bytes16& lane, size_t count, uint8_t* at, const uint8_t* end) {
    if (HasRoom(at, end, 16)) return std::memcpy(at, &lane, 16), void();
    uint8_t bytes[16];
    std::memcpy(bytes, &lane, 16);
    std::memcpy(at, bytes, count);
}
// 16 bytes from at, 0 beyond end.
inline void LoadBytes(const uint8_t* at, const uint8_t* end, bit_matrix::Bytes16& lane) {
    if (HasRoom(at, end, 16)) return std::memcpy(&lane, at, 16), void();
    uint8_t bytes[16] = {};
    std::memcpy(bytes, at, size_t(end - at));
    std::memcpy(&lane, bytes, 16);
}

// ---- Up to 8 planes ---------------------------------------------------------

// Row r of a transposed step: lane L holds values 16r to 16r + 15 of block L,
// whose stream bytes start at 16 × BITS × L + 2 × BITS × r. The row's words
// packed, in place (with byte shuffles: already as the lane's stream bytes).
template <size_t BYTES, int BITS>
inline void PackRow(const VBytes<BYTES>& row, VBytes<BYTES>& packed) {
#if defined(ILBM_KERNEL_SHUFFLES)
    if constexpr (BYTES == 32 && LITTLE) return PackLanes<BITS>(row, packed);
#endif
    if constexpr (LITTLE) {
        VWords<BYTES> words = VWords<BYTES>(row);
        packed_words::PackInPlace<BITS>(words);
        packed = VBytes<BYTES>(words);
    } else {
        uint8_t bytes[BYTES];
        std::memcpy(bytes, &row, BYTES);
        for (size_t i = 0; i < BYTES / 8; ++i) {
            const uint64_t word = packed_words::Pack<BITS>(packed_words::LoadLittle(bytes + 8 * i));
            std::memcpy(bytes + 8 * i, &word, 8);
        }
        std::memcpy(&packed, bytes, BYTES);
    }
}

// Lane `lane` of a packed row to its 2 × BITS bytes at `at`. Stores run on past
// them where the output has room; written in order, later stores overwrite that.
template <size_t BYTES, int BITS>
inline void StorePackedLaneAt(const VBytes<BYTES>& packed, size_t lane, uint8_t* at, const uint8_t* end) {
#if defined(ILBM_KERNEL_SHUFFLES)
    if constexpr (BYTES == 32 && LITTLE) {
        const bit_matrix::Bytes16 half = lane == 0
            ? __builtin_shufflevector(packed, packed, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
            : __builtin_shufflevector(packed, packed, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                      30, 31);
        return StoreBytes(half, 2 * BITS, at, end);
    }
#endif
    const VWords<BYTES> words = VWords<BYTES>(packed);
    for (size_t i = 0; i < 2; ++i) {
        uint8_t* to = at + BITS * i;
        packed_words::StoreStream<BITS>(words[2 * lane + i], to, HasRoom(to, end, 8));
    }
}

// Row r of a block step: lane L's stream bytes at 16 × BITS × L + 2 × BITS × r,
// written block by block, row by row.
template <size_t BYTES, int BITS>
inline void StorePackedLane(const VBytes<BYTES>& packed, size_t lane, size_t r, uint8_t* out, const uint8_t* end) {
    StorePackedLaneAt<BYTES, BITS>(packed, lane, out + 16 * BITS * lane + 2 * BITS * r, end);
}

// The inverse: a row's values from the stream bytes of each lane, lane L's at
// at + laneStride × L.
template <size_t BYTES, int BITS>
inline void LoadPackedLanes(const uint8_t* at, size_t laneStride, const uint8_t* end, VBytes<BYTES>& row) {
    constexpr size_t LANES = BYTES / 16;
#if defined(ILBM_KERNEL_SHUFFLES)
    if constexpr (BYTES == 32 && LITTLE) {
        bit_matrix::Bytes16 halves[2];
        LoadBytes(at, end, halves[0]);
        LoadBytes(at + laneStride, end, halves[1]);
        VBytes<32> stream;
        JoinLanes<32>(halves, stream);
        UnpackLanes<BITS>(stream, row);
        return;
    }
#endif
    VWords<BYTES> w;
    for (size_t i = 0; i < 2 * LANES; ++i) {
        const uint8_t* word = at + laneStride * (i / 2) + BITS * (i % 2);
        w[i] = packed_words::LoadStream<BITS>(word, HasRoom(word, end, 8));
    }
    if constexpr (LITTLE) {
        packed_words::UnpackInPlace<BITS>(w);
        row = VBytes<BYTES>(w);
    } else {
        for (size_t i = 0; i < 2 * LANES; ++i) w[i] = packed_words::Unpack<BITS>(w[i]);
        uint8_t bytes[BYTES];
        for (size_t i = 0; i < 2 * LANES; ++i) packed_words::StoreLittle(w[i], bytes + 8 * i);
        std::memcpy(&row, bytes, BYTES);
    }
}

// Row r of a block step.
template <size_t BYTES, int BITS>
inline void LoadPackedRow(const uint8_t* in, const uint8_t* end, size_t r, VBytes<BYTES>& row) {
    LoadPackedLanes<BYTES, BITS>(in + 2 * BITS * r, 16 * BITS, end, row);
}

// One step of BYTES / 16 blocks at column; out and in are the step's first
// pixel byte, end the end of the whole call's pixels.
template <size_t BYTES, int BITS>
inline void LowPlanesToPixels(const uint8_t* const* rows, size_t column, uint8_t* out, const uint8_t* end) {
    BlockOf<BYTES> b;
    for (size_t r = 0; r < BLOCK_ROWS; ++r) {
        if (int(r) < BITS) bit_matrix::LoadRow(b, r, rows[r] + column);
        else b.row[r] = VBytes<BYTES>{};
    }
    bit_matrix::PlanesToValues(b);
    if constexpr (BITS == 8) {
        for (size_t lane = 0; lane < BYTES / 16; ++lane) {
            for (size_t r = 0; r < BLOCK_ROWS; ++r) StoreLane<BYTES>(b.row[r], lane, out + BLOCK_PIXELS * lane + 16 * r);
        }
    } else {
        VBytes<BYTES> packed[BLOCK_ROWS];
        for (size_t r = 0; r < BLOCK_ROWS; ++r) PackRow<BYTES, BITS>(b.row[r], packed[r]);
        for (size_t lane = 0; lane < BYTES / 16; ++lane) {
            for (size_t r = 0; r < BLOCK_ROWS; ++r) StorePackedLane<BYTES, BITS>(packed[r], lane, r, out, end);
        }
    }
}

template <size_t BYTES, int BITS>
inline void LowPixelsToPlanes(const uint8_t* in, const uint8_t* end, size_t column, uint8_t* const* rows) {
    BlockOf<BYTES> b;
    if constexpr (BITS == 8) {
        for (size_t r = 0; r < BLOCK_ROWS; ++r) LoadLanes<BYTES>(in + 16 * r, BLOCK_PIXELS, b.row[r]);
    } else {
        for (size_t r = 0; r < BLOCK_ROWS; ++r) LoadPackedRow<BYTES, BITS>(in, end, r, b.row[r]);
    }
    bit_matrix::ValuesToPlanes(b);
    for (size_t r = 0; r < size_t(BITS); ++r) bit_matrix::StoreRow(b, r, rows[r] + column);
}

// ---- Multiples of 8 planes -------------------------------------------------

// values[i]: the bytes of the i-th highest group of 8 planes, per block.
using GroupValues = uint8_t[MAX_GROUPS][BLOCK_PIXELS];

// Pixels of `groups` bytes from the groups' values: vector joins for 2, 3 and
// 4 bytes, byte by byte beyond.
inline void JoinGroups(const GroupValues& values, size_t groups, uint8_t* output) {
    for (size_t x = 0; x < BLOCK_PIXELS; x += byte_lanes::CHUNK_PIXELS) {
        const uint8_t* lanes[4] = {};
        for (size_t g = 0; g < groups && g < 4; ++g) lanes[g] = values[g] + x;
        uint8_t* out = output + x * groups;
        if (groups == 2) byte_lanes::Join2(lanes[0], lanes[1], out);
        else if (groups == 3) byte_lanes::Join3(lanes, out);
        else if (groups == 4) byte_lanes::Join4(lanes, out);
        else {
            for (size_t p = 0; p < byte_lanes::CHUNK_PIXELS; ++p) {
                for (size_t g = 0; g < groups; ++g) out[p * groups + g] = values[g][x + p];
            }
        }
    }
}

inline void SplitGroups(const uint8_t* source, size_t groups, GroupValues& values) {
    for (size_t x = 0; x < BLOCK_PIXELS; x += byte_lanes::CHUNK_PIXELS) {
        uint8_t* lanes[4] = {};
        for (size_t g = 0; g < groups && g < 4; ++g) lanes[g] = values[g] + x;
        const uint8_t* in = source + x * groups;
        if (groups == 2) byte_lanes::Split2(in, lanes[0], lanes[1]);
        else if (groups == 3) byte_lanes::Split3(in, lanes);
        else if (groups == 4) byte_lanes::Split4(in, lanes);
        else {
            for (size_t p = 0; p < byte_lanes::CHUNK_PIXELS; ++p) {
                for (size_t g = 0; g < groups; ++g) values[g][x + p] = in[p * groups + g];
            }
        }
    }
}

template <size_t BYTES>
inline void GroupPlanesToPixels(const uint8_t* const* rows, size_t groups, size_t column, uint8_t* out) {
    constexpr size_t LANES = BYTES / 16;
    GroupValues values[LANES];
    for (size_t g = 0; g < groups; ++g) {
        BlockOf<BYTES> b;
        for (size_t r = 0; r < BLOCK_ROWS; ++r) bit_matrix::LoadRow(b, r, rows[8 * g + r] + column);
        bit_matrix::PlanesToValues(b);
        for (size_t lane = 0; lane < LANES; ++lane) {
            for (size_t r = 0; r < BLOCK_ROWS; ++r) StoreLane<BYTES>(b.row[r], lane, values[lane][groups - 1 - g] + 16 * r);
        }
    }
    for (size_t lane = 0; lane < LANES; ++lane) JoinGroups(values[lane], groups, out + BLOCK_PIXELS * groups * lane);
}

template <size_t BYTES>
inline void GroupPixelsToPlanes(const uint8_t* in, size_t groups, size_t column, uint8_t* const* rows) {
    constexpr size_t LANES = BYTES / 16;
    GroupValues values[LANES];
    for (size_t lane = 0; lane < LANES; ++lane) SplitGroups(in + BLOCK_PIXELS * groups * lane, groups, values[lane]);
    for (size_t g = 0; g < groups; ++g) {
        BlockOf<BYTES> b;
        for (size_t r = 0; r < BLOCK_ROWS; ++r) {
            LoadLanes<BYTES>(values[0][groups - 1 - g] + 16 * r, sizeof(GroupValues), b.row[r]);
        }
        bit_matrix::ValuesToPlanes(b);
        for (size_t r = 0; r < BLOCK_ROWS; ++r) bit_matrix::StoreRow(b, r, rows[8 * g + r] + column);
    }
}

// ---- Pixel values against packed rows ----------------------------------------

// BYTES values of one byte each (below 2^BITS) to their stream of BITS bits per
// value, first value highest, and back: the packing of the steps above without
// the transpose, for hosts whose rows hold packed pixels.
template <size_t BYTES, int BITS>
inline void PackValueStep(const uint8_t* values, uint8_t* out, const uint8_t* end) {
    VBytes<BYTES> row;
    std::memcpy(&row, values, BYTES);
    row &= uint8_t((1u << BITS) - 1);  // higher bits would spill into the next value
    VBytes<BYTES> packed;
    PackRow<BYTES, BITS>(row, packed);
    for (size_t lane = 0; lane < BYTES / 16; ++lane) {
        StorePackedLaneAt<BYTES, BITS>(packed, lane, out + 2 * BITS * lane, end);
    }
}

template <size_t BYTES, int BITS>
inline void UnpackValueStep(const uint8_t* in, const uint8_t* end, uint8_t* values) {
    VBytes<BYTES> row;
    LoadPackedLanes<BYTES, BITS>(in, 2 * BITS, end, row);
    std::memcpy(values, &row, BYTES);
}

// Whole groups of 16 values (count / 16 of them) with the widest steps.
template <size_t WIDE, int BITS>
void PackValueGroups(const uint8_t* values, size_t groups, uint8_t* out) {
    const uint8_t* end = out + 2 * BITS * groups;
    size_t done = 0;
    for (; done + WIDE / 16 <= groups; done += WIDE / 16) {
        PackValueStep<WIDE, BITS>(values + 16 * done, out + 2 * BITS * done, end);
    }
    for (; done < groups; ++done) PackValueStep<16, BITS>(values + 16 * done, out + 2 * BITS * done, end);
}

template <size_t WIDE, int BITS>
void UnpackValueGroups(const uint8_t* in, size_t groups, uint8_t* values) {
    const uint8_t* end = in + 2 * BITS * groups;
    size_t done = 0;
    for (; done + WIDE / 16 <= groups; done += WIDE / 16) {
        UnpackValueStep<WIDE, BITS>(in + 2 * BITS * done, end, values + 16 * done);
    }
    for (; done < groups; ++done) UnpackValueStep<16, BITS>(in + 2 * BITS * done, end, values + 16 * done);
}

// Calls low(std::integral_constant<int, bits>) for 1 to 7 bits.
template <typename Low>
void ByValueBits(int32_t bits, Low low) {
    switch (bits) {
        case 1: return low(std::integral_constant<int, 1>{});
        case 2: return low(std::integral_constant<int, 2>{});
        case 3: return low(std::integral_constant<int, 3>{});
        case 4: return low(std::integral_constant<int, 4>{});
        case 5: return low(std::integral_constant<int, 5>{});
        case 6: return low(std::integral_constant<int, 6>{});
        default: return low(std::integral_constant<int, 7>{});
    }
}

template <size_t WIDE>
void PackValues(const uint8_t* values, size_t groups, int32_t bits, uint8_t* out) {
    ByValueBits(bits, [&](auto b) { PackValueGroups<WIDE, b()>(values, groups, out); });
}

template <size_t WIDE>
void UnpackValues(const uint8_t* in, size_t groups, int32_t bits, uint8_t* values) {
    ByValueBits(bits, [&](auto b) { UnpackValueGroups<WIDE, b()>(in, groups, values); });
}

// ---- Whole calls -------------------------------------------------------------

// Steps of the widest vectors, and the odd last block with 16-byte ones.
template <size_t WIDE, int BITS>
void LowPlanesToPixelBlocks(const uint8_t* const* rows, size_t column, size_t blocks, uint8_t* out) {
    const uint8_t* end = out + 16 * BITS * blocks;
    size_t done = 0;
    for (; done + WIDE / 16 <= blocks; done += WIDE / 16) {
        LowPlanesToPixels<WIDE, BITS>(rows, column + 16 * done, out + 16 * BITS * done, end);
    }
    if (done < blocks) LowPlanesToPixels<16, BITS>(rows, column + 16 * done, out + 16 * BITS * done, end);
}

template <size_t WIDE, int BITS>
void LowPixelBlocksToPlanes(const uint8_t* in, size_t column, size_t blocks, uint8_t* const* rows) {
    const uint8_t* end = in + 16 * BITS * blocks;
    size_t done = 0;
    for (; done + WIDE / 16 <= blocks; done += WIDE / 16) {
        LowPixelsToPlanes<WIDE, BITS>(in + 16 * BITS * done, end, column + 16 * done, rows);
    }
    if (done < blocks) LowPixelsToPlanes<16, BITS>(in + 16 * BITS * done, end, column + 16 * done, rows);
}

template <size_t WIDE>
void GroupPlanesToPixelBlocks(const uint8_t* const* rows, size_t groups, size_t column, size_t blocks,
                              uint8_t* out) {
    size_t done = 0;
    for (; done + WIDE / 16 <= blocks; done += WIDE / 16) {
        GroupPlanesToPixels<WIDE>(rows, groups, column + 16 * done, out + BLOCK_PIXELS * groups * done);
    }
    if (done < blocks) GroupPlanesToPixels<16>(rows, groups, column + 16 * done, out + BLOCK_PIXELS * groups * done);
}

template <size_t WIDE>
void GroupPixelBlocksToPlanes(const uint8_t* in, size_t groups, size_t column, size_t blocks,
                              uint8_t* const* rows) {
    size_t done = 0;
    for (; done + WIDE / 16 <= blocks; done += WIDE / 16) {
        GroupPixelsToPlanes<WIDE>(in + BLOCK_PIXELS * groups * done, groups, column + 16 * done, rows);
    }
    if (done < blocks) GroupPixelsToPlanes<16>(in + BLOCK_PIXELS * groups * done, groups, column + 16 * done, rows);
}

// Calls low(std::integral_constant<int, planes>) for 2 to 8 planes, else groups(planes / 8).
template <typename Low, typename Groups>
void ByDepth(int32_t planes, Low low, Groups groups) {
    if (planes == 8) return low(std::integral_constant<int, 8>{});
    if (planes < 8) return ByValueBits(planes, low);
    groups(size_t(planes) / 8);
}

template <size_t WIDE>
void PlanesToPixelBlocks(const uint8_t* const* rows, int32_t planes, size_t column, size_t blocks, uint8_t* out) {
    ByDepth(
        planes, [&](auto bits) { LowPlanesToPixelBlocks<WIDE, bits()>(rows, column, blocks, out); },
        [&](size_t groups) { GroupPlanesToPixelBlocks<WIDE>(rows, groups, column, blocks, out); });
}

template <size_t WIDE>
void PixelBlocksToPlanes(const uint8_t* in, int32_t planes, size_t column, size_t blocks, uint8_t* const* rows) {
    ByDepth(
        planes, [&](auto bits) { LowPixelBlocksToPlanes<WIDE, bits()>(in, column, blocks, rows); },
        [&](size_t groups) { GroupPixelBlocksToPlanes<WIDE>(in, groups, column, blocks, rows); });
}

}  // namespace
}  // namespace plane_kernels

// The entry points of one path's file, in namespace SPACE, with WIDE-byte vectors.
#define ILBM_DEFINE_PLANE_KERNELS(SPACE, WIDE)                                                        \
    namespace SPACE {                                                                                \
    void PlaneBlocksToPixels(const uint8_t* const* planeRows, int32_t planes, size_t column,         \
                             size_t blocks, uint8_t* pixels) {                                       \
        plane_kernels::PlanesToPixelBlocks<WIDE>(planeRows, planes, column, blocks, pixels);         \
    }                                                                                                \
    void PixelBlocksToPlanes(const uint8_t* pixels, int32_t planes, size_t column, size_t blocks,    \
                             uint8_t* const* planeRows) {                                            \
        plane_kernels::PixelBlocksToPlanes<WIDE>(pixels, planes, column, blocks, planeRows);         \
    }                                                                                                \
    void PackValueGroups(const uint8_t* values, size_t groups, int32_t bits, uint8_t* stream) {      \
        plane_kernels::PackValues<WIDE>(values, groups, bits, stream);                               \
    }                                                                                                \
    void UnpackValueGroups(const uint8_t* stream, size_t groups, int32_t bits, uint8_t* values) {    \
        plane_kernels::UnpackValues<WIDE>(stream, groups, bits, values);                             \
    }                                                                                                \
    }

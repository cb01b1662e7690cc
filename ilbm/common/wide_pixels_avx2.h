// Depths from 9 to 31 that are not multiples of 8 convert through the next
// multiple of 8: "wide" pixels of 2 or 4 bytes, first byte highest, or for 17
// to 23 planes 4-byte little-endian words. These repack them into the stream
// of PLANES bits per pixel (first pixel highest) and back, in 32-byte vectors,
// for plane_kernels_avx2.cpp only (it includes this inside its AVX2 target region).
//
// Eight pixels are PLANES stream bytes. Their values are joined as the packing
// below 8 planes joins bytes: pairs, then pairs of pairs, each first value
// highest; a half of 4 pixels holds 4 × PLANES bits, so with odd depths the two
// halves meet inside a byte: the first half is then kept 4 bits higher and the
// byte shuffles that lay the halves into the stream OR that byte together.
// Wide pixels are read and written in whole vectors: their buffer has 8
// bytes to spare after the last pixel. Stream bytes are read and written
// within [stream, end) only.
#pragma once

namespace wide_pixels {
namespace {

using plane_kernels::LaneShuffle;
using plane_kernels::Shuffle;
using Bytes32 = bit_matrix::Vectors<32>::Bytes;
using Words4 = bit_matrix::Vectors<32>::Words;
using bit_matrix::Bytes16;
typedef long long Longs4 __attribute__((vector_size(32)));
typedef uint32_t Quads8 __attribute__((vector_size(32)));
using plane_kernels::Ints8;

constexpr uint64_t LowBits(int bits) { return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; }

// The halves' layout for a depth: the first half shifted up by SHIFT bits
// fills FIRST bytes; the second, right-aligned, fills SECOND bytes from byte AT.
struct Halves {
    int shift, first, at, second;
};
constexpr Halves HalvesOf(int planes) {
    const int shift = planes % 2 == 0 ? 0 : 4;
    return {shift, (4 * planes + shift) / 8, 4 * planes / 8, (4 * planes + 7) / 8};
}

// Byte i of each lane from byte pick(lane, i) of the same lane (-1 for 0).
template <typename Pick>
constexpr LaneShuffle ShuffleBy(Pick pick) {
    LaneShuffle shuffle{};
    for (int i = 0; i < 32; ++i) {
        const int from = pick(i / 16, i % 16);
        shuffle.index[i] = from < 0 ? int8_t(-128) : int8_t(from);
    }
    return shuffle;
}

// The bytes of each BYTES-byte value reversed (big-endian values to little-endian and back).
template <int BYTES>
constexpr LaneShuffle REVERSED = ShuffleBy([](int, int i) { return i - i % BYTES + BYTES - 1 - i % BYTES; });

inline Bytes32 LoadVector(const uint8_t* at) {
    Bytes32 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
inline void StoreVector(const Bytes32& v, uint8_t* at) { std::memcpy(at, &v, sizeof v); }

inline Bytes16 Lane(const Bytes32& v, size_t lane) {
    return lane == 0 ? __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
                     : __builtin_shufflevector(v, v, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
}
inline Bytes32 SwappedLanes(const Bytes32& v) {
    return __builtin_shufflevector(v, v, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 0, 1, 2,
                                   3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// 16 bytes at first in the low lane and 16 at second in the high one, 0 from end on.
inline Bytes32 LoadTwoLanes(const uint8_t* first, const uint8_t* second, const uint8_t* end) {
    Bytes16 halves[2];
    plane_kernels::LoadBytes(first, end, halves[0]);
    plane_kernels::LoadBytes(second, end, halves[1]);
    Bytes32 joined;
    plane_kernels::JoinLanes<32>(halves, joined);
    return joined;
}

// Shifts by per-word counts, 0 where a count is 64 or more (as the instructions do).
inline Words4 ShiftLeft(const Words4& v, const Words4& counts) {
    return Words4(__builtin_ia32_psllv4di(Longs4(v), Longs4(counts)));
}
inline Words4 ShiftRight(const Words4& v, const Words4& counts) {
    return Words4(__builtin_ia32_psrlv4di(Longs4(v), Longs4(counts)));
}

// ---- 9 to 15 planes: 16 pixels of 2 bytes a step, a group of 8 per lane --------

// Each word: the values of its 4 pixels, 4 × PLANES bits, the first highest.
template <int PLANES>
inline Words4 QuadsOfPairs(const uint8_t* wide) {
    const Bytes32 values = Shuffle(LoadVector(wide), REVERSED<2>);
    Quads8 pairs;
    if constexpr (PLANES < 15) {
        constexpr plane_kernels::PairWeights<int16_t, PLANES> WEIGHTS;
        plane_kernels::Shorts16 weights;
        std::memcpy(&weights, WEIGHTS.weight, sizeof weights);
        pairs = Quads8(__builtin_ia32_pmaddwd256(plane_kernels::Shorts16(values), weights));
    } else {
        // A multiplier of 1 << 15 does not fit a signed 16-bit lane.
        const Quads8 x = Quads8(values);
        pairs = ((x & 0xFFFF) << PLANES) | (x >> 16);
    }
    const Words4 w = Words4(pairs);
    return ((w & 0xFFFFFFFFu) << (2 * PLANES)) | (w >> 32);
}

// Lane bytes of the stream from the lane's words: the first half's from
// word 0 shifted up (HIGH), the second half's from word 1 (!HIGH).
constexpr LaneShuffle QuadStreamShuffle(int planes, bool high) {
    const Halves h = HalvesOf(planes);
    return ShuffleBy([h, high](int, int i) {
        if (high) return i < h.first ? h.first - 1 - i : -1;
        return i >= h.at && i < h.at + h.second ? 8 + h.second - 1 - (i - h.at) : -1;
    });
}
template <int PLANES, bool HIGH>
constexpr LaneShuffle QUAD_STREAM = QuadStreamShuffle(PLANES, HIGH);

template <int PLANES>
inline void PackTwoBytePixels(const uint8_t* wide, size_t pixels, uint8_t* stream, const uint8_t* end) {
    constexpr Halves H = HalvesOf(PLANES);
    for (size_t x = 0; x < pixels; x += 16, wide += 32, stream += 2 * PLANES) {
        const Words4 quads = QuadsOfPairs<PLANES>(wide);
        const Bytes32 high = Shuffle(Bytes32(quads << H.shift), QUAD_STREAM<PLANES, true>);
        const Bytes32 bytes = high | Shuffle(Bytes32(quads), QUAD_STREAM<PLANES, false>);
        plane_kernels::StoreBytes(Lane(bytes, 0), PLANES, stream, end);
        plane_kernels::StoreBytes(Lane(bytes, 1), PLANES, stream + PLANES, end);
    }
}

// The inverse: word 0 of a lane from the first half's bytes (still SHIFT bits
// high), word 1 from the second's.
constexpr LaneShuffle StreamQuadShuffle(int planes) {
    const Halves h = HalvesOf(planes);
    return ShuffleBy([h](int, int i) {
        if (i < 8) return i < h.first ? h.first - 1 - i : -1;
        return i - 8 < h.second ? h.at + h.second - 1 - (i - 8) : -1;
    });
}
template <int PLANES>
constexpr LaneShuffle STREAM_QUAD = StreamQuadShuffle(PLANES);

template <int PLANES>
inline void UnpackTwoBytePixels(const uint8_t* stream, const uint8_t* end, size_t pixels, uint8_t* wide) {
    constexpr Halves H = HalvesOf(PLANES);
    constexpr uint64_t S = uint64_t(H.shift);
    for (size_t x = 0; x < pixels; x += 16, wide += 32, stream += 2 * PLANES) {
        const Bytes32 bytes = LoadTwoLanes(stream, stream + PLANES, end);
        const Words4 quads = (Words4(Shuffle(bytes, STREAM_QUAD<PLANES>)) >> Words4{S, 0, S, 0}) &
                             LowBits(4 * PLANES);
        const Words4 pairs = (quads >> (2 * PLANES)) | ((quads & LowBits(2 * PLANES)) << 32);
        const Quads8 p = Quads8(pairs);
        const Quads8 values = (p >> PLANES) | ((p & uint32_t(LowBits(PLANES))) << 16);
        StoreVector(Shuffle(Bytes32(values), REVERSED<2>), wide);
    }
}

// ---- 17 to 31 planes: 8 pixels of 4 bytes a step, a half per lane --------------

// Word counts for the halves as 128-bit values: word 0 of each lane (the half's
// first pair) goes SHIFT + 2 × PLANES up, word 1 SHIFT up, SHIFT only in lane 0.
template <int PLANES>
struct HalfShifts {
    static constexpr uint64_t S = uint64_t(HalvesOf(PLANES).shift);
    static constexpr uint64_t P2 = 2 * PLANES;
    // Counts are taken modulo 2^64, so those "below 0" shift everything out.
    static constexpr Words4 LOW = {S + P2, S, P2, 0};
    static constexpr Words4 HIGH_DOWN = {64 - S - P2, 64 - S, 64 - P2, 64};
    static constexpr Words4 HIGH_UP = {S + P2 - 64, S - 64, P2 - 64, uint64_t(-64)};
};

// Each lane's half: word 0 its low 64 bits, word 1 its high ones.
template <int PLANES>
inline Words4 HalvesOfPairs(const Words4& pairs) {
    using Shifts = HalfShifts<PLANES>;
    const Words4 low = ShiftLeft(pairs, Shifts::LOW);
    const Words4 high = ShiftRight(pairs, Shifts::HIGH_DOWN) | ShiftLeft(pairs, Shifts::HIGH_UP);
    return __builtin_shufflevector(low, high, 0, 4, 2, 6) | __builtin_shufflevector(low, high, 1, 5, 3, 7);
}

// The stream from the halves: the bytes each lane holds itself (OWN), and those
// the other lane's half puts in it (the second half's first bytes in lane 0).
constexpr LaneShuffle HalfStreamShuffle(int planes, bool own) {
    const Halves h = HalvesOf(planes);
    return ShuffleBy([h, own](int lane, int i) {
        const int at = 16 * lane + i;
        const bool second = at >= h.at && at < h.at + h.second;
        if (own && lane == 0) return at < h.first ? h.first - 1 - at : -1;
        if (own || lane == 0) return second ? h.second - 1 - (at - h.at) : -1;
        return -1;
    });
}
template <int PLANES, bool OWN>
constexpr LaneShuffle HALF_STREAM = HalfStreamShuffle(PLANES, OWN);

// Eight pixel values, one per 32-bit lane, from wide pixels (first byte
// highest) or, LITTLE, from little-endian words; and back.
template <bool LITTLE>
inline Words4 LoadWidePixels(const uint8_t* wide) {
    if constexpr (LITTLE) return Words4(LoadVector(wide));
    return Words4(Shuffle(LoadVector(wide), REVERSED<4>));
}

template <bool LITTLE>
inline void StoreWidePixels(const Words4& values, uint8_t* wide) {
    if constexpr (LITTLE) return StoreVector(Bytes32(values), wide);
    StoreVector(Shuffle(Bytes32(values), REVERSED<4>), wide);
}

// A group's stream bytes (the first PLANES of the vector) from its values.
template <int PLANES>
inline Bytes32 GroupStream(const Words4& values) {
    const Ints8 factor = Ints8(Words4{} + (uint64_t(1) << PLANES));
    const Words4 pairs = Words4(__builtin_ia32_pmuludq256(Ints8(values), factor)) | (values >> 32);
    const Bytes32 halves = Bytes32(HalvesOfPairs<PLANES>(pairs));
    return Shuffle(halves, HALF_STREAM<PLANES, true>) | Shuffle(SwappedLanes(halves), HALF_STREAM<PLANES, false>);
}

// Whole stores while the stream has room for them, then the last groups' bytes.
template <int PLANES, bool LITTLE>
inline void PackWordPixels(const uint8_t* wide, size_t pixels, uint8_t* stream, const uint8_t* end) {
    size_t x = 0;
    for (; x < pixels && end - stream >= 32; x += 8, wide += 32, stream += PLANES) {
        StoreVector(GroupStream<PLANES>(LoadWidePixels<LITTLE>(wide)), stream);
    }
    for (; x < pixels; x += 8, wide += 32, stream += PLANES) {
        const Bytes32 bytes = GroupStream<PLANES>(LoadWidePixels<LITTLE>(wide));
        uint8_t last[32];
        std::memcpy(last, &bytes, sizeof last);
        std::memcpy(stream, last, PLANES);
    }
}

// The inverse: lane 0 the first half's bytes (SHIFT bits high, with the
// second half's first bits below), lane 1 the second's (the first's last above).
constexpr LaneShuffle StreamHalfShuffle(int planes) {
    const Halves h = HalvesOf(planes);
    return ShuffleBy([h](int lane, int i) {
        const int bytes = lane == 0 ? h.first : h.second;
        return i < bytes ? bytes - 1 - i : -1;
    });
}
template <int PLANES>
constexpr LaneShuffle STREAM_HALF = StreamHalfShuffle(PLANES);

// Each lane's two pairs from its half: word 0 the half shifted down by
// SHIFT + 2 × PLANES, word 1 by SHIFT, each cut to 2 × PLANES bits.
template <int PLANES>
inline Words4 PairsOfHalves(const Words4& halves) {
    using Shifts = HalfShifts<PLANES>;
    const Words4 low = __builtin_shufflevector(halves, halves, 0, 0, 2, 2);
    const Words4 high = __builtin_shufflevector(halves, halves, 1, 1, 3, 3);
    const Words4 joined = ShiftRight(low, Shifts::LOW) | ShiftLeft(high, Shifts::HIGH_DOWN) |
                          ShiftRight(high, Shifts::HIGH_UP);
    return joined & LowBits(2 * PLANES);
}

template <int PLANES, bool LITTLE>
inline void UnpackWordPixels(const uint8_t* stream, const uint8_t* end, size_t pixels, uint8_t* wide) {
    constexpr Halves H = HalvesOf(PLANES);
    for (size_t x = 0; x < pixels; x += 8, wide += 32, stream += PLANES) {
        const Bytes32 bytes = LoadTwoLanes(stream, stream + H.at, end);
        const Words4 pairs = PairsOfHalves<PLANES>(Words4(Shuffle(bytes, STREAM_HALF<PLANES>)));
        StoreWidePixels<LITTLE>((pairs >> PLANES) | ((pairs & LowBits(PLANES)) << 32), wide);
    }
}

// ---- Whole calls -----------------------------------------------------------------

// Calls f(std::integral_constant<int, planes>) for the depths above.
template <int PLANES = 9, typename F>
void ByPaddedDepth(int32_t planes, F f) {
    if constexpr (PLANES < 32) {
        if (PLANES % 8 != 0 && planes == PLANES) return f(std::integral_constant<int, PLANES>{});
        ByPaddedDepth<PLANES + 1>(planes, f);
    }
}

// `pixels` (a multiple of 16) wide pixels of planes / 8 + 1 bytes to their
// stream of `planes` bits each, and back (9 to 15 and 25 to 31 planes).
void PackWidePixels(const uint8_t* wide, size_t pixels, int32_t planes, uint8_t* stream) {
    const uint8_t* end = stream + pixels * size_t(planes) / 8;
    ByPaddedDepth(planes, [&](auto p) {
        constexpr int PLANES = p();
        if constexpr (PLANES < 16) PackTwoBytePixels<PLANES>(wide, pixels, stream, end);
        else if constexpr (PLANES > 24) PackWordPixels<PLANES, false>(wide, pixels, stream, end);
    });
}

// The same from 4-byte little-endian values, for 17 to 31 planes.
void PackLittleWords(const uint8_t* words, size_t pixels, int32_t planes, uint8_t* stream) {
    const uint8_t* end = stream + pixels * size_t(planes) / 8;
    ByPaddedDepth(planes, [&](auto p) {
        constexpr int PLANES = p();
        if constexpr (PLANES > 16) PackWordPixels<PLANES, true>(words, pixels, stream, end);
    });
}

void UnpackWidePixels(const uint8_t* stream, size_t pixels, int32_t planes, uint8_t* wide) {
    const uint8_t* end = stream + pixels * size_t(planes) / 8;
    ByPaddedDepth(planes, [&](auto p) {
        constexpr int PLANES = p();
        if constexpr (PLANES < 16) UnpackTwoBytePixels<PLANES>(stream, end, pixels, wide);
        else if constexpr (PLANES > 24) UnpackWordPixels<PLANES, false>(stream, end, pixels, wide);
    });
}

// The same to 4-byte little-endian values, for 17 to 31 planes.
void UnpackLittleWords(const uint8_t* stream, size_t pixels, int32_t planes, uint8_t* words) {
    const uint8_t* end = stream + pixels * size_t(planes) / 8;
    ByPaddedDepth(planes, [&](auto p) {
        constexpr int PLANES = p();
        if constexpr (PLANES > 16) UnpackWordPixels<PLANES, true>(stream, end, pixels, words);
    });
}

}  // namespace
}  // namespace wide_pixels

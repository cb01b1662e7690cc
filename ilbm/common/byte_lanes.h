// Pixels of 2, 3 or 4 bytes against one lane of bytes per byte position (lane
// 0 holding every pixel's first byte), 16 pixels at a time, in the compilers'
// portable vector types. The plane conversions of 16, 24 and 32 planes use them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ilbm/common/bit_matrix.h"

namespace byte_lanes {
namespace {

using bit_matrix::Bytes16;
using bit_matrix::Words2;

inline constexpr size_t CHUNK_PIXELS = 16;

inline void Load(Bytes16& v, const uint8_t* bytes) { std::memcpy(&v, bytes, sizeof v); }
inline void Store(const Bytes16& v, uint8_t* bytes) { std::memcpy(bytes, &v, sizeof v); }

inline void ZipLow(const Bytes16& a, const Bytes16& b, Bytes16& out) {
    out = __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline void ZipHigh(const Bytes16& a, const Bytes16& b, Bytes16& out) {
    out = __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
// Even and odd bytes of a, then of b.
inline void Unzip(const Bytes16& a, const Bytes16& b, Bytes16& even, Bytes16& odd) {
    even = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    odd = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}

// 16 pixels of 2 bytes from lanes 0 and 1: 32 bytes.
inline void Join2(const uint8_t* lane0, const uint8_t* lane1, uint8_t* out) {
    Bytes16 a, b, low, high;
    Load(a, lane0);
    Load(b, lane1);
    ZipLow(a, b, low);
    ZipHigh(a, b, high);
    Store(low, out);
    Store(high, out + 16);
}

// 16 pixels of 4 bytes from four lanes: 64 bytes.
inline void Join4(const uint8_t* const lanes[4], uint8_t* out) {
    Bytes16 v[4], ac[2], bd[2], q;
    for (size_t i = 0; i < 4; ++i) Load(v[i], lanes[i]);
    ZipLow(v[0], v[2], ac[0]);
    ZipHigh(v[0], v[2], ac[1]);
    ZipLow(v[1], v[3], bd[0]);
    ZipHigh(v[1], v[3], bd[1]);
    for (size_t h = 0; h < 2; ++h) {
        ZipLow(ac[h], bd[h], q);
        Store(q, out + 32 * h);
        ZipHigh(ac[h], bd[h], q);
        Store(q, out + 32 * h + 16);
    }
}

inline uint64_t Load64(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// 16 pixels of 3 bytes from three lanes: 48 bytes. Pixels are joined as 4
// bytes with a zero fourth and then closed up, two pixels per 64-bit word
// (on little-endian targets; byte by byte elsewhere).
inline void Join3(const uint8_t* const lanes[3], uint8_t* out) {
    if constexpr (std::endian::native != std::endian::little) {
        for (size_t p = 0; p < CHUNK_PIXELS; ++p) {
            for (size_t g = 0; g < 3; ++g) out[3 * p + g] = lanes[g][p];
        }
        return;
    }
    Bytes16 v[3], ac[2], bz[2], q;
    for (size_t i = 0; i < 3; ++i) Load(v[i], lanes[i]);
    const Bytes16 zero = {};
    ZipLow(v[0], v[2], ac[0]);
    ZipHigh(v[0], v[2], ac[1]);
    ZipLow(v[1], zero, bz[0]);
    ZipHigh(v[1], zero, bz[1]);
    for (size_t quad = 0; quad < 4; ++quad) {
        if (quad % 2 == 0) ZipLow(ac[quad / 2], bz[quad / 2], q);
        else ZipHigh(ac[quad / 2], bz[quad / 2], q);
        Words2 w = Words2(q);
        w = (w & 0xFFFFFFull) | ((w >> 8) & 0xFFFFFF000000ull);
        uint8_t* at = out + 12 * quad;
        const uint64_t first = w[0];
        const uint64_t second = w[1];
        std::memcpy(at, &first, 8);
        std::memcpy(at + 6, &second, 6);
    }
}

// The inverses: pixels to lanes.
inline void Split2(const uint8_t* in, uint8_t* lane0, uint8_t* lane1) {
    Bytes16 a, b, even, odd;
    Load(a, in);
    Load(b, in + 16);
    Unzip(a, b, even, odd);
    Store(even, lane0);
    Store(odd, lane1);
}

inline void Split4(const uint8_t* in, uint8_t* const lanes[4]) {
    Bytes16 v[4], e[2], o[2], lane;
    for (size_t i = 0; i < 4; ++i) Load(v[i], in + 16 * i);
    Unzip(v[0], v[1], e[0], o[0]);  // bytes 0, 2 and 1, 3 of pixels 0 to 7
    Unzip(v[2], v[3], e[1], o[1]);  // of pixels 8 to 15
    Unzip(e[0], e[1], lane, v[0]);
    Store(lane, lanes[0]);
    Store(v[0], lanes[2]);
    Unzip(o[0], o[1], lane, v[1]);
    Store(lane, lanes[1]);
    Store(v[1], lanes[3]);
}

inline void Split3(const uint8_t* in, uint8_t* const lanes[3]) {
    if constexpr (std::endian::native != std::endian::little) {
        for (size_t p = 0; p < CHUNK_PIXELS; ++p) {
            for (size_t g = 0; g < 3; ++g) lanes[g][p] = in[3 * p + g];
        }
        return;
    }
    Bytes16 v[4];
    for (size_t quad = 0; quad < 4; ++quad) {
        const uint8_t* at = in + 12 * quad;
        // Eight-byte reads that stay inside the 48 bytes.
        const uint64_t second = quad < 3 ? Load64(at + 6) : Load64(at + 4) >> 16;
        Words2 w = {Load64(at), second};
        w = (w & 0xFFFFFFull) | ((w << 8) & 0xFFFFFF00000000ull);
        v[quad] = Bytes16(w);
    }
    Bytes16 e[2], o[2], lane, unused;
    Unzip(v[0], v[1], e[0], o[0]);
    Unzip(v[2], v[3], e[1], o[1]);
    Unzip(e[0], e[1], lane, v[0]);
    Store(lane, lanes[0]);
    Store(v[0], lanes[2]);
    Unzip(o[0], o[1], lane, unused);
    Store(lane, lanes[1]);
}

}  // namespace
}  // namespace byte_lanes

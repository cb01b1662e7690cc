// Eight pixel values of fewer than 8 bits each, one per byte, against the
// same values packed into a bit stream (8 × bits bits, first value highest):
// the byte-wise step that the plane conversions add for depths below 8.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace packed_words {
namespace {

inline uint64_t LoadLittle(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

inline void StoreLittle(uint64_t word, uint8_t* bytes) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(bytes, &word, sizeof word);
}

// Pixel r's value in byte r (from the least significant byte) → the stream of
// the 8 values in the low 8 × BITS bits, pixel 0 highest; in place, on a
// 64-bit word or on every word of a vector (which is passed by reference only).
template <int BITS, typename W>
inline void PackInPlace(W& x) {
    constexpr uint64_t BYTES = 0x00FF00FF00FF00FFull;
    constexpr uint64_t PAIRS = 0x0000FFFF0000FFFFull;
    x = ((x & BYTES) << BITS) | ((x >> 8) & BYTES);
    x = ((x & PAIRS) << (2 * BITS)) | ((x >> 16) & PAIRS);
    x = ((x & 0xFFFFFFFFull) << (4 * BITS)) | (x >> 32);
}

// The inverse of PackInPlace.
template <int BITS, typename W>
inline void UnpackInPlace(W& w) {
    constexpr uint64_t QUAD = (uint64_t(1) << (4 * BITS)) - 1;
    constexpr uint64_t PAIR = ((uint64_t(1) << (2 * BITS)) - 1) * 0x0000000100000001ull;
    constexpr uint64_t ONE = ((uint64_t(1) << BITS) - 1) * 0x0001000100010001ull;
    w = ((w >> (4 * BITS)) & QUAD) | ((w & QUAD) << 32);
    w = ((w >> (2 * BITS)) & PAIR) | ((w & PAIR) << 16);
    w = ((w >> BITS) & ONE) | ((w & ONE) << 8);
}

template <int BITS>
inline uint64_t Pack(uint64_t x) {
    PackInPlace<BITS>(x);
    return x;
}
template <int BITS>
inline uint64_t Unpack(uint64_t w) {
    UnpackInPlace<BITS>(w);
    return w;
}

// BITS bytes of a stream, most significant first, as the low 8 × BITS bits of
// a word. With room for 8 bytes the bytes are read as one word.
template <int BITS>
inline uint64_t LoadStream(const uint8_t* bytes, bool room) {
    if (room) return __builtin_bswap64(LoadLittle(bytes)) >> (64 - 8 * BITS);
    uint64_t w = 0;
    for (int i = 0; i < BITS; ++i) w = (w << 8) | bytes[i];
    return w;
}

// With room for 8 bytes, the 8 - BITS bytes after the stream's are written
// too (a later word overwrites them).
template <int BITS>
inline void StoreStream(uint64_t w, uint8_t* bytes, bool room) {
    if (room) return StoreLittle(__builtin_bswap64(w << (64 - 8 * BITS)), bytes);
    for (int i = 0; i < BITS; ++i) bytes[i] = uint8_t(w >> (8 * (BITS - 1 - i)));
}

}  // namespace
}  // namespace packed_words

#include "ilbm/read/plane_blocks_avx2.h"

#if defined(ILBM_AVX2_BLOCKS)

// The standard headers first: only this file's own functions get the wider target.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "ilbm/read/bit_matrix.h"

namespace {

using Pair = bit_matrix::BlockOf<32>;
constexpr size_t LANE = bit_matrix::BLOCK_COLUMNS;

// Lane 0 of each row belongs to the first block, lane 1 to the second.
void StoreLanes(const Pair& pair, uint8_t* first, uint8_t* second) {
    for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) {
        const auto& row = pair.row[r];
        const bit_matrix::Bytes16 low = __builtin_shufflevector(row, row, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                                                11, 12, 13, 14, 15);
        const bit_matrix::Bytes16 high = __builtin_shufflevector(row, row, 16, 17, 18, 19, 20, 21, 22, 23,
                                                                 24, 25, 26, 27, 28, 29, 30, 31);
        std::memcpy(first + r * LANE, &low, LANE);
        std::memcpy(second + r * LANE, &high, LANE);
    }
}

void LoadLanes(const uint8_t* first, const uint8_t* second, Pair& pair) {
    for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) {
        bit_matrix::Bytes16 low, high;
        std::memcpy(&low, first + r * LANE, LANE);
        std::memcpy(&high, second + r * LANE, LANE);
        pair.row[r] = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                              15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                              30, 31);
    }
}

}  // namespace

void PlanesToValuesPair(const uint8_t* const planes[8], uint8_t* first, uint8_t* second) {
    Pair pair;
    for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) {
        if (planes[r] != nullptr) bit_matrix::LoadRow(pair, r, planes[r]);
        else pair.row[r] = bit_matrix::Vectors<32>::Bytes{};
    }
    bit_matrix::PlanesToValues(pair);
    StoreLanes(pair, first, second);
}

void EightPlanesToValues(const uint8_t* const planes[8], size_t pairs, uint8_t* values) {
    for (size_t i = 0; i < pairs; ++i, values += 2 * bit_matrix::BLOCK_PIXELS) {
        Pair pair;
        for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) bit_matrix::LoadRow(pair, r, planes[r] + 2 * LANE * i);
        bit_matrix::PlanesToValues(pair);
        StoreLanes(pair, values, values + bit_matrix::BLOCK_PIXELS);
    }
}

void ValuesPairToPlanes(const uint8_t* first, const uint8_t* second, uint8_t* const planes[8]) {
    Pair pair;
    LoadLanes(first, second, pair);
    bit_matrix::ValuesToPlanes(pair);
    for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) {
        if (planes[r] == nullptr) continue;
        bit_matrix::Vectors<32>::Bytes current;
        std::memcpy(&current, planes[r], sizeof current);
        current |= pair.row[r];
        std::memcpy(planes[r], &current, sizeof current);
    }
}

void EightValuesToPlanes(const uint8_t* values, size_t pairs, uint8_t* const planes[8]) {
    for (size_t i = 0; i < pairs; ++i, values += 2 * bit_matrix::BLOCK_PIXELS) {
        uint8_t* rows[bit_matrix::BLOCK_ROWS];
        for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) rows[r] = planes[r] + 2 * LANE * i;
        ValuesPairToPlanes(values, values + bit_matrix::BLOCK_PIXELS, rows);
    }
}

// With byte shuffles of the wider target: 16 pixels, three vectors, per step.
void JoinLanes3(const uint8_t* first, const uint8_t* second, const uint8_t* third, size_t pixels,
                uint8_t* out) {
    using bit_matrix::Bytes16;
    for (size_t x = 0; x < pixels; x += LANE, out += 3 * LANE) {
        Bytes16 a, b, c;
        std::memcpy(&a, first + x, LANE);
        std::memcpy(&b, second + x, LANE);
        std::memcpy(&c, third + x, LANE);
        Bytes16 ab = __builtin_shufflevector(a, b, 0, 16, 0, 1, 17, 0, 2, 18, 0, 3, 19, 0, 4, 20, 0, 5);
        const Bytes16 o0 = __builtin_shufflevector(ab, c, 0, 1, 16, 3, 4, 17, 6, 7, 18, 9, 10, 19, 12, 13, 20, 15);
        ab = __builtin_shufflevector(a, b, 21, 0, 6, 22, 0, 7, 23, 0, 8, 24, 0, 9, 25, 0, 10, 26);
        const Bytes16 o1 = __builtin_shufflevector(ab, c, 0, 21, 2, 3, 22, 5, 6, 23, 8, 9, 24, 11, 12, 25, 14, 15);
        ab = __builtin_shufflevector(a, b, 0, 11, 27, 0, 12, 28, 0, 13, 29, 0, 14, 30, 0, 15, 31, 0);
        const Bytes16 o2 = __builtin_shufflevector(ab, c, 26, 1, 2, 27, 4, 5, 28, 7, 8, 29, 10, 11, 30, 13, 14, 31);
        std::memcpy(out, &o0, LANE);
        std::memcpy(out + LANE, &o1, LANE);
        std::memcpy(out + 2 * LANE, &o2, LANE);
    }
}

void SplitLanes3(const uint8_t* in, size_t pixels, uint8_t* first, uint8_t* second, uint8_t* third) {
    using bit_matrix::Bytes16;
    for (size_t x = 0; x < pixels; x += LANE, in += 3 * LANE) {
        Bytes16 i0, i1, i2;
        std::memcpy(&i0, in, LANE);
        std::memcpy(&i1, in + LANE, LANE);
        std::memcpy(&i2, in + 2 * LANE, LANE);
        Bytes16 low = __builtin_shufflevector(i0, i1, 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 0, 0, 0, 0, 0);
        const Bytes16 a = __builtin_shufflevector(low, i2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 20, 23, 26, 29);
        low = __builtin_shufflevector(i0, i1, 1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 0, 0, 0, 0, 0);
        const Bytes16 b = __builtin_shufflevector(low, i2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 21, 24, 27, 30);
        low = __builtin_shufflevector(i0, i1, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 0, 0, 0, 0, 0, 0);
        const Bytes16 c = __builtin_shufflevector(low, i2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 19, 22, 25, 28, 31);
        std::memcpy(first + x, &a, LANE);
        std::memcpy(second + x, &b, LANE);
        std::memcpy(third + x, &c, LANE);
    }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool Avx2BlocksAvailable() { return __builtin_cpu_supports("avx2"); }

#endif

/*
 * Computes a CRC-32C, with the processor's own instruction where it has one and with a byte table
 * otherwise; both give the same value. Crc32c alone inverts the register on entry and exit, so the
 * helpers work on the bare register. Data can therefore be fed in pieces, starting from 0 and
 * passing each result to the next call.
 */
#include "tools/safe_files/crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#define ILBM_CRC_INSTRUCTION 1
#endif

namespace tool {

namespace {

constexpr uint32_t POLYNOMIAL = 0x82F63B78;  // reflected

// Each entry is what eight single-bit steps make of one byte, so ByTable can take a byte per step.
constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) != 0 ? POLYNOMIAL : 0);
        table[byte] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> TABLE = MakeTable();

// The register after size bytes, without the initial and final inversion.
uint32_t ByTable(uint32_t state, const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) state = (state >> 8) ^ TABLE[(state ^ bytes[i]) & 0xFF];
    return state;
}

#ifdef ILBM_CRC_INSTRUCTION

// Three streams of STRIPE bytes run side by side to hide the instruction's latency; their
// registers are joined by shifting the earlier ones over the later bytes, which for a CRC
// is a linear map of the register, kept as the images of its 32 bits.
constexpr size_t STRIPE = 16 * 1024;

__attribute__((target("sse4.2"))) uint64_t OverWords(uint64_t state, const unsigned char* bytes,
                                                     size_t words) {
    for (size_t i = 0; i < words; ++i) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + 8 * i, 8);
        state = _mm_crc32_u64(state, word);
    }
    return state;
}

struct StripeShift {
    uint32_t images[32];
};

// Runs each single-bit register over STRIPE zero bytes, 2048 words of 8.
__attribute__((target("sse4.2"))) StripeShift MakeStripeShift() {
    StripeShift shift{};
    for (int bit = 0; bit < 32; ++bit) {
        uint64_t state = uint32_t{1} << bit;
        for (size_t i = 0; i < STRIPE / 8; ++i) state = _mm_crc32_u64(state, 0);
        shift.images[bit] = static_cast<uint32_t>(state);
    }
    return shift;
}

uint32_t OverStripe(uint32_t state) {
    // Built once, on the first call; C++ makes this initialisation thread-safe.
    static const StripeShift shift = MakeStripeShift();
    uint32_t shifted = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if ((state >> bit & 1) != 0) shifted ^= shift.images[bit];
    }
    return shifted;
}

__attribute__((target("sse4.2"))) uint32_t ByInstruction(uint32_t state, const unsigned char* bytes,
                                                         size_t size) {
    uint64_t first = state;
    // The second and third streams start from 0, so that their registers can later be added by
    // XOR.
    while (size >= 3 * STRIPE) {
        uint64_t second = 0;
        uint64_t third = 0;
        for (size_t i = 0; i < STRIPE; i += 8) {
            uint64_t words[3];
            std::memcpy(&words[0], bytes + i, 8);
            std::memcpy(&words[1], bytes + STRIPE + i, 8);
            std::memcpy(&words[2], bytes + 2 * STRIPE + i, 8);
            first = _mm_crc32_u64(first, words[0]);
            second = _mm_crc32_u64(second, words[1]);
            third = _mm_crc32_u64(third, words[2]);
        }
        // The first register is moved over the second stripe and joined with it, then the result
        // is moved over the third. The order follows the data.
        const uint32_t joined = OverStripe(static_cast<uint32_t>(first)) ^ static_cast<uint32_t>(second);
        first = OverStripe(joined) ^ static_cast<uint32_t>(third);
        bytes += 3 * STRIPE;
        size -= 3 * STRIPE;
    }
    // Less than three stripes remain: 20 bytes become 2 words, and 4 bytes by table.
    first = OverWords(first, bytes, size / 8);
    return ByTable(static_cast<uint32_t>(first), bytes + size / 8 * 8, size % 8);
}

bool HasInstruction() {
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}

#endif

}  // namespace

uint32_t Crc32c(uint32_t crc, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
#ifdef ILBM_CRC_INSTRUCTION
    // The check must come first, as processors without SSE4.2 cannot run that path.
    if (HasInstruction()) return ~ByInstruction(~crc, bytes, size);
#endif
    return ~ByTable(~crc, bytes, size);
}

}  // namespace tool

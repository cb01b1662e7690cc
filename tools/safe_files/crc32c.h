// CRC-32C (Castagnoli), the checksum of the edit journal: the processor's crc32
// instruction where it has one, a table otherwise; both give the same values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tool {

// The checksum of size bytes following one of crc (0 to start): Crc32c(Crc32c(0, a), b)
// is the checksum of a followed by b.
uint32_t Crc32c(uint32_t crc, const void* data, size_t size);

}  // namespace tool

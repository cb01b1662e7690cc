#include "ilbm/read/header_reader.h"
#include "ilbm/read/header_scan.h"

const char CompressionNames[COMPRESSION_NAME_COUNT][COMPRESSION_NAME_BYTES] = {
    "Run Length", "Run Length + HAM6 ", "Run Length + HAM8 ", "No Compression", "HAM6 ", "HAM8 ",
};

namespace {

constexpr int NAME_BASE_COMPRESSED = 0;
constexpr int NAME_BASE_STORED = 3;

}  // namespace

int CompressionNameIndex(uint8_t compression, bool ham, int32_t planes) {
    const int base = compression == 0 ? NAME_BASE_STORED : NAME_BASE_COMPRESSED;
    int variant = 0;
    if (ham && planes == 6) variant = 1;
    if (ham && planes == 8) variant = 2;
    return base + variant;
}

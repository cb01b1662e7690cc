/*
 * Divides both values by their greatest common divisor, so 640 and 480 become 4 and 3.
 */
#include <numeric>

#include "ilbm/write/page_header_writer.h"

void ReduceAspectRatio(int32_t& a, int32_t& b) {
    if (b == 0) return;
    const int32_t divisor = std::gcd(a, b);
    a /= divisor;
    b /= divisor;
}

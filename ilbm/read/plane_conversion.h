// Bit-plane conversion and HAM expansion of one row.
#pragma once

#include <cstdint>

#include "frame/format_info.h"

void PlanesToPixels(const FormatInfo* info, uint8_t* output, int32_t length,
                    uint8_t* const* planeRows);
uint8_t ExtractPixelBits(const uint8_t* row, int32_t index, int32_t bits);
int32_t ExpandHamRow(const FormatInfo* info, const uint8_t* indexRow, uint8_t* const* hamPixels);

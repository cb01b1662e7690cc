// Every answer an operation of the module can give, and its words: the C interface's
// (ilbm-filter/frame/result_codes.h), which hosts include too. 1 is success; negative
// values are failures, passed to the host unchanged unless a driver maps them.
#pragma once

#include <ilbm-filter/frame/result_codes.h>

#include <cstdint>

// A page that cannot be written in full, header or rows, answers the same code.
inline constexpr int32_t RESULT_PAGE_NOT_WRITTEN = RESULT_NO_MEMORY;

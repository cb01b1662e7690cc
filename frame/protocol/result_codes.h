// Every answer an operation of the module can give. 1 is success; negative
// values are failures, passed to the host unchanged unless a driver maps them.
#pragma once

#include <cstdint>

inline constexpr int32_t RESULT_OK = 1;
inline constexpr int32_t RESULT_NO_PAGE = 0;                 // a multi-page file to edit holds no page
inline constexpr int32_t RESULT_NO_MEMORY = -1;              // driver buffer, colour map, row table; unwritable page
// A page that cannot be written in full, header or rows, answers the same code.
inline constexpr int32_t RESULT_PAGE_NOT_WRITTEN = RESULT_NO_MEMORY;
inline constexpr int32_t RESULT_NO_WORK_MEMORY = -3;         // working buffer inside a handler
inline constexpr int32_t RESULT_CANNOT_POSITION = -4;
inline constexpr int32_t RESULT_READ_FAILED = -7;
inline constexpr int32_t RESULT_NO_FILE_NAME = -8;
inline constexpr int32_t RESULT_NOT_THIS_FORMAT = -9;
inline constexpr int32_t RESULT_CANNOT_OPEN = -10;
inline constexpr int32_t RESULT_TOO_LARGE = -11;
inline constexpr int32_t RESULT_CANNOT_CREATE = -14;
inline constexpr int32_t RESULT_NO_MORE_DATA = -15;
inline constexpr int32_t RESULT_UNSUPPORTED_VARIANT = -16;
inline constexpr int32_t RESULT_BAD_DEPTH = -27;
inline constexpr int32_t RESULT_INPUT_ENDED_IN_ROW = -37;
inline constexpr int32_t RESULT_NO_ILBM_PAGE = -144;
inline constexpr int32_t RESULT_NO_SUCH_PAGE = -310;
inline constexpr int32_t RESULT_ONLY_PAGE = -311;

// A code's meaning in words, without the number (result_codes.cpp, beside the
// codes so that a new code gets its words in the same change).
const char* ResultMeaning(int32_t code);

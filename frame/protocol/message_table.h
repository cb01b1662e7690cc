// A message procedure's table from message number to handler, and the dispatch
// that sends every number without a handler to DefaultFormatProc.
#pragma once

#include <array>
#include <cstdint>

#include "frame/protocol/format_info.h"
#include "frame/protocol/format_procs.h"

using MessageHandler = int32_t (*)(int32_t handle, void* parameter);
using MessageTable = std::array<MessageHandler, FMSG_END_WRITE_ROWS + 1>;

inline int32_t DispatchMessage(const MessageTable& table, uint32_t message, int32_t handle,
                               void* parameter) {
    if (message >= table.size() || table[message] == nullptr) {
        return DefaultFormatProc(message, handle, parameter);
    }
    return table[message](handle, parameter);
}

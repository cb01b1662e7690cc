#include "frame/protocol/format_procs.h"
#include "frame/protocol/message_table.h"
#include "frame/protocol/result_codes.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"

namespace {

int32_t AnswerStateSize(int32_t, void* parameter) {
    *static_cast<int32_t*>(parameter) = int32_t(sizeof(IlbmReadState));
    return RESULT_OK;
}

int32_t OnReadHeader(int32_t handle, void* parameter) {
    return ReadContainerHeader(handle, static_cast<FormatInfo*>(parameter));
}

int32_t OnReadRows(int32_t handle, void* parameter) {
    auto* request = static_cast<RowRequest*>(parameter);
    return ReadRow(handle, request->formatInfo, request->buffers->hostRow,
                   request->buffers->encodedRow, request->rowEnd);
}

int32_t OnReadPalette(int32_t handle, void* parameter) {
    auto* request = static_cast<PaletteRequest*>(parameter);
    return ReadColorMap(handle, request->formatInfo, &request->palette);
}

int32_t OnBeginReadRows(int32_t handle, void* parameter) {
    auto* request = static_cast<RowRequest*>(parameter);
    return BeginReadRows(handle, request->formatInfo, request->buffers->hostRow,
                         request->buffers->encodedRow);
}

int32_t OnEndReadRows(int32_t handle, void* parameter) {
    auto* request = static_cast<RowRequest*>(parameter);
    return EndReadRows(handle, request->formatInfo, request->buffers->hostRow,
                       request->buffers->encodedRow);
}

// Message number → handler; empty slots are answered by DefaultFormatProc.
constexpr MessageTable MakeReadHandlers() {
    MessageTable table{};
    table[FMSG_READ_STATE_SIZE] = AnswerStateSize;
    table[FMSG_READ_HEADER] = OnReadHeader;
    table[FMSG_READ_ROWS] = OnReadRows;
    table[FMSG_READ_PALETTE] = OnReadPalette;
    table[FMSG_BEGIN_READ_ROWS] = OnBeginReadRows;
    table[FMSG_END_READ_ROWS] = OnEndReadRows;
    return table;
}

constexpr MessageTable READ_HANDLERS = MakeReadHandlers();

}  // namespace

int32_t IlbmReadProc(uint32_t message, int32_t handle, void* parameter) {
    return DispatchMessage(READ_HANDLERS, message, handle, parameter);
}

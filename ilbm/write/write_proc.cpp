/*
 * Routes each write message to the function that carries it out. IlbmWriteProc hands the message
 * number to DispatchMessage with a constant table, whose entries turn the untyped parameter into
 * the type their message uses and pass the result code back unchanged.
 */
#include "frame/protocol/format_procs.h"
#include "frame/protocol/message_table.h"
#include "frame/protocol/result_codes.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"

namespace {

// The size goes out through parameter; the return value is only the result code. It must match the
// type that the page functions cast handlerState to.
int32_t AnswerStateSize(int32_t, void* parameter) {
    *static_cast<int32_t*>(parameter) = int32_t(sizeof(IlbmWriteState));
    return RESULT_OK;
}

int32_t OnPrepareWrite(int32_t, void* parameter) {
    auto* request = static_cast<PrepareWriteRequest*>(parameter);
    return PrepareWriteInfo(request->saveRequest, request->formatInfo);
}

// Here parameter is the FormatInfo itself, not a request that points to one.
int32_t OnWriteHeader(int32_t handle, void* parameter) {
    return WritePageHeader(handle, static_cast<FormatInfo*>(parameter));
}

int32_t OnWriteRows(int32_t handle, void* parameter) {
    auto* request = static_cast<RowRequest*>(parameter);
    return WriteRow(handle, request->formatInfo, request->buffers->hostRow,
                    request->buffers->encodedRow);
}

int32_t OnWritePalette(int32_t handle, void* parameter) {
    auto* request = static_cast<ColorMapRequest*>(parameter);
    return WriteColorMap(handle, request->formatInfo, request->colorTable);
}

// Takes a RowRequest as the row message does, but reads only formatInfo, so the buffers play no
// part.
int32_t OnBeginWriteRows(int32_t handle, void* parameter) {
    return BeginBody(handle, static_cast<RowRequest*>(parameter)->formatInfo);
}

int32_t OnEndWriteRows(int32_t handle, void* parameter) {
    return FinishPage(handle, static_cast<RowRequest*>(parameter)->formatInfo);
}

// Message number → handler; empty slots are answered by DefaultFormatProc.
constexpr MessageTable MakeWriteHandlers() {
    MessageTable table{};
    table[FMSG_WRITE_STATE_SIZE] = AnswerStateSize;
    table[FMSG_PREPARE_WRITE] = OnPrepareWrite;
    table[FMSG_WRITE_HEADER] = OnWriteHeader;
    table[FMSG_WRITE_ROWS] = OnWriteRows;
    table[FMSG_WRITE_PALETTE] = OnWritePalette;
    table[FMSG_BEGIN_WRITE_ROWS] = OnBeginWriteRows;
    table[FMSG_END_WRITE_ROWS] = OnEndWriteRows;
    return table;
}

// Built at compile time, so it is ready before any code runs.
constexpr MessageTable WRITE_HANDLERS = MakeWriteHandlers();

}  // namespace

int32_t IlbmWriteProc(uint32_t message, int32_t handle, void* parameter) {
    return DispatchMessage(WRITE_HANDLERS, message, handle, parameter);
}

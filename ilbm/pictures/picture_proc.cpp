// The picture read side's message procedure: the ILBM side's messages, each
// on a picture page.
#include "frame/protocol/format_procs.h"
#include "frame/protocol/message_table.h"
#include "frame/protocol/result_codes.h"
#include "ilbm/pictures/picture_state.h"

namespace {

int32_t AnswerStateSize(int32_t, void* parameter) {
    *static_cast<int32_t*>(parameter) = int32_t(sizeof(PictureReadState));
    return RESULT_OK;
}

int32_t OnReadHeader(int32_t handle, void* parameter) {
    return ReadPictureContainer(handle, static_cast<FormatInfo*>(parameter));
}

int32_t OnReadRows(int32_t handle, void* parameter) {
    auto* request = static_cast<RowRequest*>(parameter);
    return PicturesReadRow(handle, request->formatInfo, request->buffers->hostRow,
                           request->buffers->encodedRow, request->rowEnd);
}

int32_t OnReadPalette(int32_t handle, void* parameter) {
    auto* request = static_cast<PaletteRequest*>(parameter);
    return ReadPictureColors(handle, request->formatInfo, &request->palette);
}

int32_t OnBeginReadRows(int32_t handle, void* parameter) {
    auto* request = static_cast<RowRequest*>(parameter);
    return BeginPictureRows(handle, request->formatInfo, request->buffers->hostRow,
                            request->buffers->encodedRow);
}

int32_t OnEndReadRows(int32_t, void* parameter) {
    return EndPictureRows(static_cast<RowRequest*>(parameter)->formatInfo);
}

// Message number → handler; empty slots are answered by DefaultFormatProc.
constexpr MessageTable MakePictureHandlers() {
    MessageTable table{};
    table[FMSG_READ_STATE_SIZE] = AnswerStateSize;
    table[FMSG_READ_HEADER] = OnReadHeader;
    table[FMSG_READ_ROWS] = OnReadRows;
    table[FMSG_READ_PALETTE] = OnReadPalette;
    table[FMSG_BEGIN_READ_ROWS] = OnBeginReadRows;
    table[FMSG_END_READ_ROWS] = OnEndReadRows;
    return table;
}

constexpr MessageTable PICTURE_HANDLERS = MakePictureHandlers();

}  // namespace

int32_t PicturesReadProc(uint32_t message, int32_t handle, void* parameter) {
    return DispatchMessage(PICTURE_HANDLERS, message, handle, parameter);
}

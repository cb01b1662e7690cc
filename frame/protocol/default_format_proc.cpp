/*
 * Gives the fallback answers for messages that a format procedure leaves alone: optional ones
 * succeed, while those that need knowledge of the format are refused.
 */
#include "frame/protocol/format_procs.h"
#include "frame/protocol/result_codes.h"

namespace {

int32_t AnswerPaletteRequest(void* parameter) {
    auto* request = static_cast<PaletteRequest*>(parameter);
    // Above 8 bits a missing palette is a valid answer; up to 8 bits one is needed, and the
    // default has none to give.
    if (request->formatInfo->bitsPerPixel > 8) {
        request->palette = nullptr;
        return RESULT_OK;
    }
    return RESULT_NOT_THIS_FORMAT;
}

}  // namespace

int32_t DefaultFormatProc(uint32_t message, int32_t /*handle*/, void* parameter) {
    switch (message) {
        case FMSG_READ_STATE_SIZE:
        case FMSG_WRITE_STATE_SIZE:
        case FMSG_WRITE_PALETTE:
            // A state size stays as the driver preset it, which is 0 in fltInfo and fltLoad, so
            // they allocate no state.
            return RESULT_OK;
        case FMSG_READ_HEADER:
        case FMSG_PREPARE_WRITE:
        case FMSG_WRITE_HEADER:
        case FMSG_READ_ROWS:
        case FMSG_WRITE_ROWS:
            return RESULT_NOT_THIS_FORMAT;
        case FMSG_READ_PALETTE:
            return AnswerPaletteRequest(parameter);
        case FMSG_QUERY_FLAG:
            *static_cast<int32_t*>(parameter) = 1;
            return RESULT_OK;
        default:
            // Messages 11 to 18 and unknown numbers: no action; no driver uses the answer.
            return RESULT_OK;
    }
}

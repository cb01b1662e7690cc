#include "frame/result_codes.h"
#include "host/kernel.h"
#include "ilbm/read/plane_conversion.h"
#include "ilbm/read/read_row_layout.h"
#include "ilbm/read/read_state.h"
#include "ilbm/read/row_reader.h"

namespace {

// The next file row into encodedRow, as stored or decompressed.
int32_t FillEncodedRow(int32_t handle, const FormatInfo& info, const IlbmReadState& state,
                       uint8_t* encodedRow) {
    if (BmhdCompression(state) != 0) {
        return UnpackByteRun1Row(&info, handle, encodedRow, info.encodedRowBytes);
    }
    if (info.encodedRowBytes <= 0) return RESULT_OK;
    const int32_t got = KernelRead(handle, encodedRow, uint32_t(info.encodedRowBytes));
    return got == info.encodedRowBytes ? RESULT_OK : RESULT_READ_FAILED;
}

}  // namespace

int32_t ReadRow(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow,
                int32_t /*rowEnd*/) {
    const auto& state = *static_cast<const IlbmReadState*>(info->handlerState);
    const int32_t answer = FillEncodedRow(handle, *info, state, encodedRow);
    if (answer != RESULT_OK) return answer;
    if (state.ham == 0) {
        PlanesToPixels(info, hostRow, info->stride, state.planeRows);
        return RESULT_OK;
    }
    // HAM pixels go where hamPixels points, into the host row of BeginReadRows.
    PlanesToPixels(info, state.hamIndexRow, int32_t(HamRowBytes(*info)), state.planeRows);
    return ExpandHamRow(info, state.hamIndexRow, state.hamPixels);
}

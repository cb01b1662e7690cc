// The picture state's buffers: kept from the palette message and from
// BeginPictureRows, released by EndPictureRows, which the load driver sends on
// every path once a page header has been read.
#include "ilbm/pictures/picture_state.h"

void ResetPictureState(PictureReadState& state) {
    ResetReadState(&state.ilbm);
    state.layout = LAYOUT_PLANES;
    state.delivery = DELIVER_AS_ILBM;
    state.lineColorKind = LINE_COLORS_NONE;
    state.lineColors = FileSpan{0, 0};
    state.cmyk = FileSpan{0, 0};
    state.body = FileSpan{0, 0};
    state.rgbBits = 0;
    state.ilbmColorKind = COLOR_KIND_PLANES;
    state.colors = nullptr;
    state.lineData = nullptr;
    state.planeData = nullptr;
    state.indexRow = nullptr;
    state.runPixels = 0;
    state.runColor = 0;
    state.pchgLine = 0;
    state.pchgPosition = 0;
    state.deepPixelBytes = 0;
    for (int32_t& at : state.deepElementAt) at = DEEP_NO_ELEMENT;
    for (int16_t& delta : state.tvdcDeltas) delta = 0;
    state.tvdcBytesLeft = 0;
}

void ReleasePictureState(PictureReadState& state) {
    ReleaseReadState(state.ilbm);
    delete[] state.colors;
    delete[] state.lineData;
    delete[] state.planeData;
    delete[] state.indexRow;
    state.colors = nullptr;
    state.lineData = nullptr;
    state.planeData = nullptr;
    state.indexRow = nullptr;
}

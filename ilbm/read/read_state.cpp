// The read state owns every buffer of a page being read: the colour map hands
// it the HAM base colours and BeginReadRows the row tables, and this file is
// where they are released, by ReleaseReadState. FMSG_END_READ_ROWS calls it,
// and the load driver sends that message on every path that ends a read once
// a page header has been read.
#include "ilbm/read/read_state.h"

// The read state is not cleared by the driver: empty everything a later
// message could mistake for its own.
void ResetReadState(IlbmReadState* state) {
    state->bmhd = {};
    state->cmapOffset = 0;
    state->bodyOffset = 0;
    state->cmapSize = 0;
    state->ham = 0;
    state->halfbrite = 0;
    state->planeRows = nullptr;
    state->hamPixels = nullptr;
    state->hamIndexRow = nullptr;
    state->hamPalette = nullptr;
    state->hamPaletteEntries = 0;
    state->amigaDisplay = 0;
}

void KeepHamPalette(IlbmReadState& state, std::unique_ptr<uint8_t[]> entries, uint32_t count) {
    state.hamPalette = entries.release();
    state.hamPaletteEntries = count;
}

void KeepRowTables(IlbmReadState& state, std::unique_ptr<uint8_t*[]> planeRows,
                   std::unique_ptr<uint8_t*[]> hamPixels, std::unique_ptr<uint8_t[]> hamIndexRow) {
    state.planeRows = planeRows.release();
    state.hamPixels = hamPixels.release();
    state.hamIndexRow = hamIndexRow.release();
}

void ReleaseReadState(IlbmReadState& state) {
    delete[] state.planeRows;
    delete[] state.hamIndexRow;
    delete[] state.hamPixels;
    delete[] state.hamPalette;
    state.planeRows = nullptr;
    state.hamPixels = nullptr;
    state.hamIndexRow = nullptr;
    state.hamPalette = nullptr;
    state.hamPaletteEntries = 0;
}

#include <memory>
#include <new>

#include "frame/result_codes.h"
#include "ilbm/read/read_row_layout.h"
#include "ilbm/read/read_state.h"
#include "ilbm/read/row_reader.h"

namespace {

using PointerTable = std::unique_ptr<uint8_t*[]>;
using ByteArray = std::unique_ptr<uint8_t[]>;

PointerTable AllocatePointers(size_t count) {
    return PointerTable(new (std::nothrow) uint8_t*[count]());
}

void EmptyTables(IlbmReadState& state) {
    state.planeRows = nullptr;
    state.hamPixels = nullptr;
    state.hamIndexRow = nullptr;
}

}  // namespace

int32_t BeginReadRows(int32_t /*handle*/, FormatInfo* info, uint8_t* hostRow,
                      uint8_t* encodedRow) {
    auto& state = *static_cast<IlbmReadState*>(info->handlerState);
    EmptyTables(state);
    PointerTable hamPixels;
    ByteArray hamIndexRow;
    if (state.ham != 0) {
        const size_t hamRowBytes = HamRowBytes(*info);
        hamPixels = AllocatePointers(hamRowBytes);
        if (!hamPixels) return RESULT_NO_MEMORY;
        hamIndexRow.reset(new (std::nothrow) uint8_t[hamRowBytes]());
        if (!hamIndexRow) return RESULT_NO_MEMORY;
        for (int32_t x = 0; x < info->width; ++x) hamPixels[x] = hostRow + 3 * size_t(x);
    }
    const int32_t planes = BmhdPlanes(state);
    PointerTable planeRows = AllocatePointers(size_t(planes));
    if (!planeRows) return RESULT_NO_MEMORY;
    for (int32_t k = 0; k < planes; ++k) {
        planeRows[k] = encodedRow + size_t(k) * size_t(info->planeRowBytes);
    }
    state.planeRows = planeRows.release();
    state.hamPixels = hamPixels.release();
    state.hamIndexRow = hamIndexRow.release();
    return RESULT_OK;
}

// Releases the row tables and the base colours that the colour map kept.
int32_t EndReadRows(int32_t /*handle*/, FormatInfo* info, uint8_t* /*hostRow*/,
                    uint8_t* /*encodedRow*/) {
    auto& state = *static_cast<IlbmReadState*>(info->handlerState);
    delete[] state.planeRows;
    delete[] state.hamIndexRow;
    delete[] state.hamPixels;
    delete[] state.hamPalette;
    EmptyTables(state);
    state.hamPalette = nullptr;
    state.hamPaletteEntries = 0;
    return RESULT_OK;
}

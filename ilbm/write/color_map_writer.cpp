#include "frame/result_codes.h"
#include "ilbm/common/chunk.h"
#include "ilbm/write/page_header_writer.h"
#include "ilbm/write/write_io.h"

namespace {

// One table entry is blue, green, red, unused; the file wants red, green, blue.
bool WriteColorEntry(int32_t handle, const uint8_t* entry) {
    return WriteBytes(handle, entry + 2, 1) && WriteBytes(handle, entry + 1, 1) &&
           WriteBytes(handle, entry + 0, 1);
}

}  // namespace

int32_t WriteColorMap(int32_t handle, FormatInfo* info, const HostColorTable* colorTable) {
    if (info->bitsPerPixel > 8) return RESULT_OK;  // true-colour pages carry no colour map
    const uint32_t count = 1u << info->bitsPerPixel;
    const bool padded = (3 * count) % 2 != 0;
    if (!WriteChunkHeader(handle, ID_CMAP, 3 * count + (padded ? 1 : 0))) {
        return RESULT_PAGE_NOT_WRITTEN;
    }
    const uint8_t* entries = HostColorTableEntries(colorTable);
    for (uint32_t index = 0; index < count; ++index) {
        if (!WriteColorEntry(handle, entries + HOST_COLOR_ENTRY_BYTES * index)) {
            return RESULT_PAGE_NOT_WRITTEN;
        }
    }
    const uint8_t pad = 0;
    if (padded && !WriteBytes(handle, &pad, 1)) return RESULT_PAGE_NOT_WRITTEN;
    return RESULT_OK;
}

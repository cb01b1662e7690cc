// The containers of pictures: a FORM of any picture type, a CAT of them, or a
// LIST of them whose PROPs give the BMHD and CMAP of the FORMs of their type.
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/pictures/picture_ids.h"
#include "ilbm/pictures/picture_state.h"

namespace {

bool IsPicturePage(uint32_t type) { return IsPictureForm(type); }

const PageKinds PICTURE_PAGES{IsPicturePage, ReadPicturePage, ReadPictureProperties};

int32_t ReadPropChunk(int32_t handle, PageDefaults& prop, const ChunkHeader& chunk,
                      int64_t dataStart) {
    if (chunk.id == ID_BMHD) {
        uint8_t fields[BMHD_BYTES];
        if (chunk.size < uint32_t(BMHD_BYTES) ||
            KernelRead(handle, fields, BMHD_BYTES) != BMHD_BYTES) {
            return RESULT_NOT_THIS_FORMAT;
        }
        prop.bmhd = DecodeBitmapHeader(fields);
        prop.hasBmhd = 1;
    } else if (chunk.id == ID_CMAP || chunk.id == ID_CMAP_LOWER) {
        // dataStart is a reached position (MoveForwardTo), so it fits 32 bits.
        prop.cmapOffset = int32_t(dataStart);
        prop.cmapSize = chunk.size;
    }
    return RESULT_OK;
}

}  // namespace

int32_t ReadPictureProperties(int32_t handle, FormatInfo* info, int64_t dataStart,
                              const CatMember& prop) {
    PictureReadState& state = PictureState(*info);
    // The type field is counted in the size: the chunks end this far on.
    const int64_t end = dataStart + int64_t(prop.evenSize) - 4;
    PageDefaults defaults{0, BitmapHeader{}, 0, 0};
    int64_t position = dataStart;
    // Each chunk moves on by its header at least, and the walk ends with the PROP.
    while (position + CHUNK_HEADER_BYTES <= end) {
        ChunkHeader chunk{};
        if (ReadChunkHeader(handle, &chunk) != CHUNK_HEADER_BYTES) return RESULT_NOT_THIS_FORMAT;
        const int64_t chunkData = position + CHUNK_HEADER_BYTES;
        if (chunkData + int64_t(chunk.evenSize) > end) return RESULT_NOT_THIS_FORMAT;
        const int32_t read = ReadPropChunk(handle, defaults, chunk, chunkData);
        if (read != RESULT_OK) return read;
        const int32_t moved = MoveForwardTo(handle, chunkData + int64_t(chunk.evenSize), &position);
        if (moved != RESULT_OK) return moved;
    }
    state.propType = prop.type;
    state.prop = defaults;
    return RESULT_OK;
}

int32_t ReadPictureContainer(int32_t handle, FormatInfo* info) {
    PictureReadState& state = PictureState(*info);
    state.propType = 0;
    state.prop = PageDefaults{0, BitmapHeader{}, 0, 0};
    return ReadContainerHeaderOf(handle, info, PICTURE_PAGES);
}

#include <algorithm>
#include <cstring>

#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "ilbm/structure/iff_chunks.h"
#include "ilbm/structure/refusals.h"

namespace {

// Reads the file's first 12 bytes and checks that the container fills the file.
int32_t ReadOuterContainer(int32_t handle, ContainerHeader* container) {
    const bool atStart = KernelSeek(handle, 0, KERNEL_SEEK_START) == 0;
    uint8_t bytes[CONTAINER_HEADER_BYTES];
    if (KernelRead(handle, bytes, CONTAINER_HEADER_BYTES) != CONTAINER_HEADER_BYTES) {
        return RESULT_READ_FAILED;
    }
    // Bytes read from anywhere but the start are not the container header.
    if (!atStart) return RESULT_CANNOT_POSITION;
    *container = DecodeContainerHeader(bytes);
    const int64_t length = KernelSeek(handle, 0, KERNEL_SEEK_END);
    if (length < 0 || !ContainerFillsFile(*container, uint64_t(length))) {
        return RefusalResult(Refusal::sizeDisagrees);
    }
    if (KernelSeek(handle, CONTAINER_HEADER_BYTES, KERNEL_SEEK_START) < 0) {
        return RESULT_CANNOT_POSITION;
    }
    return RESULT_OK;
}

int32_t ReadSinglePage(int32_t handle, FormatInfo* info, const PageKinds& kinds,
                       uint32_t type) {
    info->pageCount = 1;
    info->pageNumber = 1;
    info->format = FORMAT_ILBM;
    return kinds.readPage(handle, info, CONTAINER_HEADER_BYTES, type);
}

struct LastPage {
    int64_t start;
    uint32_t type;
};

// Counts the page members of a CAT, reading the requested page on the way.
// The count stops at the end of the file or where the members end.
// In a LIST, a PROP gives the pages after it their defaults.
int32_t CountCatPages(int32_t handle, FormatInfo* info, int64_t membersEnd,
                      const PageKinds& kinds, bool list, LastPage* last) {
    uint32_t count = 0;
    int64_t memberStart = CONTAINER_HEADER_BYTES;
    for (;;) {
        CatMember member{};
        const int32_t kind = ReadCatMember(handle, &member);
        if (kind < 0) return kind;
        if (kind == MEMBER_END) break;
        const int64_t dataStart = memberStart + CONTAINER_HEADER_BYTES;
        if (list && member.id == ID_PROP) {
            const int32_t read = kinds.readProperties(handle, info, dataStart, member);
            if (read != RESULT_OK) return read;
        }
        if (kind != MEMBER_NOT_FORM && kinds.isPage(member.type)) {
            ++count;
            *last = LastPage{dataStart, member.type};
            if (count == info->pageNumber) {
                const int32_t result = kinds.readPage(handle, info, dataStart, member.type);
                if (result != RESULT_OK) return result;
            }
        }
        // The type field is counted in the size, so the next member starts past
        // this one's header.
        const int64_t next = dataStart + int64_t(member.evenSize) - 4;
        const int32_t moved = MoveForwardTo(handle, next, &memberStart);
        if (moved != RESULT_OK) return moved;
        if (memberStart == membersEnd) break;
    }
    info->pageCount = int32_t(count);
    return RESULT_OK;
}

int32_t ReadCatPages(int32_t handle, FormatInfo* info, int64_t membersEnd,
                     const PageKinds& kinds, bool list) {
    info->format = FORMAT_ILBM_CAT;
    if (info->pageNumber == 0) info->pageNumber = 1;
    info->pageCount = 0;
    LastPage last{0, 0};
    const int32_t result = CountCatPages(handle, info, membersEnd, kinds, list, &last);
    if (result != RESULT_OK) return result;
    if (info->pageCount == 0) return RESULT_NO_ILBM_PAGE;
    const uint32_t count = uint32_t(info->pageCount);
    if (info->pageNumber <= count) return RESULT_OK;
    if (KernelSeek(handle, int32_t(last.start), KERNEL_SEEK_START) != last.start) {
        return RESULT_CANNOT_POSITION;
    }
    info->pageNumber = count;
    return kinds.readPage(handle, info, last.start, last.type);
}

int32_t ReadIlbmPage(int32_t handle, FormatInfo* info, int64_t start, uint32_t /*type*/) {
    return ReadPageHeaderAt(handle, info, start);
}

}  // namespace

const PageKinds ILBM_PAGES{IsIlbmForm, ReadIlbmPage, nullptr};

int32_t ReadContainerHeaderOf(int32_t handle, FormatInfo* info, const PageKinds& kinds) {
    ContainerHeader container{};
    const int32_t result = ReadOuterContainer(handle, &container);
    if (result != RESULT_OK) return result;
    // A FORM of a type these pages take is a page, whatever its type.
    const bool pageForm = container.id == ID_FORM && kinds.isPage(container.type);
    // A LIST is read as a CAT whose PROPs count, where these pages take PROPs.
    const bool list = container.id == ID_LIST && kinds.readProperties != nullptr;
    const Refusal refusal = ContainerRefusal(container);
    if (refusal != Refusal::none && !pageForm && !list) return RefusalResult(refusal);
    if (container.id == ID_FORM) return ReadSinglePage(handle, info, kinds, container.type);
    // The container fills the file (ReadOuterContainer).
    return ReadCatPages(handle, info,
                        CatMembersEnd(int64_t(container.evenSize) + CHUNK_HEADER_BYTES), kinds,
                        list);
}

int32_t ReadContainerHeader(int32_t handle, FormatInfo* info) {
    return ReadContainerHeaderOf(handle, info, ILBM_PAGES);
}

int32_t RefusalResult(Refusal refusal) {
    switch (refusal) {
        case Refusal::none:
            return RESULT_OK;
        case Refusal::tooLarge:
            return RESULT_TOO_LARGE;
        case Refusal::listContainer:
        case Refusal::unreadDepth:
        case Refusal::deepColorMap:
            return RESULT_UNSUPPORTED_VARIANT;
        default:
            return RESULT_NOT_THIS_FORMAT;
    }
}

int32_t ReadNextChunkHeader(int32_t handle, int64_t* remaining) {
    CatMember member{};
    const int32_t kind = ReadCatMember(handle, &member);
    // The type field is counted in the size: the member ends this far past it.
    if (kind != MEMBER_END && kind >= 0) *remaining = int64_t(member.evenSize) - 4;
    return kind;
}

int32_t ReadChunkHeader(int32_t handle, ChunkHeader* header) {
    uint8_t bytes[CHUNK_HEADER_BYTES];
    const int32_t got = KernelRead(handle, bytes, CHUNK_HEADER_BYTES);
    if (got != CHUNK_HEADER_BYTES) return got;
    *header = DecodeChunkHeader(bytes);
    return got;
}

int32_t MoveForwardTo(int32_t handle, int64_t next, int64_t* position) {
    if (next > MAX_FILE_POSITION) return RESULT_NOT_THIS_FORMAT;
    // A seek that does not land where asked would make the scan read the wrong
    // bytes as headers: the file cannot be positioned.
    if (KernelSeek(handle, int32_t(next), KERNEL_SEEK_START) != next) {
        return RESULT_CANNOT_POSITION;
    }
    *position = next;
    return RESULT_OK;
}

namespace {

// Finds the BMHD from position on, reads its fields and leaves position at the
// chunk after it.
int32_t FindBmhd(int32_t handle, IlbmReadState* state, int64_t* position) {
    for (;;) {
        ChunkHeader header{};
        if (ReadChunkHeader(handle, &header) != CHUNK_HEADER_BYTES) return RESULT_READ_FAILED;
        const int64_t dataStart = *position + CHUNK_HEADER_BYTES;
        uint64_t skip = header.evenSize;
        if (header.id == ID_BMHD) {
            uint8_t fields[BMHD_BYTES];
            if (KernelRead(handle, fields, BMHD_BYTES) != BMHD_BYTES) return RESULT_READ_FAILED;
            state->bmhd = DecodeBitmapHeader(fields);
            skip = std::max<uint64_t>(BMHD_BYTES, header.evenSize);
        }
        const int32_t moved = MoveForwardTo(handle, dataStart + int64_t(skip), position);
        if (moved != RESULT_OK) return moved;
        if (header.id == ID_BMHD) return RESULT_OK;
    }
}

// The page's own BMHD if one comes before its body chunk, else the given one;
// position is then where ScanPageChunks goes on: after the page's BMHD, or at
// the page's start.
int32_t FindBmhdOrGiven(int32_t handle, IlbmReadState* state, int64_t* position, uint32_t bodyId,
                        const BitmapHeader& given) {
    const int64_t start = *position;
    for (;;) {
        ChunkHeader header{};
        if (ReadChunkHeader(handle, &header) != CHUNK_HEADER_BYTES) break;
        if (header.id == ID_BMHD) {
            const int32_t back = MoveForwardTo(handle, *position, position);
            return back == RESULT_OK ? FindBmhd(handle, state, position) : back;
        }
        if (header.id == bodyId || (bodyId == ID_BODY && header.id == ID_BODY_LOWER)) break;
        const int64_t next = *position + CHUNK_HEADER_BYTES + int64_t(header.evenSize);
        const int32_t moved = MoveForwardTo(handle, next, position);
        if (moved != RESULT_OK) return moved;
    }
    state->bmhd = given;
    return MoveForwardTo(handle, start, position);
}

// Reads a CAMG word; bytes missing from the file count as 0.
uint32_t ReadDisplayModes(int32_t handle) {
    uint8_t bytes[CAMG_BYTES] = {};
    KernelRead(handle, bytes, CAMG_BYTES);
    return DecodeDisplayModes(bytes, CAMG_BYTES);
}

// Scans the chunks after the BMHD up to and including the body chunk (bodyId:
// BODY, or BODY in either case); displayModes receives the last CAMG word.
int32_t ScanPageChunks(int32_t handle, IlbmReadState* state, int64_t position, uint32_t bodyId,
                       uint32_t* displayModes) {
    for (;;) {
        ChunkHeader header{};
        if (ReadChunkHeader(handle, &header) != CHUNK_HEADER_BYTES) {
            return RESULT_NOT_THIS_FORMAT;
        }
        const int64_t dataStart = position + CHUNK_HEADER_BYTES;
        uint64_t skip = header.evenSize;
        const bool body =
            header.id == bodyId || (bodyId == ID_BODY && header.id == ID_BODY_LOWER);
        if (header.id == ID_CAMG || header.id == ID_CAMG_LOWER) {
            *displayModes = ReadDisplayModes(handle);
            skip = std::max<uint64_t>(CAMG_BYTES, header.evenSize);
        }
        const int32_t moved = MoveForwardTo(handle, dataStart + int64_t(skip), &position);
        if (moved != RESULT_OK) return moved;
        // The chunk ends at a reachable position, so its offsets fit 32 bits.
        if (header.id == ID_CMAP || header.id == ID_CMAP_LOWER) {
            state->cmapOffset = int32_t(dataStart);
            state->cmapSize = header.size;
        }
        if (body) {
            state->bodyOffset = int32_t(dataStart);
            return RESULT_OK;
        }
    }
}

}  // namespace

int32_t ReadPageHeaderAt(int32_t handle, FormatInfo* info, int64_t start) {
    return ReadPageHeaderWith(handle, info, start, ID_BODY);
}

int32_t ReadPageHeaderWith(int32_t handle, FormatInfo* info, int64_t start, uint32_t bodyId) {
    return ReadPageHeaderFrom(handle, info, start, bodyId, nullptr);
}

int32_t ReadPageHeaderFrom(int32_t handle, FormatInfo* info, int64_t start, uint32_t bodyId,
                           const PageDefaults* defaults) {
    auto* state = static_cast<IlbmReadState*>(info->handlerState);
    ResetReadState(state);
    int64_t position = start;
    int32_t result = defaults != nullptr && defaults->hasBmhd != 0
                         ? FindBmhdOrGiven(handle, state, &position, bodyId, defaults->bmhd)
                         : FindBmhd(handle, state, &position);
    if (result != RESULT_OK) return result;
    const Refusal size = SizeRefusal(state->bmhd);
    if (size != Refusal::none) return RefusalResult(size);
    uint32_t displayModes = 0;
    result = ScanPageChunks(handle, state, position, bodyId, &displayModes);
    if (result != RESULT_OK) return result;
    if (defaults != nullptr && state->cmapOffset == 0) {
        state->cmapOffset = defaults->cmapOffset;
        state->cmapSize = defaults->cmapSize;
    }
    const PageDisplay display = DisplayOf(displayModes, BmhdPlanes(*state));
    state->ham = display.ham ? 1 : 0;
    state->halfbrite = display.halfbrite ? 1 : 0;
    result = ValidatePage(*state);
    if (result != RESULT_OK) return result;
    FillPageFields(*state, info);
    return RESULT_OK;
}

int32_t ReadPageHeader(int32_t handle, FormatInfo* info) {
    const int32_t start = KernelSeek(handle, 0, KERNEL_SEEK_CURRENT);
    if (start < 0) return RESULT_CANNOT_POSITION;
    return ReadPageHeaderAt(handle, info, start);
}

namespace {

constexpr int32_t TRUE_COLOR_PLANES = 24;
constexpr int32_t HAM_BITS_PER_PIXEL = 24;

int32_t PageColorKind(int32_t planes, bool hasColorMap) {
    if (!hasColorMap && planes <= MAX_PALETTE_PLANES) return COLOR_KIND_DEFAULT_PALETTE;
    if (planes == TRUE_COLOR_PLANES) return COLOR_KIND_TRUE_COLOR;
    return COLOR_KIND_PLANES;
}

}  // namespace

int32_t ValidatePage(const IlbmReadState& state) {
    return RefusalResult(DepthRefusal(state.bmhd, state.cmapOffset != 0, state.ham != 0));
}

void FillPageFields(const IlbmReadState& state, FormatInfo* info) {
    const int32_t width = BmhdWidth(state);
    const int32_t height = BmhdHeight(state);
    const int32_t planes = BmhdPlanes(state);
    const bool ham = state.ham != 0;
    info->colorKind = PageColorKind(planes, state.cmapOffset != 0);
    info->width = width;
    info->height = height;
    info->bitsPerPixel = ham ? HAM_BITS_PER_PIXEL : planes;
    info->colorOrder = KERNEL_COLOR_ORDER_BGR;
    info->rowsPerStrip = 1;
    // An unsigned 32-bit product: drivers that need the exact size recompute it.
    info->imageSize = uint32_t(HostStride(info->bitsPerPixel, width)) * uint32_t(height);
    const int index = CompressionNameIndex(uint8_t(BmhdCompression(state)), ham, planes);
    std::memcpy(info->compressionName, CompressionNames[index], COMPRESSION_NAME_BYTES);
    info->planeRowBytes = int32_t(PlaneRowBytes(width));
    const int32_t rowPlanes = BmhdMasking(state) == MASKING_HAS_MASK ? planes + 1 : planes;
    info->encodedRowBytes = rowPlanes * info->planeRowBytes;
    info->bodyOffset = state.bodyOffset;
}

const char CompressionNames[COMPRESSION_NAME_COUNT][COMPRESSION_NAME_BYTES] = {
    "Run Length", "Run Length + HAM6 ", "Run Length + HAM8 ", "No Compression", "HAM6 ", "HAM8 ",
};

namespace {

constexpr int NAME_BASE_COMPRESSED = 0;
constexpr int NAME_BASE_STORED = 3;

}  // namespace

int CompressionNameIndex(uint8_t compression, bool ham, int32_t planes) {
    const int base = compression == 0 ? NAME_BASE_STORED : NAME_BASE_COMPRESSED;
    int variant = 0;
    if (ham && planes == 6) variant = 1;
    if (ham && planes == 8) variant = 2;
    return base + variant;
}

#include "frame/save_target.h"

#include <cstring>

#include "frame/file_pieces.h"
#include "frame/page_maintenance.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/structure/cat_members.h"

namespace {

constexpr int32_t OPEN_CREATE = KERNEL_OPEN_BINARY | KERNEL_OPEN_TRUNCATE | KERNEL_OPEN_CREATE |
                                KERNEL_OPEN_READ_WRITE;
constexpr int32_t OPEN_UPDATE = KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE;

int32_t CreateFile(const char* fileName, SaveTarget& target) {
    target.handle = KernelOpen(fileName, OPEN_CREATE, KERNEL_PERMISSION_WRITE);
    return target.handle < 0 ? RESULT_CANNOT_CREATE : RESULT_OK;
}

// An existing multi-page target must hold a whole container header.
int32_t CheckContainerHeader(SaveTarget& target) {
    uint8_t header[CAT_HEADER_BYTES];
    if (KernelRead(target.handle, header, CAT_HEADER_BYTES) != CAT_HEADER_BYTES ||
        std::memcmp(header, "CAT ", 4) != 0) {
        return RESULT_NOT_THIS_FORMAT;
    }
    std::memcpy(target.oldCatSize, header + CAT_SIZE_OFFSET, sizeof target.oldCatSize);
    return RESULT_OK;
}

int32_t OpenMultiPage(const char* fileName, SaveTarget& target) {
    target.multiPage = true;
    target.handle = KernelOpen(fileName, OPEN_UPDATE, KERNEL_PERMISSION_WRITE);
    if (target.handle >= 0) return CheckContainerHeader(target);
    // Creating truncates: an existing file that merely cannot be opened for
    // update (no write permission, say) must keep its pages.
    const int32_t existing = KernelOpen(fileName, KERNEL_OPEN_BINARY, KERNEL_PERMISSION_READ);
    if (existing >= 0) {
        KernelClose(existing);
        return RESULT_CANNOT_CREATE;
    }
    const int32_t created = CreateFile(fileName, target);
    return created == RESULT_OK ? WriteCatHeader(target.handle) : created;
}

bool WantsPlacement(const SaveRequest& request) {
    return (request.flags & SAVE_FLAG_NO_PLACEMENT) == 0 &&
           (request.pageFlags & (SAVE_PAGE_REPLACE | SAVE_PAGE_INSERT)) != 0 &&
           request.format != FORMAT_ILBM;
}


}  // namespace

int32_t OpenSaveTarget(const SaveRequest& request, SaveTarget& target) {
    switch (request.format) {
        case FORMAT_ILBM:
            return CreateFile(request.fileName, target);
        case FORMAT_ILBM_CAT:
            return OpenMultiPage(request.fileName, target);
        default:
            return RESULT_UNSUPPORTED_VARIANT;
    }
}

int32_t StartNewPage(SaveTarget& target) {
    target.oldEnd = KernelSeek(target.handle, 0, KERNEL_SEEK_END);
    if (target.oldEnd < 0) return RESULT_PAGE_NOT_WRITTEN;
    target.pageStart = target.oldEnd;
    if (target.pageStart % 2 != 0) {
        // Members start at even offsets: an odd file gets a pad byte before the page.
        const uint8_t pad = 0;
        if (KernelWrite(target.handle, &pad, 1) != 1) return RESULT_PAGE_NOT_WRITTEN;
        ++target.pageStart;
    }
    return RESULT_OK;
}

int32_t CompleteSaveTarget(const SaveRequest& request, SaveTarget& target) {
    if (!target.multiPage) return RESULT_OK;
    // Without placement flags PlacePage only checks that the walk finds the new page
    // at the end: an append the reader could not follow fails and is cut back.
    const bool placing = WantsPlacement(request);
    const int32_t placed =
        PlacePage(target.handle, request.pageNumber, placing ? request.pageFlags : 0u,
                  target.pageStart, &target.pagesMoved);
    if (placed != RESULT_OK && !target.pagesMoved) return placed;
    target.catSizeTouched = true;
    // Moved pages cannot be cut back; only the size field can be stale, so it is
    // written until it holds.
    int32_t patched = PatchCatSize(target.handle);
    for (int attempt = 1; patched != RESULT_OK && target.pagesMoved &&
                          attempt < COMPLETION_ATTEMPTS;
         ++attempt) {
        patched = PatchCatSize(target.handle);
    }
    return placed != RESULT_OK ? placed : patched;
}

void RestoreSaveTarget(const SaveTarget& target) {
    if (target.handle < 0 || target.oldEnd < 0 || target.pagesMoved) return;
    CutFile(target.handle, target.oldEnd, COMPLETION_ATTEMPTS);
    if (target.catSizeTouched) {
        WritePiece(target.handle, CAT_SIZE_OFFSET, target.oldCatSize,
                   int32_t(sizeof target.oldCatSize), COMPLETION_ATTEMPTS);
    }
}

void CloseSaveTarget(SaveTarget& target) {
    if (target.handle >= 0) KernelClose(target.handle);
    target.handle = -1;
}

#include "frame/file_pieces.h"
#include "frame/filter_api.h"
#include "frame/page_maintenance.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/structure/iff_chunks.h"

namespace {

constexpr int32_t OPEN_FOR_EDITING = KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE;

bool BeginsWithCat(int32_t handle) {
    uint8_t header[CONTAINER_HEADER_BYTES];
    if (!ReadPiece(handle, 0, header, CONTAINER_HEADER_BYTES, 1)) return false;
    return DecodeContainerHeader(header).id == ID_CAT;
}

// Once the page is gone the container's size must follow.
int32_t FinishRemoval(int32_t handle) {
    for (int attempt = 0; attempt < COMPLETION_ATTEMPTS; ++attempt) {
        if (PatchCatSize(handle) == RESULT_OK) return RESULT_OK;
    }
    return RESULT_CANNOT_CREATE;
}

int32_t DeletePage(int32_t handle, int32_t pageNumber) {
    if (!BeginsWithCat(handle)) return RESULT_NOT_THIS_FORMAT;
    int32_t start = 0;
    int32_t last = 0;
    const int32_t pageCount = LocatePage(handle, -1, &start, &last);
    if (pageNumber == 0 || pageCount < pageNumber || pageCount < 0) return RESULT_NO_SUCH_PAGE;
    if (pageCount == 0) return RESULT_NO_PAGE;
    if (pageCount == 1) return RESULT_ONLY_PAGE;
    // A negative number, like the number of the last page, takes the last page counted.
    if (pageNumber > 0 && pageNumber != pageCount) {
        const int32_t found = LocatePage(handle, pageNumber, &start, &last);
        if (found < 1) return found;
    }
    const int32_t moved = MoveFileBlock(handle, last + 1, start);
    if (moved != RESULT_OK) return moved;
    return FinishRemoval(handle);
}

}  // namespace

FLT_EXPORT int32_t fltDeletePage(DeleteRequest* request) {
    if (request == nullptr || request->fileName == nullptr) return RESULT_CANNOT_CREATE;
    const int32_t handle = KernelOpen(request->fileName, OPEN_FOR_EDITING, KERNEL_PERMISSION_WRITE);
    if (handle < 0) return RESULT_CANNOT_CREATE;
    const int32_t result = DeletePage(handle, request->pageNumber);
    KernelClose(handle);
    return result;
}

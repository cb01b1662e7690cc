/*
 * Describes one page of a file that the host has already opened, without asking for its rows.
 * fltInfo rewinds the file, asks the reading procedure how much state it needs and lends it that
 * memory; DescribeOpenPage then sends init, header and done in that order. The answers gather in
 * one FormatInfo and reach the host's record only when the header was read and the image size
 * fits.
 */
#include <cstring>
#include <memory>
#include <new>

#include "frame/filter_api.h"
#include "frame/protocol/format_info.h"
#include "frame/protocol/format_procs.h"
#include "frame/protocol/new_array.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"

namespace {

// The decoded page's size, or -1 when it does not fit the host's 32-bit field.
int64_t DecodedImageSize(const FormatInfo& info) {
    // Computed in 64 bits so that the product can be checked before it is narrowed: 320 × 200 at 8
    // bits gives a stride of 320 and a size of 64000.
    const int64_t size = HostStride(info.bitsPerPixel, info.width) * int64_t(info.height);
    return size > int64_t(UINT32_MAX) ? -1 : size;
}

void FillFileInfo(const FormatInfo& info, HostFileInfo* fileInfo) {
    fileInfo->format = info.format;
    fileInfo->width = info.width;
    fileInfo->height = info.height;
    fileInfo->bitsPerPixel = info.bitsPerPixel;
    fileInfo->imageSize = info.imageSize;
    // An empty name leaves the host's field as it was; a name too long for the field is cut off by
    // the terminator below.
    if (info.compressionName[0] != '\0') {
        std::memcpy(fileInfo->compressionName, info.compressionName,
                    sizeof fileInfo->compressionName);
        fileInfo->compressionName[sizeof fileInfo->compressionName - 1] = '\0';
    }
    fileInfo->colorOrder = info.colorOrder;
    fileInfo->colorKind = info.colorKind;
    fileInfo->pageNumber = info.pageNumber;
    fileInfo->pageCount = info.pageCount;
}

// Reads the requested page's header and, when it succeeds, describes the page.
int32_t DescribeOpenPage(int32_t handle, uint32_t requestedPage, FormatInfo* info,
                     HostFileInfo* fileInfo) {
    READ_FORMAT_PROCS.messages(FMSG_READ_INIT, 0, info);
    info->pageNumber = requestedPage > 1 ? requestedPage : 1;
    // Stays the answer when the header handler sets no count of its own.
    info->pageCount = 1;
    int32_t result = READ_FORMAT_PROCS.messages(FMSG_READ_HEADER, handle, info);
    if (result == RESULT_OK) {
        const int64_t imageSize = DecodedImageSize(*info);
        if (imageSize < 0) {
            result = RESULT_TOO_LARGE;
        } else {
            info->imageSize = uint32_t(imageSize);
            FillFileInfo(*info, fileInfo);
        }
    }
    // Sent after a failed header too, while the state that fltInfo owns is still allocated.
    READ_FORMAT_PROCS.messages(FMSG_READ_DONE, handle, info);
    return result;
}

}  // namespace

FLT_EXPORT int32_t fltInfo(InfoRequest* request) {
    const int32_t handle = request->handle;
    FormatInfo info{};
    KernelSeek(handle, 0, KERNEL_SEEK_START);
    const int32_t sized =
        READ_FORMAT_PROCS.messages(FMSG_READ_STATE_SIZE, 0, &info.handlerStateSize);
    if (sized != RESULT_OK) return sized;
    std::unique_ptr<unsigned char[]> state;
    if (info.handlerStateSize != 0) {
        // Not filled, so the bytes are indeterminate until the handler writes them. A negative
        // size gets null from NewArray and ends as RESULT_NO_MEMORY.
        state = NewArray<unsigned char>(info.handlerStateSize, ArrayFill::none);
        if (state == nullptr) return RESULT_NO_MEMORY;
        info.handlerState = state.get();
    }
    return DescribeOpenPage(handle, request->pageNumber, &info, request->fileInfo);
}

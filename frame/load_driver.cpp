/*
 * Loads one page and hands it to the host strip by strip through the row callback. fltLoad lends
 * the handler its state and opens and closes the file; LoadPage reads the header and fetches the
 * palette; ReadPageRows sets up the buffers and delivers the rows. One FormatInfo runs through all
 * the steps. The messages keep a fixed order: state size, init, header, palette, begin, end, done,
 * with the rows read between begin and end. A failure skips ahead to whichever closing messages
 * are due.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "frame/filter_api.h"
#include "frame/protocol/format_info.h"
#include "frame/protocol/format_procs.h"
#include "frame/protocol/new_array.h"
#include "frame/protocol/result_codes.h"
#include "frame/strip_layout.h"
#include "host/kernel.h"

namespace {

using ByteArray = std::unique_ptr<uint8_t[]>;

// The palette belongs to the host as soon as the handler made it, whatever it answered.
int32_t InstallPalette(int32_t handle, HostBitmap& bitmap, FormatInfo& info) {
    PaletteRequest request{&info, nullptr};
    const int32_t answer = READ_FORMAT_PROCS.messages(FMSG_READ_PALETTE, handle, &request);
    bitmap.palette = request.palette;
    return answer == RESULT_OK ? RESULT_OK : RESULT_NOT_THIS_FORMAT;
}

// With height 100 and 40 rows per strip, the strips start at 0, 40 and 80: the first gets
// ROW_FLAG_FIRST, the last ROW_FLAG_LAST because 80 + 40 reaches past 100. A page that fits in one
// strip gets both.
uint32_t StripFlags(const FormatInfo& info, int64_t firstRow) {
    uint32_t flags = ROW_FLAGS_ALWAYS;
    if (firstRow == 0) flags |= ROW_FLAG_FIRST;
    if (firstRow + info.rowsPerStrip >= info.height) flags |= ROW_FLAG_LAST;
    return flags;
}

int32_t DeliverRows(int32_t handle, const LoadRequest& load, FormatInfo& info,
                    RowRequest& request) {
    RowBuffers& buffers = *request.buffers;
    for (int64_t row = 0; row < info.height; row += info.rowsPerStrip) {
        // May lie past the height: for 100 rows in strips of 40 the last strip has rowEnd 120,
        // while rowCount below is cut to 20.
        request.rowEnd = int32_t(row + info.rowsPerStrip);
        if (READ_FORMAT_PROCS.readRow(handle, &info, buffers.hostRow, buffers.encodedRow,
                                      request.rowEnd) != RESULT_OK) {
            return RESULT_NOT_THIS_FORMAT;
        }
        const int64_t rowCount = std::min<int64_t>(info.rowsPerStrip, info.height - row);
        // The next strip is read over this one, so the host has to use the rows before it returns.
        // An answer other than RESULT_OK stops the load and becomes its result.
        const int32_t answer =
            load.rowCallback(load.callbackContext, load.bitmap, buffers.hostRow,
                             StripFlags(info, row), int32_t(row), int32_t(rowCount),
                             load.callbackExtra);
        if (answer != RESULT_OK) return answer;
    }
    return RESULT_OK;
}

// The end message closes every read sequence whose header was read: it also
// releases what the palette message kept when no row table was ever built.
int32_t EndRows(int32_t handle, RowRequest& request, int32_t answer) {
    READ_FORMAT_PROCS.messages(FMSG_END_READ_ROWS, handle, &request);
    return answer;
}

int32_t ReadPageRows(int32_t handle, const LoadRequest& load, FormatInfo& info) {
    RowBuffers buffers{nullptr, nullptr};
    RowRequest request{&info, &buffers, 0};
    // Zero-filled, so the bytes of a row that a format does not write are 0.
    ByteArray strip = NewArray<uint8_t>(int64_t(info.rowsPerStrip) * info.stride);
    ByteArray encodedRow = strip ? NewArray<uint8_t>(info.encodedRowBytes) : nullptr;
    // buffers still holds two nulls here, so the end message sees no row memory even if strip was
    // allocated.
    if (!strip || !encodedRow) return EndRows(handle, request, RESULT_NO_MEMORY);
    buffers = RowBuffers{strip.get(), encodedRow.get()};
    const int32_t begun = READ_FORMAT_PROCS.messages(FMSG_BEGIN_READ_ROWS, handle, &request);
    if (begun != RESULT_OK) return EndRows(handle, request, begun);
    // Rows read from anywhere but the BODY would be delivered as a wrong picture.
    if (KernelSeek(handle, info.bodyOffset, KERNEL_SEEK_START) != info.bodyOffset) {
        return EndRows(handle, request, RESULT_NOT_THIS_FORMAT);
    }
    load.bitmap->colorKind = info.colorKind;
    load.bitmap->colorOrder = info.colorOrder;
    // DeliverRows runs first, as an argument, so the end message goes out after the last strip and
    // cannot change the answer.
    return EndRows(handle, request, DeliverRows(handle, load, info, request));
}

int32_t LoadPage(int32_t handle, const LoadRequest& load, FormatInfo& info) {
    info.pageNumber = load.pageNumber;
    // Without a header no end message is due; fltLoad still sends FMSG_READ_DONE.
    if (READ_FORMAT_PROCS.messages(FMSG_READ_HEADER, handle, &info) != RESULT_OK) {
        return RESULT_NOT_THIS_FORMAT;
    }
    DescribeStrip(info);
    const int32_t answer = InstallPalette(handle, *load.bitmap, info);
    if (answer != RESULT_OK) {
        RowBuffers noBuffers{nullptr, nullptr};
        RowRequest request{&info, &noBuffers, 0};
        return EndRows(handle, request, answer);
    }
    return ReadPageRows(handle, load, info);
}

}  // namespace

FLT_EXPORT int32_t fltLoad(LoadRequest* request) {
    FormatInfo info{};
    if (request->fileName == nullptr) return RESULT_NO_FILE_NAME;
    int32_t answer =
        READ_FORMAT_PROCS.messages(FMSG_READ_STATE_SIZE, 0, &info.handlerStateSize);
    if (answer != RESULT_OK) return answer;
    ByteArray handlerState;
    if (info.handlerStateSize > 0) {
        handlerState = NewArray<uint8_t>(info.handlerStateSize, ArrayFill::none);
        if (!handlerState) return RESULT_NO_MEMORY;
        info.handlerState = handlerState.get();
    }
    READ_FORMAT_PROCS.messages(FMSG_READ_INIT, 0, &info);
    const int32_t handle =
        KernelOpen(request->fileName, KERNEL_OPEN_BINARY, KERNEL_PERMISSION_READ);
    if (handle < 0) {
        // The handler has already had FMSG_READ_INIT, so it gets its closing message here too,
        // with 0 in place of a handle.
        READ_FORMAT_PROCS.messages(FMSG_READ_DONE, 0, &info);
        return RESULT_CANNOT_OPEN;
    }
    answer = LoadPage(handle, *request, info);
    // Comes before the close, so the handler still gets an open handle, and before handlerState is
    // freed on return.
    READ_FORMAT_PROCS.messages(FMSG_READ_DONE, handle, &info);
    KernelClose(handle);
    return answer;
}

/*
 * Saves a host bitmap as one page of a file. The exported call at the end checks the request, lets
 * the format handler fill in a FormatInfo and gets its memory before any file is opened. Rows then
 * travel strip by strip: the host's fetchRows fills the host's row buffer, and the handler writes
 * that buffer through the file handle. The FormatInfo ties the steps together, so the handler must
 * be prepared before the strip layout is worked out or a row is fetched.
 */
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "frame/filter_api.h"
#include "frame/protocol/format_info.h"
#include "frame/protocol/format_procs.h"
#include "frame/protocol/new_array.h"
#include "frame/protocol/result_codes.h"
#include "frame/strip_layout.h"
#include "frame/save_target.h"
#include "host/kernel.h"
#include "ilbm/structure/ilbm_records.h"

namespace {

using ByteArray = std::unique_ptr<uint8_t[]>;


bool IsSavedDepth(int32_t bits) { return (bits >= 1 && bits <= 8) || bits == 24; }

// The requested depth is checked with the bitmap's: the handler writes only these.
int32_t CheckBitmap(const SaveRequest& request) {
    const HostBitmap& bitmap = *request.bitmap;
    if (!IsSavedDepth(bitmap.bitsPerPixel) || !IsSavedDepth(request.bitsPerPixel)) {
        return RESULT_BAD_DEPTH;
    }
    // The casts make a negative size fail the same comparison: -1 becomes 4294967295. A size of
    // zero passes.
    if (uint32_t(bitmap.width) > MAX_SAVE_DIMENSION || uint32_t(bitmap.height) > MAX_SAVE_DIMENSION) {
        return RESULT_TOO_LARGE;
    }
    return RESULT_OK;
}

// Asks the handler twice: for the size of its working state, then, with that memory in place, to
// prepare the write. The caller's handlerState owns the memory and info holds a bare pointer to
// it, so the array must outlive the handler calls that are given info. A size of 0 allocates
// nothing.
int32_t PrepareHandler(SaveRequest& request, FormatInfo& info, ByteArray& handlerState) {
    const int32_t answer = IlbmWriteProc(FMSG_WRITE_STATE_SIZE, 0, &info.handlerStateSize);
    if (answer != RESULT_OK) return answer;
    if (info.handlerStateSize != 0) {
        handlerState = NewArray<uint8_t>(info.handlerStateSize, ArrayFill::none);
        if (!handlerState) return RESULT_NO_MEMORY;
        info.handlerState = handlerState.get();
    }
    PrepareWriteRequest prepare{&info, &request};
    return IlbmWriteProc(FMSG_PREPARE_WRITE, 0, &prepare);
}

// Puts the bitmap into the colour order the rows are exchanged in, and back again.
class ColorOrderChange {
public:
    ColorOrderChange(HostBitmap* bitmap, int32_t wanted)
        : bitmap_(bitmap), remembered_(bitmap->colorOrder), changed_(remembered_ != wanted) {
        if (changed_) KernelChangeColorOrder(0, bitmap_, wanted);
    }
    ~ColorOrderChange() {
        if (changed_) KernelChangeColorOrder(0, bitmap_, remembered_);
    }
    // A copy would put the old order back a second time from its own destructor.
    ColorOrderChange(const ColorOrderChange&) = delete;
    ColorOrderChange& operator=(const ColorOrderChange&) = delete;

private:
    HostBitmap* bitmap_;
    // Must stay declared before changed_, whose initialiser reads it.
    int32_t remembered_;
    bool changed_;
};

// What beginFetch hands out: none until it does, so endFetch never sees stale values.
struct Fetch {
    void* handle = nullptr;
    uint8_t* rowBuffer = nullptr;
    HostColorTable* colorTable = nullptr;
};

// The fetch callbacks get the address of the request's own flags, so bits that beginFetch sets
// reach fetchRows, which is passed request.flags anew for each strip.
uint32_t* FlagsAddress(SaveRequest& request) {
    return PackedFieldAddress<uint32_t>(&request, offsetof(SaveRequest, flags));
}

// Needs rowsPerStrip of at least 1, which DescribeStrip ensures; with 0 the loop would not
// advance. The last strip is not shortened: 10 rows in strips of 4 start at 0, 4 and 8 with rowEnd
// 4, 8 and 12, so fetchRows is asked for rows past the height. A height of 0 writes no strip and
// succeeds.
int32_t WriteStrips(SaveRequest& request, FormatInfo& info, const Fetch& fetch,
                    RowRequest& rows, int32_t handle) {
    for (int64_t row = 0; row < info.height; row += info.rowsPerStrip) {
        rows.rowEnd = int32_t(row + info.rowsPerStrip);
        int32_t answer = request.fetchRows(request.bitmap, fetch.handle, fetch.rowBuffer,
                                           int32_t(row), info.rowsPerStrip, request.flags,
                                           request.fetchParam1, request.fetchParam2,
                                           fetch.colorTable);
        if (answer != RESULT_OK) return answer;
        answer = IlbmWriteProc(FMSG_WRITE_ROWS, handle, &rows);
        if (answer != RESULT_OK) return answer;
    }
    return RESULT_OK;
}

int32_t WritePage(SaveRequest& request, FormatInfo& info, const Fetch& fetch,
                  uint8_t* encodedRow, int32_t handle) {
    // The handler's own code is dropped here, unlike in the later steps, whose failures are passed
    // on as they are.
    if (IlbmWriteProc(FMSG_WRITE_HEADER, handle, &info) != RESULT_OK) {
        return RESULT_PAGE_NOT_WRITTEN;
    }
    ColorMapRequest colorMap{&info, fetch.colorTable};
    int32_t answer = IlbmWriteProc(FMSG_WRITE_PALETTE, handle, &colorMap);
    if (answer != RESULT_OK) return answer;
    RowBuffers buffers{fetch.rowBuffer, encodedRow};
    // One record serves the begin, strip and end calls; between them WriteStrips moves its rowEnd.
    RowRequest rows{&info, &buffers, 0};
    answer = IlbmWriteProc(FMSG_BEGIN_WRITE_ROWS, handle, &rows);
    if (answer != RESULT_OK) return answer;
    answer = WriteStrips(request, info, fetch, rows, handle);
    if (answer != RESULT_OK) return answer;
    // The page is complete only when its sizes are in place.
    return IlbmWriteProc(FMSG_END_WRITE_ROWS, handle, &rows);
}

// The page written into the file the request names, which is left as it was on failure.
int32_t WritePageIntoTarget(SaveRequest& request, FormatInfo& info, const Fetch& fetch,
                            uint8_t* encodedRow) {
    SaveTarget target;
    int32_t result = OpenSaveTarget(request, target);
    if (result == RESULT_OK) result = StartNewPage(target);
    if (result == RESULT_OK) result = WritePage(request, info, fetch, encodedRow, target.handle);
    if (result == RESULT_OK) result = CompleteSaveTarget(request, target);
    if (result != RESULT_OK) RestoreSaveTarget(target);
    CloseSaveTarget(target);
    return result;
}

// The page written from the rows the host's fetch callbacks give. endFetch is called
// once beginFetch has been, whatever either answered.
int32_t WriteFetchedPage(SaveRequest& request, FormatInfo& info, uint8_t* encodedRow) {
    Fetch fetch;
    uint32_t* flags = FlagsAddress(request);
    // Runs before the target is opened, so a host that refuses here leaves an existing file
    // untouched, not truncated.
    int32_t result = request.beginFetch(request.bitmap, &fetch.handle, info.bitsPerPixel, flags,
                                        &fetch.rowBuffer, info.rowsPerStrip,
                                        request.fetchParam1, request.fetchParam2,
                                        &fetch.colorTable);
    if (result == RESULT_OK) result = WritePageIntoTarget(request, info, fetch, encodedRow);
    request.endFetch(request.bitmap, &fetch.handle, flags, &fetch.rowBuffer, &fetch.colorTable);
    return result;
}

}  // namespace

FLT_EXPORT int32_t fltSave(SaveRequest* request) {
    int32_t result = CheckBitmap(*request);
    if (result != RESULT_OK) return result;
    FormatInfo info{};
    if (request->fileName == nullptr) return RESULT_NO_FILE_NAME;
    ByteArray handlerState;
    result = PrepareHandler(*request, info, handlerState);
    if (result != RESULT_OK) return result;
    DescribeStrip(info);
    // Allocated after the handler has had its chance to set the size, and before the file or the
    // bitmap's colour order is touched.
    const ByteArray encodedRow = NewArray<uint8_t>(info.encodedRowBytes, ArrayFill::none);
    if (!encodedRow) return RESULT_NO_MEMORY;
    // Merged before beginFetch and the target steps read the flags. The bits stay set in the
    // caller's request after the call.
    request->flags |= info.saveFlags;
    // Declared last, so the early returns above never change the bitmap, and its destructor
    // restores the order once the page is written or has failed.
    const ColorOrderChange colorOrder(request->bitmap, info.colorOrder);
    return WriteFetchedPage(*request, info, encodedRow.get());
}

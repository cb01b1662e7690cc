/*
 * Converts one ILBM page to a PNG or Netpbm file, row by row. ConvertIlbmToImage checks the page,
 * opens the output and calls LoadPage, which has the module load the page and send strips of rows
 * to ReceiveRows. The first strip fixes the picture's shape and creates the writer; from then on
 * rows are converted and written as they arrive. LoadSession carries the state between these
 * steps, including an exception caught in the callback. The output is committed once all rows have
 * arrived and the writer has finished.
 */
#include "tools/ilbm_to_image.h"

#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include "frame/format_info.h"
#include "frame/result_codes.h"
#include "host/kernel.h"
#include "tools/file_lock.h"
#include "tools/image_writer.h"
#include "tools/output_file.h"
#include "tools/page_info.h"
#include "tools/page_rows.h"
#include "tools/progress.h"
#include "tools/result_text.h"
#include "tools/row_packing.h"
#include "tools/tool_errors.h"

namespace tool {

namespace {

// What the row callback answers when the tool's side fails; the reason is kept aside.
constexpr int32_t ROWS_REFUSED = -1000;
constexpr int32_t LARGEST_PLANE_COUNT = 255;
constexpr uint32_t LARGEST_SIDE = 65535;

// Everything the row callback needs, reached through callbackContext.
struct LoadSession {
    std::string in;
    std::string out;
    FileKind outKind = FileKind::Png;
    OutputFile* file = nullptr;
    Progress* progress = nullptr;
    DeliveredPage page;
    ImageShape shape;
    // Null until the first strip arrives, which is how TakeStrip knows that it must begin the
    // picture.
    std::unique_ptr<ImageWriter> writer;
    std::vector<uint8_t> row;
    uint32_t nextRow = 0;
    std::exception_ptr failure;
};

// Frees the palette the load hands over, on every path.
struct PaletteOwner {
    // A reference, because the palette pointer is set during the load, after this owner is made.
    HostBitmap& bitmap;
    ~PaletteOwner() {
        if (bitmap.palette != nullptr) KernelFreePalette(bitmap.palette);
    }
};

// The palette arrives with the first strip, so the picture begins there.
void BeginPicture(LoadSession& session, const HostBitmap& bitmap) {
    session.page = DescribeDelivery(bitmap);
    session.shape = ShapeForPage(session.page);
    // Refuses before a writer exists, so no picture data has gone to the stream yet.
    RequireWritable(session.outKind, session.shape, session.out);
    if (DropsAlpha(session.outKind, session.shape)) {
        std::cerr << "ilbm: warning: " << session.out << ": " << KindName(session.outKind)
                  << " has no alpha channel; alpha is dropped\n";
    }
    session.row.resize(RowBytes(session.shape));
    std::FILE* stream = session.file->Stream();
    session.writer = session.outKind == FileKind::Png
                         ? MakePngWriter(stream, session.shape, session.out)
                         : MakePnmWriter(stream, session.outKind, session.shape, session.out);
}

void TakeStrip(LoadSession& session, const HostBitmap& bitmap, const uint8_t* strip,
               int32_t firstRow, int32_t rowCount) {
    if (session.writer == nullptr) BeginPicture(session, bitmap);
    // Strips must follow one another without gap or overlap, since the writer takes rows in
    // sequence. The sign is tested before the cast, which would turn a negative row into a large
    // number.
    if (firstRow < 0 || static_cast<uint32_t>(firstRow) != session.nextRow || rowCount < 1) {
        throw Failure(session.in + ": the module delivered rows out of order");
    }
    const size_t stride = static_cast<size_t>(HostStride(session.page.bitsPerPixel, session.page.width));
    // Rows past the page's height are ignored: with 100 rows in strips of 32, the fourth strip
    // starts at 96 and only 4 of its rows are written.
    for (int32_t i = 0; i < rowCount && session.nextRow < session.page.height; ++i) {
        ConvertPageRow(session.page, session.shape, strip + size_t(i) * stride, session.row.data());
        session.writer->WriteRow(session.row.data());
        session.progress->RowsDone(++session.nextRow);
    }
}

// Reports errors to the module as a return code: an exception must not travel through the module's
// frames, so it is stored for LoadPage to throw again.
int32_t ReceiveRows(void* context, HostBitmap* bitmap, uint8_t* strip, uint32_t, int32_t firstRow,
                    int32_t rowCount, void*) {
    auto* session = static_cast<LoadSession*>(context);
    try {
        TakeStrip(*session, *bitmap, strip, firstRow, rowCount);
        return RESULT_OK;
    } catch (...) {
        session->failure = std::current_exception();
        return ROWS_REFUSED;
    }
}

// The host sizes the bitmap from the page's description; the load adds palette and colours.
void LoadPage(const FilterModule& module, LoadSession& session, const HostFileInfo& fields) {
    const uint32_t pageNumber = fields.pageNumber;
    HostBitmap bitmap{};
    bitmap.structSize = sizeof bitmap;
    bitmap.width = fields.width;
    bitmap.height = fields.height;
    bitmap.bitsPerPixel = fields.bitsPerPixel;
    bitmap.bytesPerLine =
        static_cast<int32_t>(HostStride(fields.bitsPerPixel, static_cast<uint32_t>(fields.width)));
    const PaletteOwner paletteOwner{bitmap};
    LoadRequest request{};
    request.fileName = session.in.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = ReceiveRows;
    request.callbackContext = &session;
    request.pageNumber = pageNumber;
    const int32_t result = module.Load()(&request);
    // Checked before the result, because the stored exception holds the real cause, while the
    // result is just what the module made of ROWS_REFUSED.
    if (session.failure) std::rethrow_exception(session.failure);
    if (result != RESULT_OK) {
        throw Failure(session.in + ": cannot load page " + std::to_string(pageNumber) + ": " +
                      ResultText(result));
    }
}

}  // namespace

void ConvertIlbmToImage(const FilterModule& module, const std::string& in, const std::string& out,
                        FileKind outKind, uint32_t page) {
    // Held until the function returns, so the description and the load happen under one lock.
    const FileLock lock(in, FileLock::Purpose::Read);
    const PageInfo info = ReadPageInfo(module, in, page);
    RequireDescribed(info, in, page);
    const auto width = static_cast<uint32_t>(info.fields.width);
    const auto height = static_cast<uint32_t>(info.fields.height);
    // A negative field has become a large number by now, -1 for instance 4294967295, and fails the
    // upper limit.
    if (width == 0 || height == 0 || width > LARGEST_SIDE || height > LARGEST_SIDE) {
        throw Failure(in + ": page " + std::to_string(page) + " is " + std::to_string(width) +
                      " x " + std::to_string(height) +
                      " pixels: only pages of 1 to 65535 pixels each way are converted");
    }
    const int32_t bits = info.fields.bitsPerPixel;
    if (bits < 0 || bits > LARGEST_PLANE_COUNT) {
        throw Failure(in + ": page " + std::to_string(page) + " has " + std::to_string(bits) +
                      " bits per pixel, which no picture holds");
    }
    // Opened after the checks above, so a page they refuse never gets as far as the output.
    OutputFile file(out, OutputFile::Mode::WithStream);
    Progress progress("converting " + in, width, height);
    LoadSession session;
    session.in = in;
    session.out = out;
    session.outKind = outKind;
    session.file = &file;
    session.progress = &progress;
    LoadPage(module, session, info.fields);
    // Success from the module is not enough: it may have sent too few rows, or never called back
    // and left the writer null. Throwing here skips the commit.
    if (session.writer == nullptr || session.nextRow != height) {
        throw Failure(in + ": the module did not deliver every row of page " +
                      std::to_string(page));
    }
    session.writer->Finish();
    file.Commit();
}

}  // namespace tool

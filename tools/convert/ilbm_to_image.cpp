/*
 * Converts one page of an ILBM file to an image while the module pushes decoded strips through a
 * callback. LoadPageInto describes and checks the page, then DeliverPage runs the load, during
 * which the first strip creates the writer and each strip's rows go to it in order. LoadSession
 * carries the state shared by the two sides, including an exception held until the module has
 * returned. ConvertIlbmToImage chooses the destination: standard output directly, or an OutputFile
 * committed only after the writer has finished.
 */
#include "tools/convert/ilbm_to_image.h"

#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include "frame/protocol/format_info.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/structure/ilbm_records.h"
#include "tools/common/result_text.h"
#include "tools/common/tool_errors.h"
#include "tools/convert/page_rows.h"
#include "tools/convert/progress.h"
#include "tools/convert/row_packing.h"
#include "tools/images/image_writer.h"
#include "tools/module_host/ilbm_input.h"
#include "tools/module_host/page_facts.h"
#include "tools/module_host/page_info.h"
#include "tools/safe_files/output_file.h"

namespace tool {

namespace {

// What the row callback answers when the tool's side fails; the reason is kept aside.
constexpr int32_t ROWS_REFUSED = -1000;
constexpr int32_t LARGEST_PLANE_COUNT = 255;

// Everything the row callback needs, reached through callbackContext.
struct LoadSession {
    std::string in;
    PageWriterMaker makeWriter;
    // Points at DeliverPage's local object, so it is set only for the duration of the load.
    Progress* progress = nullptr;
    DeliveredPage page;
    ImageShape shape;
    std::unique_ptr<ImageWriter> writer;
    // Holds a converted row when the writer offers no space of its own.
    std::vector<uint8_t> row;
    bool rowsAsDelivered = false;  // no conversion (RowsAsDelivered)
    // The row expected next, which is also the number of rows written so far.
    uint32_t nextRow = 0;
    // Set by ReceiveRows and rethrown by LoadPage.
    std::exception_ptr failure;
};

// Frees the palette the load hands over, on every path.
struct PaletteOwner {
    // A reference, because the palette is set only during the load, after this owner is built.
    HostBitmap& bitmap;
    ~PaletteOwner() {
        if (bitmap.palette != nullptr) KernelFreePalette(bitmap.palette);
    }
};

// The palette arrives with the first strip, so the picture begins there.
void BeginPicture(LoadSession& session, const HostBitmap& bitmap) {
    // Each step needs the one before: the shape comes from the page, and the row size and writer
    // from the shape. The writer is made last, and its presence marks the picture as begun.
    session.page = DescribeDelivery(bitmap);
    session.shape = ShapeForPage(session.page);
    session.row.resize(RowBytes(session.shape));
    session.rowsAsDelivered = RowsAsDelivered(session.page, session.shape);
    session.writer = session.makeWriter(session.shape);
}

void TakeStrip(LoadSession& session, const HostBitmap& bitmap, const uint8_t* strip,
               int32_t firstRow, int32_t rowCount) {
    if (session.writer == nullptr) BeginPicture(session, bitmap);
    // Strips must follow one another without gap or overlap: after a first strip of 16 rows, the
    // next must have firstRow 16. The sign is tested before the cast, which would turn a negative
    // row into a large number.
    if (firstRow < 0 || static_cast<uint32_t>(firstRow) != session.nextRow || rowCount < 1) {
        throw Failure(session.in + ": the module delivered rows out of order");
    }
    const size_t stride = static_cast<size_t>(HostStride(session.page.bitsPerPixel, session.page.width));
    // Rows past the page's height are ignored, so a last strip may be longer than what remains: at
    // height 100 with nextRow 96, only 4 rows of a 16-row strip are taken.
    for (int32_t i = 0; i < rowCount && session.nextRow < session.page.height; ++i) {
        const uint8_t* delivered = strip + size_t(i) * stride;
        if (session.rowsAsDelivered) {
            session.writer->WriteRow(delivered);
        } else {
            // Converted straight into the writer's output where it has a place for it.
            uint8_t* row = session.writer->RowSpace();
            if (row == nullptr) row = session.row.data();
            ConvertPageRow(session.page, session.shape, delivered, row);
            session.writer->WriteRow(row);
        }
        session.progress->RowsDone(++session.nextRow);
    }
}

// Exceptions are kept in the session instead of unwinding through the module that called this; the
// module sees only a refusing code.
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
void LoadPage(const FilterModule& module, IlbmInput& input, LoadSession& session,
              const HostFileInfo& fields) {
    // The page loaded is the one numbered in the description, not the number the caller asked
    // with.
    const uint32_t pageNumber = fields.pageNumber;
    HostBitmap bitmap{};
    bitmap.structSize = sizeof bitmap;
    bitmap.width = fields.width;
    bitmap.height = fields.height;
    bitmap.bitsPerPixel = fields.bitsPerPixel;
    bitmap.bytesPerLine =
        static_cast<int32_t>(HostStride(fields.bitsPerPixel, static_cast<uint32_t>(fields.width)));
    // Declared after bitmap, so it is destroyed first and still finds the palette pointer, also
    // when an exception leaves this method.
    const PaletteOwner paletteOwner{bitmap};
    LoadRequest request{};
    request.fileName = input.ReadPath().c_str();
    request.bitmap = &bitmap;
    request.rowCallback = ReceiveRows;
    request.callbackContext = &session;
    request.pageNumber = pageNumber;
    const int32_t result = module.Load()(&request);
    // The tool's own exception goes first: the module's result could at best say that the rows
    // were refused, not why.
    if (session.failure) std::rethrow_exception(session.failure);
    if (result != RESULT_OK) {
        throw Failure(session.in + ": cannot load page " + std::to_string(pageNumber) + ": " +
                      input.RefusalText(result, pageNumber));
    }
}

// The page's aspect and text, as its chunks give them, for the PNG; read as the Amiga
// displays it, its transparent colour too.
PictureNotes NotesOfPage(const FilterModule& module, IlbmInput& input, uint32_t pageNumber) {
    PictureNotes notes;
    const std::vector<const IffChunk*> pages = PagesReadBy(module, input.Structure());
    // Page numbers count from 1, so page 3 is pages[2]. A number outside the list gives empty
    // notes and does not fail the conversion.
    if (pageNumber == 0 || pageNumber > pages.size()) return notes;
    const PageFacts facts = ReadPageFacts(*pages[pageNumber - 1]);
    if (facts.bmhd && HasNonSquareAspect(*facts.bmhd)) {
        notes.xAspect = facts.bmhd->xAspect;
        notes.yAspect = facts.bmhd->yAspect;
    }
    if (module.ReadsEveryPicture() && facts.bmhd && facts.bmhd->masking == MASKING_TRANSPARENT_COLOR) {
        notes.transparentIndex = facts.bmhd->transparentColor;
    }
    for (const PageText& text : facts.texts) {
        // The last case takes whatever id is not one of the three named, and empty texts are left
        // out.
        const char* keyword = text.chunkId == "NAME"   ? "Title"
                              : text.chunkId == "AUTH" ? "Author"
                              : text.chunkId == "ANNO" ? "Comment"
                                                       : "Copyright";
        if (!text.text.empty()) notes.texts.push_back({keyword, text.text});
    }
    return notes;
}

// Runs before LoadPage derives the stride from these fields. A width of -1 becomes 4294967295 in
// the cast, so the upper limit turns it down as well.
void RequireConvertible(const std::string& in, uint32_t page, const HostFileInfo& fields) {
    const auto width = static_cast<uint32_t>(fields.width);
    const auto height = static_cast<uint32_t>(fields.height);
    if (width == 0 || height == 0 || width > MAX_SAVE_DIMENSION || height > MAX_SAVE_DIMENSION) {
        throw Failure(in + ": page " + std::to_string(page) + " is " + std::to_string(width) +
                      " x " + std::to_string(height) + " pixels: only pages of 1 to " +
                      std::to_string(MAX_SAVE_DIMENSION) + " pixels each way are converted");
    }
    const int32_t bits = fields.bitsPerPixel;
    if (bits < 0 || bits > LARGEST_PLANE_COUNT) {
        throw Failure(in + ": page " + std::to_string(page) + " has " + std::to_string(bits) +
                      " bits per pixel, which no picture holds");
    }
}

void DeliverPage(const FilterModule& module, IlbmInput& input, LoadSession& session,
                 const HostFileInfo& fields) {
    const auto width = static_cast<uint32_t>(fields.width);
    const auto height = static_cast<uint32_t>(fields.height);
    Progress progress("converting " + session.in, width, height);
    session.progress = &progress;
    LoadPage(module, input, session, fields);
    session.progress = nullptr;
    // A successful result alone is not enough: if the module stops after 96 of 100 rows, or
    // delivers no strip at all, the page fails here and Finish is not called on a partial picture.
    if (session.writer == nullptr || session.nextRow != height) {
        throw Failure(session.in + ": the module did not deliver every row of page " +
                      std::to_string(fields.pageNumber));
    }
    session.writer->Finish();
}

// The writer of kind into stream, once the page's shape is known (and the input read as
// the module reads it, so that its notes are those of the page delivered).
PageWriterMaker ImageWriterMaker(const FilterModule& module, FileKind outKind, std::FILE* stream,
                                 const std::string& out, IlbmInput& input, uint32_t page) {
    // Called at the first strip, while the load is still running, so a throw from here travels
    // through ReceiveRows. The module and input are held by reference and must outlive the maker;
    // the other values are copied.
    return [=, &module, &input](const ImageShape& shape) {
        RequireWritable(outKind, shape, out);
        if (DropsAlpha(outKind, shape)) {
            std::cerr << "ilbm: warning: " << out << ": " << KindName(outKind)
                      << " has no alpha channel; alpha is dropped\n";
        }
        // Page 0 takes the notes of page 1.
        const PictureNotes notes = CarriesNotes(outKind)
                                       ? NotesOfPage(module, input, page == 0 ? 1 : page)
                                       : PictureNotes{};
        return OpenImageWriter(stream, outKind, shape, out, notes);
    };
}

}  // namespace

void LoadPageInto(const FilterModule& module, IlbmInput& input, uint32_t page,
                  const PageWriterMaker& makeWriter) {
    // The description must be accepted before its fields are used for the size checks and the
    // load.
    const PageInfo info = input.Describe(module, page);
    RequireDescribed(input, info, page);
    RequireConvertible(input.Name(), page, info.fields);
    LoadSession session;
    session.in = input.Name();
    session.makeWriter = makeWriter;
    DeliverPage(module, input, session, info.fields);
}

void ConvertIlbmToImage(const FilterModule& module, IlbmInput& input, const std::string& out,
                        FileKind outKind, uint32_t page, bool keepExisting) {
    const std::string shownOut = out == STANDARD_STREAM ? "standard output" : out;
    if (out == STANDARD_STREAM) {
        // Rows go out as they arrive; a failure part way leaves what was written.
        LoadPageInto(module, input, page,
                     ImageWriterMaker(module, outKind, stdout, shownOut, input, page));
        // Flushed here because buffered bytes may fail to go out only now, after each row seemed
        // written.
        if (std::fflush(stdout) != 0) throw Failure("standard output: cannot write");
        return;
    }
    // Opened before the load so that the writer has a stream. A failure in LoadPageInto leaves
    // this method before Commit is reached.
    OutputFile file(out, OutputFile::Mode::WithStream,
                    keepExisting ? OutputFile::Existing::NoReplace : OutputFile::Existing::Replace);
    LoadPageInto(module, input, page,
                 ImageWriterMaker(module, outKind, file.Stream(), shownOut, input, page));
    try {
        file.Commit();
    } catch (const TargetAppeared&) {
        throw Failure(out + ": the file exists, and --no-clobber keeps it");
    }
}

}  // namespace tool

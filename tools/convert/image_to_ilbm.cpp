#include "tools/convert/image_to_ilbm.h"

#include <sys/stat.h>

#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include "frame/protocol/format_info.h"
#include "frame/protocol/result_codes.h"
#include "tools/common/result_text.h"
#include "tools/common/system_error.h"
#include "tools/common/tool_errors.h"
#include "tools/convert/album_bytes.h"
#include "tools/convert/page_source.h"
#include "tools/convert/picture.h"
#include "tools/convert/pixel_aspect.h"
#include "tools/convert/progress.h"
#include "tools/convert/row_packing.h"
#include "tools/convert/save_plan.h"
#include "tools/images/image_reader.h"
#include "tools/module_host/edit_check.h"
#include "tools/module_host/page_info.h"
#include "tools/safe_files/file_lock.h"
#include "tools/safe_files/guarded_edit.h"
#include "tools/safe_files/interruption.h"
#include "tools/safe_files/output_file.h"
#include "tools/safe_files/temp_file.h"

namespace tool {

namespace {

constexpr const char* STANDARD_OUTPUT = "-";

// What a fetch callback answers when the tool's side fails; the reason is kept aside.
constexpr int32_t ROWS_UNAVAILABLE = -1000;
// What a save answers when the page's pixel aspect could not be written after it.
constexpr int32_t ASPECT_NOT_WRITTEN = -1001;
constexpr int32_t LARGEST_STRIP_ROWS = 1 << 16;
// Up to this size a picture is saved both ways to learn which file is smaller.
constexpr uint64_t LARGEST_PIXELS_TRIED_TWICE = 1 << 16;

// Everything the fetch callbacks need, reached through fetchParam1.
struct SaveSession {
    const SavePlan* plan = nullptr;
    PageSource* source = nullptr;
    Progress* progress = nullptr;
    size_t stride = 0;
    std::vector<uint8_t> rowBuffer;
    std::vector<uint8_t> colorTable;
    std::exception_ptr failure;
};

void FillColorTable(SaveSession& session) {
    const std::vector<Rgb>& colors = session.plan->colorTable;
    session.colorTable.assign(
        HOST_COLOR_TABLE_HEADER_BYTES + colors.size() * HOST_COLOR_ENTRY_BYTES, 0);
    auto* header = reinterpret_cast<HostColorTable*>(session.colorTable.data());
    header->structSize = static_cast<uint32_t>(session.colorTable.size());
    header->entryCount = static_cast<uint32_t>(colors.size());
    uint8_t* entry = HostColorTableEntries(header);
    for (const Rgb& color : colors) {  // entries are blue, green, red, 0
        entry[0] = color.blue;
        entry[1] = color.green;
        entry[2] = color.red;
        entry += HOST_COLOR_ENTRY_BYTES;
    }
}

int32_t BeginFetch(HostBitmap*, void** fetchHandle, int32_t bitsPerPixel, uint32_t*,
                   uint8_t** rowBuffer, int32_t rowsPerStrip, void* fetchParam1, void*,
                   HostColorTable** colorTable) {
    auto* session = static_cast<SaveSession*>(fetchParam1);
    try {
        if (bitsPerPixel != session->plan->depth || rowsPerStrip < 1 ||
            rowsPerStrip > LARGEST_STRIP_ROWS) {
            throw Failure("the module asked for rows the tool did not offer");
        }
        session->rowBuffer.assign(session->stride * static_cast<size_t>(rowsPerStrip), 0);
        FillColorTable(*session);
        *fetchHandle = session;
        *rowBuffer = session->rowBuffer.data();
        *colorTable = reinterpret_cast<HostColorTable*>(session->colorTable.data());
        return RESULT_OK;
    } catch (...) {
        session->failure = std::current_exception();
        return ROWS_UNAVAILABLE;
    }
}

int32_t FetchRows(HostBitmap* bitmap, void*, uint8_t* rowBuffer, int32_t firstRow,
                  int32_t rowsPerStrip, uint32_t, void* fetchParam1, void*, HostColorTable*) {
    auto* session = static_cast<SaveSession*>(fetchParam1);
    try {
        const auto height = static_cast<uint32_t>(bitmap->height);
        if (firstRow < 0 || static_cast<uint32_t>(firstRow) != session->source->RowsDone() ||
            rowBuffer != session->rowBuffer.data() ||
            static_cast<size_t>(rowsPerStrip) * session->stride > session->rowBuffer.size()) {
            throw Failure("the module asked for rows out of order");
        }
        // A signal stops the save; the edit is then undone.
        if (PendingSignal() != 0) throw Failure("interrupted");
        for (int32_t i = 0; i < rowsPerStrip && session->source->RowsDone() < height; ++i) {
            session->source->NextRow(rowBuffer + static_cast<size_t>(i) * session->stride,
                                     session->stride);
            session->progress->RowsDone(session->source->RowsDone());
        }
        return RESULT_OK;
    } catch (...) {
        session->failure = std::current_exception();
        return ROWS_UNAVAILABLE;
    }
}

int32_t EndFetch(HostBitmap*, void** fetchHandle, uint32_t*, uint8_t** rowBuffer,
                 HostColorTable** colorTable) {
    // The buffers belong to the session, which outlives the save.
    *fetchHandle = nullptr;
    *rowBuffer = nullptr;
    *colorTable = nullptr;
    return RESULT_OK;
}

void WarnAboutLosses(const ImageReader& reader, const std::string& in) {
    if (reader.Losses().alpha) {
        std::cerr << "ilbm: warning: " << in << ": the alpha channel (transparency) is dropped\n";
    }
    if (reader.Losses().deepSamples) {
        std::cerr << "ilbm: warning: " << in << ": 16-bit samples are reduced to 8 bits\n";
    }
}

// The module's fltSave of the session's picture into fileName: its answer.
int32_t CallSave(const FilterModule& module, SaveSession& session, const ImageShape& shape,
                 const std::string& fileName, const PagePlacement& placement) {
    HostBitmap bitmap{};
    bitmap.structSize = sizeof bitmap;
    bitmap.width = static_cast<int32_t>(shape.width);
    bitmap.height = static_cast<int32_t>(shape.height);
    bitmap.bitsPerPixel = session.plan->depth;
    bitmap.bytesPerLine = static_cast<int32_t>(session.stride);
    SaveRequest request{};
    request.fileName = fileName.c_str();
    request.bitmap = &bitmap;
    request.bitsPerPixel = session.plan->depth;
    request.format = placement.multiPage ? FORMAT_ILBM_CAT : FORMAT_ILBM;
    request.fetchParam1 = &session;
    request.pageFlags = placement.pageFlags;
    request.pageNumber = placement.pageNumber;
    request.beginFetch = BeginFetch;
    request.endFetch = EndFetch;
    request.fetchRows = FetchRows;
    const int32_t result = module.Save()(&request);
    if (session.failure) std::rethrow_exception(session.failure);
    return result;
}

[[noreturn]] void RefuseSave(int32_t result, const std::string& out, bool multiPage,
                             const KernelErrorWatch& watch) {
    if (multiPage && result == RESULT_NOT_THIS_FORMAT) {
        throw Failure(
            out + ": cannot add a page: not a multi-page ILBM file (CAT): " + ResultText(result));
    }
    throw Failure(out + ": cannot save the page: " + watch.Cause(result));
}

// Throws Failure, in words, unless EncodePicture's result is RESULT_OK.
void RequireEncoded(int32_t result, const Picture& picture, const std::string& out,
                    bool multiPage, const KernelErrorWatch& watch) {
    if (result == ROWS_UNAVAILABLE) throw Failure(picture.Name() + ": not every row was saved");
    if (result == ASPECT_NOT_WRITTEN) throw Failure(out + ": cannot write the page's pixel aspect");
    if (result != RESULT_OK) RefuseSave(result, out, multiPage, watch);
}

PageEdit EditOf(const PagePlacement& placement) {
    if (placement.pageFlags == SAVE_PAGE_INSERT) return PageEdit::Insert;
    if (placement.pageFlags == SAVE_PAGE_REPLACE) return PageEdit::Replace;
    return PageEdit::Append;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The page a save by placement puts into a file, as MarkPixelAspect counts it.
int32_t PageSaved(const PagePlacement& placement) {
    if (!placement.multiPage) return 0;
    return placement.pageFlags == 0 ? -1 : placement.pageNumber;
}

// The picture written by plan into fileName through the module: its answer,
// ROWS_UNAVAILABLE when it did not take every row, or ASPECT_NOT_WRITTEN.
int32_t EncodePicture(const FilterModule& module, const Picture& picture, const SavePlan& plan,
                      const std::string& fileName, const PagePlacement& placement) {
    const std::unique_ptr<ImageReader> reader = picture.Open();
    const ImageShape& shape = reader->Shape();
    PageSource source(*reader, plan, picture.Name());
    Progress progress("converting " + picture.Name(), shape.width, shape.height);
    SaveSession session;
    session.plan = &plan;
    session.source = &source;
    session.progress = &progress;
    session.stride = static_cast<size_t>(HostStride(plan.depth, shape.width));
    const int32_t saved = CallSave(module, session, shape, fileName, placement);
    if (saved != RESULT_OK) return saved;
    if (source.RowsDone() != shape.height) return ROWS_UNAVAILABLE;
    // The module writes square pixels; another shape is the tool's to give.
    if (shape.aspect.x != 0 &&
        !MarkPixelAspect(fileName, PageSaved(placement), module.PageForms(), shape.aspect)) {
        return ASPECT_NOT_WRITTEN;
    }
    return RESULT_OK;
}

uint64_t FileBytes(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? static_cast<uint64_t>(facts.st_size) : UINT64_MAX;
}

}  // namespace

void EncodePictureInto(const FilterModule& module, const Picture& picture, const SavePlan& plan,
                       const std::string& fileName, const PagePlacement& placement,
                       const std::string& out) {
    const KernelErrorWatch watch;
    const int32_t result = EncodePicture(module, picture, plan, fileName, placement);
    RequireEncoded(result, picture, out, placement.multiPage, watch);
}

SavePlan PlanPage(const FilterModule& module, const Picture& picture, std::optional<int> depth) {
    const std::unique_ptr<ImageReader> reader = picture.Open();
    const ImageShape shape = reader->Shape();
    WarnAboutLosses(*reader, picture.Name());
    // A page of an ILBM file keeps its colour map, or takes 24 planes (8 for grey).
    if (picture.IsIlbmPage() && !depth && shape.kind != PixelKind::Indexed) {
        return *PlainPlan(shape, depth);
    }
    const Census census = [&](size_t limit) {
        const std::unique_ptr<ImageReader> again = picture.Open();
        return CensusOf(*again, limit);
    };
    SavePlan plan = PlanSave(shape, depth, census, picture.Name());
    const std::optional<SavePlan> plain = PlainPlan(shape, depth);
    if (plan.route != PixelRoute::Lookup || !plain ||
        uint64_t{shape.width} * shape.height > LARGEST_PIXELS_TRIED_TWICE) {
        return plan;
    }
    // A colour map of the picture's own colours can cost more than its planes save.
    const TempFile mapped(".iff");
    const TempFile unmapped(".iff");
    EncodePictureInto(module, picture, plan, mapped.Path(), PagePlacement{}, picture.Name());
    EncodePictureInto(module, picture, *plain, unmapped.Path(), PagePlacement{}, picture.Name());
    return FileBytes(unmapped.Path()) < FileBytes(mapped.Path()) ? *plain : plan;
}

namespace {

std::string PagesText(int32_t count) {
    return std::to_string(count) + (count == 1 ? " page" : " pages");
}

// Why placement's page number does not fit a file of pageCount pages; nothing when it
// does. --insert one past the last page appends (the module's own rule).
std::optional<std::string> MisplacedPage(const std::string& out, int32_t pageCount,
                                         const PagePlacement& placement) {
    const int32_t n = placement.pageNumber;
    if (pageCount == 0 && placement.pageFlags == SAVE_PAGE_REPLACE) {
        return out + " does not exist yet: there is no page " + std::to_string(n) + " to replace";
    }
    if (placement.pageFlags == SAVE_PAGE_REPLACE && (n < 1 || n > pageCount)) {
        return out + " has " + PagesText(pageCount) + ": --replace takes a page from 1 to " +
               std::to_string(pageCount) + ", not " + std::to_string(n);
    }
    if (placement.pageFlags == SAVE_PAGE_INSERT && (n < 1 || n > pageCount + 1)) {
        return out + (pageCount == 0 ? " does not exist yet" : " has " + PagesText(pageCount)) +
               ": --insert takes a place from 1 to " + std::to_string(pageCount + 1) + ", not " +
               std::to_string(n);
    }
    return std::nullopt;
}

// The pages of a multi-page file, or nothing when the module does not read it as one
// (the edit then answers for itself).
std::optional<int32_t> PageCountOf(const FilterModule& module, const std::string& path) {
    const PageInfo info = ReadPageInfo(module, path, 1);
    if (info.result != RESULT_OK || info.fields.format != FORMAT_ILBM_CAT) return std::nullopt;
    return info.fields.pageCount;
}

// Whether out is a single-image ILBM file as the module reads it. Only a regular file is
// opened: a FIFO would wait for a writer (and is refused as no file to edit).
bool IsSingleImage(const FilterModule& module, const std::string& out) {
    struct stat facts {};
    if (stat(out.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
    const PageInfo info = ReadPageInfo(module, out, 1);
    return info.result == RESULT_OK && info.fields.format == FORMAT_ILBM;
}

// The page added to an existing multi-page file in place, all or nothing.
void EditAlbum(const FilterModule& module, const Picture& picture, const std::string& out,
               const SavePlan& plan, const PagePlacement& placement) {
    const KernelErrorWatch watch;
    std::optional<std::string> refusal;
    const int32_t result = RunGuardedEdit(
        out, EditOf(placement), placement.pageNumber, module.PageForms(),
        [&](const std::string& real) {
            refusal = RefusalToEdit(real, out);
            if (const std::optional<int32_t> count = PageCountOf(module, real); count && !refusal) {
                refusal = MisplacedPage(out, *count, placement);
            }
            if (refusal) return EDIT_REFUSED;
            return EncodePicture(module, picture, plan, real, placement);
        });
    if (refusal) throw Failure(*refusal);
    RequireEncoded(result, picture, out, true, watch);
}

// A single-image file becomes page 1 of a new multi-page file, byte for byte, and the
// page is added to that; the new file replaces it under its exclusive lock.
void TurnIntoAlbum(const FilterModule& module, const Picture& picture, const std::string& out,
                   const SavePlan& plan, const PagePlacement& placement) {
    const FileLock lock(out, FileLock::Purpose::Edit);
    const std::string& real = lock.RealPath();
    if (const auto refusal = RefusalToEdit(real, out)) throw Failure(*refusal);
    if (!IsSingleImage(module, real)) throw TargetAppeared(out + " changed meanwhile");
    if (const auto refusal = MisplacedPage(out, 1, placement)) throw Failure(*refusal);
    OutputFile album(real, OutputFile::Mode::WithStream, OutputFile::Existing::ReplaceLocked);
    WriteAlbumOfOnePage(lock.Fd(), album.Stream(), out);
    album.CloseStream();
    EncodePictureInto(module, picture, plan, album.TempPath(), placement, out);
    album.Commit();
}

void ConvertOnce(const FilterModule& module, const Picture& picture, const std::string& out,
                 const SavePlan& plan, const PagePlacement& placement, bool keepExisting) {
    if (out == STANDARD_OUTPUT) {
        // The module writes files by name; the finished file goes to standard output.
        const TempFile file(".iff");
        EncodePictureInto(module, picture, plan, file.Path(), placement, out);
        CopyFileToStream(file.Path(), stdout, "standard output");
        return;
    }
    // An existing multi-page file is edited in place, all or nothing; anything new is made
    // under a temporary name. A new multi-page file never replaces one made meanwhile.
    if (placement.multiPage && Exists(out)) {
        if (IsSingleImage(module, out)) return TurnIntoAlbum(module, picture, out, plan, placement);
        return EditAlbum(module, picture, out, plan, placement);
    }
    if (const auto refusal = MisplacedPage(out, 0, placement)) throw Failure(*refusal);
    OutputFile file(out,
                    placement.multiPage ? OutputFile::Mode::InPrivateFolder
                                        : OutputFile::Mode::EmptyFile,
                    placement.multiPage || keepExisting ? OutputFile::Existing::NoReplace
                                                        : OutputFile::Existing::Replace);
    EncodePictureInto(module, picture, plan, file.TempPath(), placement, out);
    try {
        file.Commit();
    } catch (const TargetAppeared&) {
        if (keepExisting) throw Failure(out + ": the file exists, and --no-clobber keeps it");
        throw;
    }
}

}  // namespace

void ConvertPictureToIlbm(const FilterModule& module, const Picture& picture,
                          const std::string& out, std::optional<int> depth,
                          const PagePlacement& placement, bool keepExisting) {
    const SavePlan plan = PlanPage(module, picture, depth);
    // A multi-page file that another command created meanwhile is edited instead.
    constexpr int ATTEMPTS = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            ConvertOnce(module, picture, out, plan, placement, keepExisting);
            return;
        } catch (const TargetAppeared&) {
            if (attempt == ATTEMPTS) throw Failure(out + ": another command keeps replacing it");
        }
    }
}

}  // namespace tool

// Editing: the input is an operation (two bytes) and an existing file. The
// operation deletes a page, or saves a small page appended, inserted or in
// place of a page. Whatever the file, the call answers a code and a failed
// call leaves the file byte for byte as it was. When the file was a readable
// multi-page file, the answer and the pages afterwards are exactly the ones
// the operation means, and every old page that reads the same on its own as
// in the file still loads with the same pixels.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "frame/filter_api.h"
#include "fuzz/cat_members.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_host.h"

namespace {

using fuzz::Bytes;
using fuzz::PageImage;
using fuzz::Require;

constexpr size_t MAX_PAGES_CHECKED = 32;

enum class Edit { Delete, Append, Insert, Replace, ReplaceAndInsert };
constexpr int EDIT_KINDS = 5;

struct Operation {
    Edit edit;
    int32_t pageNumber;
    bool largePage;  // more than one 1024-byte piece of page maintenance
};

// Small page numbers, around the page counts of small files, and a few extremes.
int32_t PageNumberFrom(uint8_t byte) {
    static constexpr int32_t EXTREMES[] = {INT32_MIN, INT32_MAX, -2, 100, 65536, -100, 0x40000000, 7};
    if (byte >= 0xf8) return EXTREMES[byte & 7];
    return int32_t(byte % 8) - 1;
}

Operation OperationFrom(uint8_t first, uint8_t second) {
    return {Edit(first % EDIT_KINDS), PageNumberFrom(second), (first & 0x80) != 0};
}

fuzz::PaintedImage NewImage(bool large) {
    return large ? fuzz::PaintedImage{120, 40, 7} : fuzz::PaintedImage{16, 3, 3};
}

int32_t Apply(const Operation& op, const std::string& path) {
    if (op.edit == Edit::Delete) {
        DeleteRequest request{path.c_str(), op.pageNumber};
        return fltDeletePage(&request);
    }
    static constexpr uint32_t FLAGS[] = {0, 0, SAVE_PAGE_INSERT, SAVE_PAGE_REPLACE,
                                         SAVE_PAGE_REPLACE | SAVE_PAGE_INSERT};
    return fuzz::SaveImage(path, NewImage(op.largePage), FORMAT_ILBM_CAT,
                           FLAGS[int(op.edit)], op.pageNumber);
}

bool OneOf(int32_t answer, std::initializer_list<int32_t> codes) {
    for (int32_t code : codes) {
        if (answer == code) return true;
    }
    return false;
}

// A page described and loaded; the answer is 0 when it could not be described.
PageImage DescribedLoad(const std::string& path, uint32_t page) {
    HostFileInfo info{};
    if (fuzz::CheckedFltInfo(path, page, &info) != 1) return PageImage{};
    return fuzz::LoadPage(path, page, fuzz::ExpectedPage{fuzz::DescribedStride(info), info.height});
}

// The page count fltInfo gives through one page, or 0.
int32_t PageCountThrough(const std::string& path, uint32_t page) {
    HostFileInfo info{};
    return fuzz::CheckedFltInfo(path, page, &info) == 1 ? info.pageCount : 0;
}

// The old pages, and whether each reads the same when cut out as a file of its own.
struct Snapshot {
    std::vector<PageImage> pages;
    std::vector<bool> selfContained;
    bool tail = false;  // 8 bytes after the last member that the walk does not read
};

bool ReadsAlike(const Bytes& file, const fuzz::CatMember& member, const PageImage& inFile) {
    const std::string path = fuzz::ScratchPath("member.iff");
    fuzz::WriteFile(path, file.data() + member.start, member.end - member.start);
    return DescribedLoad(path, 1) == inFile;
}

std::optional<Snapshot> ReadableMultiPage(const std::string& path, const Bytes& file) {
    const auto walk = fuzz::WholeCatMembers(file);
    if (!walk) return std::nullopt;
    std::vector<fuzz::CatMember> pages;
    for (const auto& member : walk->members) {
        if (member.page) pages.push_back(member);
    }
    if (pages.empty() || pages.size() > MAX_PAGES_CHECKED) return std::nullopt;
    if (PageCountThrough(path, 1) != int32_t(pages.size())) return std::nullopt;
    Snapshot snapshot;
    snapshot.tail = walk->tail;
    for (size_t k = 0; k < pages.size(); ++k) {
        PageImage image = DescribedLoad(path, uint32_t(k + 1));
        if (image.answer != 1) return std::nullopt;
        snapshot.selfContained.push_back(ReadsAlike(file, pages[k], image));
        snapshot.pages.push_back(std::move(image));
    }
    return snapshot;
}

constexpr int NEW_PAGE = -1;

// The answer an edit of a readable file of n pages gives, and the pages after
// it (old page indexes from 0, NEW_PAGE for the saved one).
struct Outcome {
    int32_t answer = 1;
    std::vector<int> pages;
};

Outcome ExpectedOutcome(const Operation& op, int n) {
    Outcome outcome;
    for (int k = 0; k < n; ++k) outcome.pages.push_back(k);
    const int32_t p = op.pageNumber;
    const bool oldPage = p >= 1 && p <= n;
    switch (op.edit) {
        case Edit::Delete:
            if (p == 0 || p > n) return {-310, outcome.pages};
            if (n == 1) return {-311, outcome.pages};
            outcome.pages.erase(outcome.pages.begin() + (p < 0 ? n - 1 : p - 1));
            break;
        case Edit::Append:
            outcome.pages.push_back(NEW_PAGE);
            break;
        case Edit::Insert: {
            const int before = p == 0 ? 1 : oldPage ? p : n + 1;
            outcome.pages.insert(outcome.pages.begin() + (before - 1), NEW_PAGE);
            break;
        }
        case Edit::Replace:
        case Edit::ReplaceAndInsert:
            outcome.pages[size_t(p == 0 ? 0 : oldPage ? p - 1 : n - 1)] = NEW_PAGE;
            break;
    }
    return outcome;
}

const PageImage& NewPageImage(bool large) {
    static std::optional<PageImage> images[2];
    std::optional<PageImage>& image = images[large ? 1 : 0];
    if (!image) {
        const std::string path = fuzz::ScratchPath("new.iff");
        Require(fuzz::SaveImage(path, NewImage(large), FORMAT_ILBM, 0, 0) == 1,
                "the new page cannot be saved on its own");
        image = DescribedLoad(path, 1);
        Require(image->answer == 1, "the new page does not load on its own");
    }
    return *image;
}

// A page that is sure to be described: the new one, or an old self-contained one.
std::optional<uint32_t> DescribablePage(const Outcome& outcome, const Snapshot& before) {
    for (size_t k = 0; k < outcome.pages.size(); ++k) {
        const int page = outcome.pages[k];
        if (page == NEW_PAGE || before.selfContained[size_t(page)]) return uint32_t(k + 1);
    }
    return std::nullopt;
}

void CheckPagesAfter(const Operation& op, const Outcome& outcome, const Snapshot& before,
                     const std::string& path) {
    if (const auto page = DescribablePage(outcome, before)) {
        Require(PageCountThrough(path, *page) == int32_t(outcome.pages.size()),
                "the edited file has another page count");
    }
    for (size_t k = 0; k < outcome.pages.size(); ++k) {
        const int page = outcome.pages[k];
        if (page != NEW_PAGE && !before.selfContained[size_t(page)]) continue;
        const PageImage& wanted = page == NEW_PAGE ? NewPageImage(op.largePage)
                                                   : before.pages[size_t(page)];
        Require(DescribedLoad(path, uint32_t(k + 1)) == wanted,
                page == NEW_PAGE ? "the new page is not where it belongs"
                                 : "an old page was lost or changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const Operation op = OperationFrom(data[0], data[1]);
    const Bytes file(data + 2, data + size);
    const std::string path = fuzz::ScratchPath("edit.iff");
    fuzz::WriteFile(path, file);
    const std::optional<Snapshot> before = ReadableMultiPage(path, file);
    const int32_t answer = Apply(op, path);
    if (op.edit == Edit::Delete) {
        Require(OneOf(answer, {1, 0, -7, -9, -14, -310, -311}), "delete answers an unknown code");
    } else {
        Require(OneOf(answer, {1, 0, -1, -3, -7, -9, -14}), "save answers an unknown code");
    }
    if (answer != 1) Require(fuzz::ReadFile(path) == file, "a failed edit changed the file");
    if (!before) return 0;
    const Outcome outcome = ExpectedOutcome(op, int(before->pages.size()));
    // A new page cannot go after a tail, where the walk would read the tail as a
    // member: such a save is refused and the file left as it was.
    if (before->tail && op.edit != Edit::Delete && answer == -7) return 0;
    Require(answer == outcome.answer, "an edit of a readable file answers otherwise");
    if (answer == 1) CheckPagesAfter(op, outcome, *before, path);
    return 0;
}

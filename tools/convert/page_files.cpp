/*
 * Splits an ILBM input into one file per page. WriteEveryPage takes the page count from page 1,
 * makes the folder, then names, writes and reports the pages in rising order. WritePage sends
 * image formats straight to ConvertIlbmToImage, while ILBM output wraps the page as a Picture over
 * a SpooledPage and goes through the saving route. A Failure on one page leaves the loop, so later
 * pages are not begun.
 */
#include "tools/convert/page_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <iostream>
#include <memory>

#include "tools/common/system_error.h"
#include "tools/common/tool_errors.h"
#include "tools/convert/ilbm_to_image.h"
#include "tools/convert/image_to_ilbm.h"
#include "tools/convert/page_spool.h"
#include "tools/convert/picture.h"
#include "tools/module_host/ilbm_input.h"
#include "tools/safe_files/file_paths.h"
#include "tools/safe_files/interruption.h"

namespace tool {

namespace {

// The last dot ends the stem, so "a.b.iff" gives "a.b"; a name whose only dot comes first, such as
// ".iff", stays whole.
std::string StemOf(const std::string& inputName) {
    if (inputName == "standard input") return "page";
    const std::string name = SplitPath(inputName).name;
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void MakeFolder(const std::string& folder) {
    // EEXIST also covers a plain file of that name, so stat decides; it follows links, so a link
    // to a folder is accepted.
    if (mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat facts {};
        if (stat(folder.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) return;
        throw Failure(folder + ": not a folder");
    }
    throw Failure(SystemFailure(folder + ": cannot make the folder"));
}

void WritePage(const FilterModule& module, IlbmInput& input, uint32_t page,
               const std::string& out, FileKind kind) {
    if (kind != FileKind::Ilbm) {
        ConvertIlbmToImage(module, input, out, kind, page, false);
        return;
    }
    const Picture picture(input.Name(), std::make_shared<const SpooledPage>(module, input, page));
    ConvertPictureToIlbm(module, picture, out, std::nullopt, PagePlacement{}, false);
}

}  // namespace

std::string PageFileName(const std::string& folder, const std::string& inputName, uint32_t page,
                         uint32_t pageCount, FileKind kind) {
    const std::string widest = std::to_string(pageCount);
    std::string number = std::to_string(page);
    // Of 120 pages, page 7 is padded by two zeros to 007.
    if (number.size() < widest.size()) number.insert(0, widest.size() - number.size(), '0');
    std::string path = folder;
    // An empty folder gets no slash, which would turn the name into a path from the root.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + StemOf(inputName) + "-" + number + KindExtension(kind);
}

void WriteEveryPage(const FilterModule& module, IlbmInput& input, const std::string& folder,
                    FileKind kind) {
    const PageInfo first = input.Describe(module, 1);
    RequireDescribed(input, first, 1);
    const auto count = static_cast<uint32_t>(first.fields.pageCount);
    MakeFolder(folder);
    for (uint32_t page = 1; page <= count; ++page) {
        // Each file is named once it is in place, while signals are held, so that a split
        // ended by a signal has named exactly the files it wrote.
        EndHoldBeforeTheNextOutput();
        const std::string out = PageFileName(folder, input.Name(), page, count, kind);
        WritePage(module, input, page, out, kind);
        // endl flushes, so a reader of a pipe sees the name before the next page is begun.
        std::cout << out << std::endl;
    }
}

}  // namespace tool

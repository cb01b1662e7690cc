// `ilbm pages FILE`: every page with its description, from fltInfo per page.
#include <iostream>

#include "frame/result_codes.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/file_lock.h"
#include "tools/page_info.h"
#include "tools/result_text.h"
#include "tools/tool_errors.h"

namespace tool {

int RunPages(const Words& words) {
    const CommandLine line(words, {});
    line.ExpectPositional(1, "FILE");
    const std::string& path = line.Positional()[0];

    const FileLock lock(path, FileLock::Purpose::Read);
    const FilterModule module;
    const PageInfo first = ReadPageInfo(module, path, 1);
    if (first.result != RESULT_OK) throw Failure(path + ": " + ResultText(first.result));
    const int32_t count = first.fields.pageCount;
    std::cout << path << ": " << FormatName(first.fields.format) << ", " << count
              << (count == 1 ? " page" : " pages") << "\n";

    // In a multi-page file only the page asked for is read, so each page answers for itself.
    int status = EXIT_OK;
    for (int32_t page = 1; page <= count; ++page) {
        const PageInfo info = page == 1 ? first : ReadPageInfo(module, path, page);
        std::cout << "page " << page << ": ";
        if (info.result == RESULT_OK) {
            std::cout << PageSummary(info.fields) << "\n";
        } else {
            std::cout << "cannot be read: " << ResultText(info.result) << "\n";
            status = EXIT_FAILED;
        }
    }
    return status;
}

}  // namespace tool

// `ilbm delete FILE N`: removes page N of a multi-page file with fltDeletePage.
#include <iostream>

#include "frame/result_codes.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/filter_module.h"
#include "tools/result_text.h"
#include "tools/tool_errors.h"

namespace tool {

int RunDelete(const Words& words) {
    const CommandLine line(words, {});
    line.ExpectPositional(2, "FILE and page number N");
    const std::string& path = line.Positional()[0];
    const auto page = static_cast<int32_t>(ParseNumber(line.Positional()[1], "N", 1, INT32_MAX));

    const FilterModule module;
    DeleteRequest request{};
    request.fileName = path.c_str();
    request.pageNumber = page;
    const int32_t result = module.DeletePage()(&request);
    if (result == RESULT_NOT_THIS_FORMAT) {
        throw Failure(path + ": not a multi-page ILBM file (CAT): " + ResultText(result));
    }
    if (result != RESULT_OK) {
        throw Failure(path + ": cannot delete page " + std::to_string(page) + ": " +
                      ResultText(result));
    }
    return EXIT_OK;
}

}  // namespace tool

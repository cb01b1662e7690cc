// `ilbm delete FILE N`: removes page N of a multi-page file with fltDeletePage.
#include <iostream>
#include <optional>

#include "frame/protocol/result_codes.h"
#include "tools/cli/command_line.h"
#include "tools/commands.h"
#include "tools/common/result_text.h"
#include "tools/common/system_error.h"
#include "tools/common/tool_errors.h"
#include "tools/module_host/edit_check.h"
#include "tools/module_host/filter_module.h"
#include "tools/safe_files/guarded_edit.h"

namespace tool {

// Takes a file and a page number and hands the removal to RunGuardedEdit as a callback, which
// works on the real path it is given. The callback can return only a result code, so a refusal's
// text leaves it through the captured optional. Every outcome but RESULT_OK becomes a Failure once
// the guarded edit has returned.
int RunDelete(const Words& words) {
    const CommandLine line(words, {});
    line.ExpectPositional(2, "FILE and page number N");
    const std::string& path = line.Positional()[0];
    // Pages count from 1, and the upper bound is the largest value the int32_t cast can hold.
    const auto page = static_cast<int32_t>(ParseNumber(line.Positional()[1], "N", 1, INT32_MAX));

    const FilterModule module;
    const KernelErrorWatch watch;
    std::optional<std::string> refusal;
    const int32_t result = RunGuardedEdit(
        path, PageEdit::Delete, page, module.PageForms(), [&](const std::string& realPath) {
            refusal = RefusalToEdit(realPath, path);
            if (refusal) return EDIT_REFUSED;
            DeleteRequest request{};
            request.fileName = realPath.c_str();
            request.pageNumber = page;
            return module.DeletePage()(&request);
        });
    // Tested before the result code, because a refusal also yields EDIT_REFUSED and its own text
    // should be the one reported.
    if (refusal) throw Failure(*refusal);
    if (result == RESULT_NOT_THIS_FORMAT) {
        throw Failure(path + ": not a multi-page ILBM file (CAT): " + ResultText(result));
    }
    if (result != RESULT_OK) {
        throw Failure(path + ": cannot delete page " + std::to_string(page) + ": " +
                      watch.Cause(result));
    }
    return EXIT_OK;
}

}  // namespace tool

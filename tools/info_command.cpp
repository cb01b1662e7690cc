// `ilbm info FILE [--page N] [--json]`: one page's description from fltInfo.
#include <cstdio>
#include <iostream>

#include "frame/result_codes.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/file_lock.h"
#include "tools/page_info.h"
#include "tools/tool_errors.h"

namespace tool {

int RunInfo(const Words& words) {
    const CommandLine line(words, {{"--page", true}, {"--json", false}});
    line.ExpectPositional(1, "FILE");
    const std::string& path = line.Positional()[0];
    const auto pageValue = line.Value("--page");
    const auto page =
        static_cast<uint32_t>(pageValue ? ParseNumber(*pageValue, "--page", 1, INT32_MAX) : 1);
    const bool json = line.Has("--json");

    const FileLock lock(path, FileLock::Purpose::Read);
    const FilterModule module;
    const PageInfo info = ReadPageInfo(module, path, page);
    try {
        RequireDescribed(info, path, page);
    } catch (const Failure& failure) {
        if (json) std::cout << FailureJson(path, info.result, failure.what());
        throw;
    }
    std::cout << (json ? PageInfoJson(path, info.fields) : PageInfoText(path, info.fields));
    return EXIT_OK;
}

}  // namespace tool

// `ilbm info FILE... [--page N] [--json] [--chunks] [--strict]`: one page's description
// from fltInfo and the page's own chunks, or the chunk listing of each file.
#include <iostream>

#include "frame/protocol/result_codes.h"
#include "tools/cli/command_line.h"
#include "tools/commands.h"
#include "tools/common/tool_errors.h"
#include "tools/module_host/chunk_listing.h"
#include "tools/module_host/ilbm_input.h"
#include "tools/module_host/page_facts.h"
#include "tools/module_host/page_info.h"

namespace tool {

namespace {

struct InfoOptions {
    uint32_t page = 1;
    bool json = false;
    bool chunks = false;
    bool strict = false;
};

void ListChunks(const std::string& path, const InfoOptions& options) {
    IlbmInput input(path, true);
    const IffStructure& structure = input.Structure();
    std::cout << (options.json ? ChunkListingJson(input.Name(), structure)
                               : ChunkListingText(input.Name(), structure));
}

void DescribeOne(const FilterModule& module, const std::string& path, const InfoOptions& options) {
    IlbmInput input(path, options.strict);
    const PageInfo info = input.Describe(module, options.page);
    try {
        RequireDescribed(input, info, options.page);
    } catch (const Failure& failure) {
        if (options.json) std::cout << FailureJson(input.Name(), info.result, failure.what());
        throw;
    }
    const std::vector<const IffChunk*> pages = PagesReadBy(module, input.Structure());
    const size_t index = info.fields.pageNumber - 1;
    std::optional<PageFacts> facts;
    if (index < pages.size()) facts = ReadPageFacts(*pages[index]);
    const PageFacts* shown = facts ? &*facts : nullptr;
    const std::string name = module.FileName();
    std::cout << (options.json ? PageInfoJson(input.Name(), name, info.fields, shown)
                               : PageInfoText(input.Name(), name, info.fields, shown));
}

}  // namespace

int RunInfo(const Words& words) {
    const CommandLine line(words, {{"--page", true}, {"--json", false}, {"--chunks", false},
                                   {"--strict", false}});
    if (line.Positional().empty()) throw UsageError("missing FILE");
    InfoOptions options;
    if (const auto pageValue = line.Value("--page")) {
        options.page = static_cast<uint32_t>(ParseNumber(*pageValue, "--page", 1, INT32_MAX));
    }
    options.json = line.Has("--json");
    options.chunks = line.Has("--chunks");
    options.strict = line.Has("--strict");
    if (options.chunks && line.Has("--page")) throw UsageError("--chunks lists every page; drop --page");

    std::optional<FilterModule> module;
    if (!options.chunks) module.emplace();
    return ForEachFile(line.Positional(), [&](const std::string& path, bool first) {
        if (!first && !options.json) std::cout << "\n";
        if (options.chunks) {
            ListChunks(path, options);
        } else {
            DescribeOne(*module, path, options);
        }
        return true;
    });
}

}  // namespace tool

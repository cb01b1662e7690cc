// `ilbm pages FILE... [--json] [--strict]`: every page with its description, from
// fltInfo per page (per member of a multi-page file).
#include <iostream>
#include <sstream>

#include "frame/protocol/result_codes.h"
#include "tools/cli/command_line.h"
#include "tools/commands.h"
#include "tools/common/result_text.h"
#include "tools/common/tool_errors.h"
#include "tools/module_host/ilbm_input.h"
#include "tools/module_host/member_pages.h"
#include "tools/module_host/page_info.h"

namespace tool {

namespace {

// The page number is kept apart from the description because the description's own number means
// nothing when the page was refused.
struct PageLine {
    int32_t page;
    PageInfo info;
};

// A sound multi-page file is walked once; any other file is asked about page by page.
std::vector<PageLine> DescribeEveryPage(const FilterModule& module, IlbmInput& input,
                                        const PageInfo& first) {
    std::vector<PageLine> lines;
    // An empty answer means that the file cannot be described in one walk, and control falls
    // through to the loop below.
    if (const auto members = DescribeMembers(module, input, first)) {
        for (size_t index = 0; index < members->size(); ++index) {
            // Members are indexed from 0 and pages numbered from 1.
            lines.push_back({static_cast<int32_t>(index + 1), (*members)[index]});
        }
        return lines;
    }
    for (int32_t page = 1; page <= first.fields.pageCount; ++page) {
        // Page 1 was described by the caller already and is reused. A refused page is stored like
        // the others, with its result code, and does not end the loop.
        lines.push_back({page, page == 1 ? first : input.Describe(module, static_cast<uint32_t>(page))});
    }
    return lines;
}

std::string PagesText(IlbmInput& input, const PageInfo& first, const std::vector<PageLine>& lines) {
    std::ostringstream text;
    const int32_t count = first.fields.pageCount;
    text << input.Name() << ": " << FormatName(first.fields.format) << ", " << count
         << (count == 1 ? " page" : " pages") << "\n";
    for (const PageLine& line : lines) {
        text << "page " << line.page << ": ";
        if (line.info.result == RESULT_OK) {
            text << PageSummary(line.info.fields) << "\n";
        } else {
            // The reason is asked for by page number, since the code alone does not say which page
            // it concerns.
            text << "cannot be read: "
                 << input.RefusalText(line.info.result, static_cast<uint32_t>(line.page)) << "\n";
        }
    }
    return text.str();
}

// Builds one object per file. A readable page lists its fields; a refused one has "pageNumber",
// "result" and "error" instead, so the array keeps one entry for each line.
std::string PagesJson(IlbmInput& input, const PageInfo& first, const std::vector<PageLine>& lines) {
    std::ostringstream json;
    json << "{\"file\": " << JsonString(input.Name()) << ", \"format\": " << first.fields.format
         << ", \"formatName\": " << JsonString(FormatName(first.fields.format))
         << ", \"pageCount\": " << first.fields.pageCount << ", \"pages\": [";
    for (size_t i = 0; i < lines.size(); ++i) {
        const PageLine& line = lines[i];
        // The comma goes before each entry but the first, so an empty list still gives valid JSON.
        json << (i == 0 ? "{" : ", {");
        if (line.info.result == RESULT_OK) {
            json << PageFieldsJson(line.info.fields, nullptr);
        } else {
            json << "\"pageNumber\": " << line.page << ", \"result\": " << line.info.result
                 << ", \"error\": "
                 << JsonString(input.RefusalText(line.info.result, static_cast<uint32_t>(line.page)));
        }
        json << "}";
    }
    json << "]}\n";
    return json.str();
}

// Answers whether every page could be read.
bool ListPages(const FilterModule& module, const std::string& path, bool json, bool strict) {
    IlbmInput input(path, strict);
    const PageInfo first = input.Describe(module, 1);
    // Without a description of page 1 there is no page count to go by, so the whole file fails.
    // With --json the failure is also printed as an object, before the exception leaves.
    if (first.result != RESULT_OK) {
        const std::string message = input.Name() + ": " + input.RefusalText(first.result, 1);
        if (json) std::cout << FailureJson(input.Name(), first.result, message);
        throw Failure(message);
    }
    const std::vector<PageLine> lines = DescribeEveryPage(module, input, first);
    // Printed before the results are checked, so that a file with some unreadable pages still gets
    // its full listing.
    std::cout << (json ? PagesJson(input, first, lines) : PagesText(input, first, lines));
    for (const PageLine& line : lines) {
        if (line.info.result != RESULT_OK) return false;
    }
    return true;
}

}  // namespace

int RunPages(const Words& words) {
    const CommandLine line(words, {{"--json", false}, {"--strict", false}});
    // Checked before the module is constructed, so that a wrong command line is reported first.
    if (line.Positional().empty()) throw UsageError("missing FILE");
    const bool json = line.Has("--json");
    // One module serves all the files. The lambda holds it by reference, which is sound only while
    // ForEachFile runs inside this function.
    const FilterModule module;
    return ForEachFile(line.Positional(), [&](const std::string& path, bool) {
        return ListPages(module, path, json, line.Has("--strict"));
    });
}

}  // namespace tool

// What fltInfo says about one page of a file, and how the commands print it.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_records.h"
#include "tools/module_host/filter_module.h"

struct PageFacts;

namespace tool {

struct PageInfo {
    int32_t result = 0;  // fltInfo's answer; the fields below hold only when it is 1
    HostFileInfo fields{};
};

// Opens path with KernelOpen and asks fltInfo about pageNumber (0 and 1: the first page).
// Throws Failure, naming name (by default path), when the file cannot be opened.
PageInfo ReadPageInfo(const FilterModule& module, const std::string& path, uint32_t pageNumber,
                      const std::string& name = "");

std::string FormatName(int32_t format);
std::string ColorOrderName(int32_t colorOrder);
std::string ColorKindName(int32_t colorKind);
std::string CompressionText(const HostFileInfo& fields);  // without trailing blanks

// Every field, one per line, the module that read the page, and what the page's chunks
// add (facts may be nullptr).
std::string PageInfoText(const std::string& path, const std::string& module,
                         const HostFileInfo& fields, const PageFacts* facts);
// The same as the members of a JSON object, without braces.
std::string PageFieldsJson(const HostFileInfo& fields, const PageFacts* facts);
// The same as one JSON object with the file's name.
std::string PageInfoJson(const std::string& path, const std::string& module,
                         const HostFileInfo& fields, const PageFacts* facts);
std::string FailureJson(const std::string& path, int32_t result, const std::string& message);
// One line for `ilbm pages`.
std::string PageSummary(const HostFileInfo& fields);

// text as a JSON string: UTF-8 sequences as they are, every other byte escaped (read as
// Latin-1), so the output is valid UTF-8 whatever the bytes.
std::string JsonString(const std::string& text);

}  // namespace tool

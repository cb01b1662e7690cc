// What fltInfo says about one page of a file, and how the commands print it.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_records.h"
#include "tools/filter_module.h"

namespace tool {

struct PageInfo {
    int32_t result = 0;  // fltInfo's answer; the fields below hold only when it is 1
    HostFileInfo fields{};
};

// Opens path with KernelOpen and asks fltInfo about pageNumber (0 and 1: the first page).
// Throws Failure when the file cannot be opened.
PageInfo ReadPageInfo(const FilterModule& module, const std::string& path, uint32_t pageNumber);

// Throws Failure, in words, unless the description succeeded and is of the page asked for.
void RequireDescribed(const PageInfo& info, const std::string& path, uint32_t pageNumber);

std::string FormatName(int32_t format);
std::string ColorOrderName(int32_t colorOrder);
std::string ColorKindName(int32_t colorKind);
std::string CompressionText(const HostFileInfo& fields);  // without trailing blanks

// Every field, one per line.
std::string PageInfoText(const std::string& path, const HostFileInfo& fields);
// Every field, as one JSON object.
std::string PageInfoJson(const std::string& path, const HostFileInfo& fields);
std::string FailureJson(const std::string& path, int32_t result, const std::string& message);
// One line for `ilbm pages`.
std::string PageSummary(const HostFileInfo& fields);

std::string JsonString(const std::string& text);

}  // namespace tool

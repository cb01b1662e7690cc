// The filter module, loaded at run time and called by its exported names, as a host does.
#pragma once

#include <string>

#include "host/host_records.h"

namespace tool {

using InfoEntry = int32_t (*)(InfoRequest*);
using LoadEntry = int32_t (*)(LoadRequest*);
using SaveEntry = int32_t (*)(SaveRequest*);
using DeleteEntry = int32_t (*)(DeleteRequest*);

class FilterModule {
public:
    // Finds and loads libilbmfilter.so (see ModuleSearchText); throws Failure when it cannot.
    FilterModule();
    ~FilterModule();
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;

    // Each throws Failure when the module lacks the entry point.
    InfoEntry Info() const;
    LoadEntry Load() const;
    SaveEntry Save() const;
    DeleteEntry DeletePage() const;

    const std::string& Path() const { return path_; }

private:
    void* Entry(const char* name) const;

    void* library_ = nullptr;
    std::string path_;
};

// Where the module is looked for, in order, for the help text.
const char* ModuleSearchText();

}  // namespace tool

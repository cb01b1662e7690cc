// The filter module, loaded at run time and called by its exported names, as a host does.
#pragma once

#include <string>

#include "frame/filter_api.h"

namespace tool {

using InfoEntry = FltInfoEntry;
using LoadEntry = FltLoadEntry;
using SaveEntry = FltSaveEntry;
using DeleteEntry = FltDeleteEntry;

class FilterModule {
public:
    // Finds and loads the module (see ModuleSearchText); throws Failure when it cannot.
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

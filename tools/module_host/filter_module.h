// The filter module, loaded at run time and called by its exported names, as a host does.
#pragma once

#include <string>

#include "frame/filter_api.h"
#include "ilbm/structure/cat_members.h"

namespace tool {

using InfoEntry = FltInfoEntry;
using LoadEntry = FltLoadEntry;
using SaveEntry = FltSaveEntry;
using DeleteEntry = FltDeleteEntry;

// The two modules: every IFF picture as the Amiga displays it (libiffpictures), or
// ILBM exactly as its definition reads it (libilbmfilter). Writing is the same.
enum class Reading { Pictures, Exact };

// The reading the command was asked for (--exact), set once before any command runs.
void ChooseReading(Reading reading);

class FilterModule {
public:
    // Finds and loads the chosen reading's module (see ModuleSearchText); throws Failure
    // when it cannot.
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
    // The module's file name, as `info` shows it.
    std::string FileName() const;
    // Whether it reads every IFF picture FORM (PBM, ACBM, ...) as a page.
    bool ReadsEveryPicture() const { return reading_ == Reading::Pictures; }
    // The FORM types it numbers as pages, in reading and editing alike.
    PageFormTest PageForms() const { return ReadsEveryPicture() ? IsPictureForm : IsIlbmForm; }

private:
    void* Entry(const char* name) const;

    void* library_ = nullptr;
    std::string path_;
    Reading reading_;
};

// Where the module is looked for, in order, for the help text.
const char* ModuleSearchText();

}  // namespace tool

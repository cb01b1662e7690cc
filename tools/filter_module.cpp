/*
 * Finds the filter module, loads it and hands out its entry points as typed function pointers. The
 * constructor tries the candidate paths in order and keeps the first that loads, so a finished
 * object always has a library. Entry points are looked up by name at each request, and a missing
 * one throws only when it is asked for. The pointers must not outlive the object, whose destructor
 * closes the library.
 */
#include "tools/filter_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "tools/tool_errors.h"

namespace tool {

namespace {

// The module's SONAME (libilbmfilter.so.0), then its development link, in each folder.
constexpr const char* MODULE_FILES[] = {ILBM_MODULE_SONAME, "libilbmfilter.so"};

std::string ExecutableFolder() {
    std::vector<char> path(4096);
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    std::string executable(path.data(), static_cast<size_t>(length));
    const size_t slash = executable.rfind('/');
    return slash == std::string::npos ? std::string() : executable.substr(0, slash);
}

// The first of the module's file names present in the folder, or none.
std::string ModuleIn(const std::string& folder) {
    // The SONAME comes first, so the development link is used only where that name is absent.
    for (const char* file : MODULE_FILES) {
        std::string candidate = folder + file;
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    }
    return {};
}

// The candidates in the order ModuleSearchText gives.
std::vector<std::string> Candidates() {
    std::vector<std::string> candidates;
    // A set variable is the only candidate: if it fails to load, no other place is tried. An empty
    // value counts as unset.
    if (const char* named = std::getenv("ILBM_MODULE"); named != nullptr && *named != '\0') {
        candidates.push_back(named);
        return candidates;
    }
    const std::string folder = ExecutableFolder();
    if (!folder.empty()) {
        for (const char* place : {"/", "/../frame/", "/../lib/"}) {
            std::string candidate = ModuleIn(folder + place);
            // Presence is all that was checked, so a file that exists but does not load still
            // leaves the later candidates to try.
            if (!candidate.empty()) candidates.push_back(std::move(candidate));
        }
    }
    // A name without a slash makes dlopen search the system's library paths.
    candidates.push_back(MODULE_FILES[0]);  // the dynamic linker's own search
    return candidates;
}

}  // namespace

FilterModule::FilterModule() {
    std::string lastError;
    for (const std::string& candidate : Candidates()) {
        // RTLD_NOW makes unresolved symbols fail here, where the next candidate can still be
        // tried, rather than at a first call.
        library_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ != nullptr) {
            path_ = candidate;
            return;
        }
        // Each failure replaces the one before, so the final message gives the reason for the last
        // candidate only.
        const char* error = dlerror();
        lastError = error != nullptr ? error : candidate;
    }
    throw Failure("cannot load the ILBM filter module: " + lastError +
                  " (set ILBM_MODULE to the path of " ILBM_MODULE_SONAME ")");
}

FilterModule::~FilterModule() {
    if (library_ != nullptr) dlclose(library_);
}

void* FilterModule::Entry(const char* name) const {
    void* entry = dlsym(library_, name);
    if (entry == nullptr) throw Failure("the module " + path_ + " has no entry point " + name);
    return entry;
}

InfoEntry FilterModule::Info() const { return reinterpret_cast<InfoEntry>(Entry("fltInfo")); }
LoadEntry FilterModule::Load() const { return reinterpret_cast<LoadEntry>(Entry("fltLoad")); }
SaveEntry FilterModule::Save() const { return reinterpret_cast<SaveEntry>(Entry("fltSave")); }
DeleteEntry FilterModule::DeletePage() const {
    return reinterpret_cast<DeleteEntry>(Entry("fltDeletePage"));
}

const char* ModuleSearchText() {
    return "The filter module " ILBM_MODULE_SONAME " (or libilbmfilter.so) is looked for in\n"
           "this order: the file named by the ILBM_MODULE environment variable (only there,\n"
           "when it is set); beside the ilbm executable; in ../frame/ relative to it (the\n"
           "build tree); in ../lib/ relative to it (an installed tree); then by the\n"
           "system's library search path.\n";
}

}  // namespace tool

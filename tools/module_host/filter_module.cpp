/*
 * Loads one of two filter libraries at run time and hands out its exported functions as typed
 * pointers. The constructor copies the process-wide reading, so ChooseReading must run first and a
 * later change leaves existing objects as they are. It then tries the candidate paths in order and
 * keeps the first that loads. The destructor closes the library, so no entry pointer may be used
 * after its FilterModule is gone.
 */
#include "tools/module_host/filter_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "tools/common/tool_errors.h"

namespace tool {

namespace {

struct ModuleName {
    const char* soname;    // libiffpictures.so.0, found first in each folder
    const char* devLink;   // libiffpictures.so
    const char* variable;  // the environment variable that names it
};

constexpr ModuleName PICTURES_MODULE{ILBM_PICTURES_SONAME, "libiffpictures.so", "ILBM_MODULE"};
constexpr ModuleName EXACT_MODULE{ILBM_MODULE_SONAME, "libilbmfilter.so", "ILBM_EXACT_MODULE"};

// Written once by main, before any command runs, and only read after that.
Reading chosenReading = Reading::Pictures;

const ModuleName& NameOf(Reading reading) {
    return reading == Reading::Exact ? EXACT_MODULE : PICTURES_MODULE;
}

std::string ExecutableFolder() {
    std::vector<char> path(4096);
    // readlink writes no terminating zero, so the string is built from the returned length. When
    // the link cannot be read, the empty result makes Candidates skip the places relative to the
    // executable.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    std::string executable(path.data(), static_cast<size_t>(length));
    const size_t slash = executable.rfind('/');
    return slash == std::string::npos ? std::string() : executable.substr(0, slash);
}

// The first of the module's file names present in the folder, or none.
std::string ModuleIn(const std::string& folder, const ModuleName& module) {
    for (const char* file : {module.soname, module.devLink}) {
        std::string candidate = folder + file;
        // This tests only that the name exists; whether the file is a loadable library is decided
        // later by dlopen.
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    }
    return {};
}

// The candidates in the order ModuleSearchText gives.
std::vector<std::string> Candidates(const ModuleName& module) {
    std::vector<std::string> candidates;
    // A set variable ends the search: its path is the only candidate, so a wrong path fails
    // instead of quietly loading another library. An empty value counts as unset.
    if (const char* named = std::getenv(module.variable); named != nullptr && *named != '\0') {
        candidates.push_back(named);
        return candidates;
    }
    const std::string folder = ExecutableFolder();
    if (!folder.empty()) {
        // For an executable in /opt/x/bin these give /opt/x/bin/, /opt/x/bin/../frame/ and
        // /opt/x/bin/../lib/.
        for (const char* place : {"/", "/../frame/", "/../lib/"}) {
            std::string candidate = ModuleIn(folder + place, module);
            if (!candidate.empty()) candidates.push_back(std::move(candidate));
        }
    }
    candidates.push_back(module.soname);  // the dynamic linker's own search
    return candidates;
}

}  // namespace

void ChooseReading(Reading reading) { chosenReading = reading; }

FilterModule::FilterModule() : reading_(chosenReading) {
    const ModuleName& module = NameOf(reading_);
    std::string lastError;
    for (const std::string& candidate : Candidates(module)) {
        // RTLD_NOW resolves the library's functions at once, so one with an unresolved symbol
        // fails here, where the next candidate can still be tried, and not in the middle of a
        // later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
        library_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ != nullptr) {
            path_ = candidate;
            return;
        }
        const char* error = dlerror();
        // Each failure overwrites the one before, so the exception quotes the reason for the last
        // candidate.
        lastError = error != nullptr ? error : candidate;
    }
    throw Failure("cannot load the ILBM filter module: " + lastError + " (set " +
                  module.variable + " to the path of " + module.soname + ")");
}

FilterModule::~FilterModule() {
    if (library_ != nullptr) dlclose(library_);
}

void* FilterModule::Entry(const char* name) const {
    // The name is looked up on every call; nothing is cached, and a null address counts as a
    // missing entry point.
    void* entry = dlsym(library_, name);
    if (entry == nullptr) throw Failure("the module " + path_ + " has no entry point " + name);
    return entry;
}

std::string FilterModule::FileName() const {
    const size_t slash = path_.rfind('/');
    // A library found by the dynamic linker's own search has a bare name as its path, which is
    // returned whole.
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

// These casts are unchecked: the function types must match what the library exports under each
// name, or the calls misbehave without any error here.
InfoEntry FilterModule::Info() const { return reinterpret_cast<InfoEntry>(Entry("fltInfo")); }
LoadEntry FilterModule::Load() const { return reinterpret_cast<LoadEntry>(Entry("fltLoad")); }
SaveEntry FilterModule::Save() const { return reinterpret_cast<SaveEntry>(Entry("fltSave")); }
DeleteEntry FilterModule::DeletePage() const {
    return reinterpret_cast<DeleteEntry>(Entry("fltDeletePage"));
}

// This text repeats by hand the order that Candidates builds, so a change to one needs the same
// change in the other.
const char* ModuleSearchText() {
    return "Files are read through " ILBM_PICTURES_SONAME ", which reads every IFF picture\n"
           "as the Amiga displays it, or with --exact through " ILBM_MODULE_SONAME ", which\n"
           "reads ILBM exactly as its definition does; writing is the same through both.\n"
           "The module (or its link libiffpictures.so, libilbmfilter.so) is looked for in\n"
           "this order: the file named by the ILBM_MODULE environment variable\n"
           "(ILBM_EXACT_MODULE with --exact; only there, when it is set); beside the ilbm\n"
           "executable; in ../frame/ relative to it (the build tree); in ../lib/ relative\n"
           "to it (an installed tree); then by the system's library search path.\n";
}

}  // namespace tool

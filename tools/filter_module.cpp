#include "tools/filter_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "tools/tool_errors.h"

namespace tool {

namespace {

constexpr const char* MODULE_FILE = "libilbmfilter.so";

std::string ExecutableFolder() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    std::string executable(path.data(), static_cast<size_t>(length));
    const size_t slash = executable.rfind('/');
    return slash == std::string::npos ? std::string() : executable.substr(0, slash);
}

// The candidates in the order ModuleSearchText gives.
std::vector<std::string> Candidates() {
    std::vector<std::string> candidates;
    if (const char* named = std::getenv("ILBM_MODULE"); named != nullptr && *named != '\0') {
        candidates.push_back(named);
        return candidates;
    }
    const std::string folder = ExecutableFolder();
    if (!folder.empty()) {
        for (const char* place : {"/", "/../frame/", "/../lib/"}) {
            const std::string candidate = folder + place + MODULE_FILE;
            if (access(candidate.c_str(), F_OK) == 0) candidates.push_back(candidate);
        }
    }
    candidates.push_back(MODULE_FILE);  // the dynamic linker's own search
    return candidates;
}

}  // namespace

FilterModule::FilterModule() {
    std::string lastError;
    for (const std::string& candidate : Candidates()) {
        library_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ != nullptr) {
            path_ = candidate;
            return;
        }
        const char* error = dlerror();
        lastError = error != nullptr ? error : candidate;
    }
    throw Failure("cannot load the ILBM filter module: " + lastError +
                  " (set ILBM_MODULE to the path of libilbmfilter.so)");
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
    return "The filter module libilbmfilter.so is looked for in this order: the file\n"
           "named by the ILBM_MODULE environment variable (only there, when it is set);\n"
           "beside the ilbm executable; in ../frame/ relative to it (the build tree);\n"
           "in ../lib/ relative to it (an installed tree); then by the system's library\n"
           "search path.\n";
}

}  // namespace tool

#include "hosts/gdk-pixbuf/filter_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace pixbuf_host {

namespace {

// The module that reads the most kinds of picture first; each by its SONAME, then its
// development link.
constexpr const char* MODULE_FILES[] = {"libiffpictures" ILBM_SONAME_SUFFIX, "libiffpictures.so",
                                        "libilbmfilter" ILBM_SONAME_SUFFIX, "libilbmfilter.so"};

// The folder of the file this code was loaded from (the loader, or a program that
// links it), where a built or installed module sits beside or near it: in the build
// tree ../../frame/, in an installed tree the prefix's lib/ folder.
std::string OwnFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

std::vector<std::string> Candidates() {
    if (const char* named = std::getenv("ILBM_MODULE"); named != nullptr && *named != '\0') {
        return {named};
    }
    std::vector<std::string> candidates;
    const std::string folder = OwnFolder();
    if (!folder.empty()) {
        for (const char* place : {"/", "/../../frame/", "/" ILBM_PIXBUF_LOADER_TO_LIB "/"}) {
            for (const char* file : MODULE_FILES) {
                const std::string candidate = folder + place + file;
                if (access(candidate.c_str(), F_OK) == 0) candidates.push_back(candidate);
            }
        }
    }
    for (const char* file : MODULE_FILES) candidates.push_back(file);  // the dynamic linker's search
    return candidates;
}

template <typename Entry>
void Find(void* library, const char* name, Entry& entry) {
    void* symbol = dlsym(library, name);
    std::memcpy(&entry, &symbol, sizeof entry);  // an object pointer to a function pointer
}

FilterEntries Open() {
    FilterEntries entries;
    for (const std::string& candidate : Candidates()) {
        void* library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* error = dlerror();
            entries.error = error != nullptr ? error : candidate;
            continue;
        }
        Find(library, "fltInfo", entries.info);
        Find(library, "fltLoad", entries.load);
        Find(library, "fltSave", entries.save);
        // dlsym searches the module's own dependencies, its kernel among them.
        Find(library, "KernelOpen", entries.kernel.open);
        Find(library, "KernelClose", entries.kernel.close);
        Find(library, "KernelPaletteSize", entries.kernel.paletteSize);
        Find(library, "KernelGetPaletteEntries", entries.kernel.paletteEntries);
        Find(library, "KernelFreePalette", entries.kernel.freePalette);
        if (entries.Usable()) {
            entries.path = candidate;
            return entries;
        }
        entries = FilterEntries{};
        entries.error = candidate + " lacks the filter entry points or its kernel's";
        dlclose(library);
    }
    entries.error = "cannot load the ILBM filter module (set ILBM_MODULE to its path): " + entries.error;
    return entries;
}

}  // namespace

const FilterEntries& Module() {
    static const FilterEntries entries = Open();
    return entries;
}

}  // namespace pixbuf_host

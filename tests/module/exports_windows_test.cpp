// The built DLL as a Windows host sees it: it loads, its entry points are found by
// ordinal and by name, and its export table holds exactly the five entry points.
#if defined(_WIN32)
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

std::string ModulePath() {
    const char* path = std::getenv("ILBM_MODULE");
    return path == nullptr ? std::string() : std::string(path);
}

// Unloads the module when the test ends, whatever it asserted.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path) : module_(LoadLibraryA(path.c_str())) {}
    ~LoadedModule() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

FARPROC ByOrdinal(HMODULE module, WORD ordinal) {
    return GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal)));
}

// The export directory of a loaded image, or null when it has none.
const IMAGE_EXPORT_DIRECTORY* ExportDirectory(HMODULE module) {
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (entry.VirtualAddress == 0) return nullptr;
    return reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
}

// The named exports of a loaded image and their ordinals.
std::map<std::string, WORD> NamedExports(HMODULE module) {
    std::map<std::string, WORD> exports;
    const IMAGE_EXPORT_DIRECTORY* directory = ExportDirectory(module);
    if (directory == nullptr) return exports;
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* names = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    const auto* indexes = reinterpret_cast<const WORD*>(base + directory->AddressOfNameOrdinals);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
        const char* name = reinterpret_cast<const char*>(base + names[i]);
        exports[name] = static_cast<WORD>(directory->Base + indexes[i]);
    }
    return exports;
}

// Every exported address, named or not.
size_t ExportedAddressCount(HMODULE module) {
    const IMAGE_EXPORT_DIRECTORY* directory = ExportDirectory(module);
    if (directory == nullptr) return 0;
    const auto* addresses = reinterpret_cast<const DWORD*>(reinterpret_cast<const uint8_t*>(module) +
                                                           directory->AddressOfFunctions);
    size_t count = 0;
    for (DWORD i = 0; i < directory->NumberOfFunctions; ++i) count += addresses[i] != 0 ? 1 : 0;
    return count;
}

const std::map<std::string, WORD> ENTRY_POINTS = {
    {"DllMain", 1}, {"fltInfo", 100}, {"fltLoad", 101}, {"fltSave", 102}, {"fltDeletePage", 103},
};

TEST(Module, LoadsAndResolvesItsEntryPoints) {
    ASSERT_FALSE(ModulePath().empty()) << "ILBM_MODULE is not set";
    const LoadedModule module(ModulePath());
    ASSERT_NE(module.get(), nullptr) << "LoadLibrary failed: " << GetLastError();
    for (const auto& [name, ordinal] : ENTRY_POINTS) {
        const FARPROC byOrdinal = ByOrdinal(module.get(), ordinal);
        EXPECT_NE(byOrdinal, nullptr) << name;
        EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module.get(), name.c_str())),
                  reinterpret_cast<void*>(byOrdinal))
            << name;
    }
    // DllMain is called as the system calls it, __stdcall.
    using DllMainProc = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    // Through void (*)(), the generic function pointer, as the conversion is meant.
    auto dllMain = reinterpret_cast<DllMainProc>(
        reinterpret_cast<void (*)()>(ByOrdinal(module.get(), 1)));
    ASSERT_NE(dllMain, nullptr);
    for (DWORD reason : {DLL_PROCESS_DETACH, DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH,
                         DLL_THREAD_DETACH}) {
        EXPECT_EQ(dllMain(module.get(), reason, nullptr), TRUE) << reason;
    }
}

TEST(Module, ExportsExactlyTheEntryPoints) {
    const LoadedModule module(ModulePath());
    ASSERT_NE(module.get(), nullptr) << "LoadLibrary failed: " << GetLastError();
    EXPECT_EQ(NamedExports(module.get()), ENTRY_POINTS);
    EXPECT_EQ(ExportedAddressCount(module.get()), ENTRY_POINTS.size());
}

}  // namespace
#endif

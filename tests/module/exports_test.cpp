// The built module as a host sees it: it loads, and its dynamic symbol table
// defines exactly the five entry points. (On Windows: exports_windows_test.cpp.)
#if !defined(_WIN32)
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string ModulePath() {
    const char* path = std::getenv("ILBM_MODULE");
    return path == nullptr ? std::string() : std::string(path);
}

template <typename T>
bool ReadAt(const Bytes& file, uint64_t offset, T* out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

// The defined function symbols of the ELF file's .dynsym, for one ELF class.
template <typename Ehdr, typename Shdr, typename Sym, unsigned char (*SymbolType)(unsigned char)>
std::set<std::string> DefinedDynamicFunctions(const Bytes& file) {
    std::set<std::string> names;
    Ehdr header;
    if (!ReadAt(file, 0, &header)) return names;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Shdr section;
        if (!ReadAt(file, header.e_shoff + uint64_t(i) * header.e_shentsize, &section)) break;
        if (section.sh_type != SHT_DYNSYM) continue;
        Shdr strings;
        if (!ReadAt(file, header.e_shoff + uint64_t(section.sh_link) * header.e_shentsize,
                    &strings)) {
            break;
        }
        for (uint64_t at = section.sh_offset;
             at + sizeof(Sym) <= section.sh_offset + section.sh_size; at += sizeof(Sym)) {
            Sym symbol;
            if (!ReadAt(file, at, &symbol)) break;
            if (symbol.st_shndx == SHN_UNDEF || SymbolType(symbol.st_info) != STT_FUNC) continue;
            const uint64_t nameAt = strings.sh_offset + symbol.st_name;
            if (nameAt >= file.size()) continue;
            const char* name = reinterpret_cast<const char*>(file.data() + nameAt);
            names.insert(std::string(name, strnlen(name, file.size() - nameAt)));
        }
    }
    return names;
}

unsigned char Type32(unsigned char info) { return ELF32_ST_TYPE(info); }
unsigned char Type64(unsigned char info) { return ELF64_ST_TYPE(info); }

TEST(Module, LoadsAndResolvesItsEntryPoints) {
    ASSERT_FALSE(ModulePath().empty()) << "ILBM_MODULE is not set";
    void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* name : {"DllMain", "fltInfo", "fltLoad", "fltSave", "fltDeletePage"}) {
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    }
    using DllMainProc = int32_t (*)(void*, uint32_t, void*);
    auto dllMain = reinterpret_cast<DllMainProc>(dlsym(module, "DllMain"));
    ASSERT_NE(dllMain, nullptr);
    for (uint32_t reason : {0u, 1u, 2u, 3u}) EXPECT_EQ(dllMain(module, reason, nullptr), 1);
    EXPECT_EQ(dlclose(module), 0);
}

TEST(Module, ExportsExactlyTheEntryPoints) {
    std::ifstream in(ModulePath(), std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(file.size(), size_t(EI_NIDENT));
    ASSERT_EQ(std::memcmp(file.data(), ELFMAG, SELFMAG), 0);
    const std::set<std::string> exported =
        file[EI_CLASS] == ELFCLASS64
            ? DefinedDynamicFunctions<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, Type64>(file)
            : DefinedDynamicFunctions<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, Type32>(file);
    EXPECT_EQ(exported,
              (std::set<std::string>{"DllMain", "fltDeletePage", "fltInfo", "fltLoad", "fltSave"}));
}

}  // namespace
#endif

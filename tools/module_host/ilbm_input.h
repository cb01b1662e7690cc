// An ILBM file as the commands read it: from a path or from standard input ("-",
// spooled to a temporary file, since the module opens files by name), and, when the
// module refuses it only because its container size disagrees with the file, from a
// corrected temporary copy, with a warning on stderr.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/module_host/filter_module.h"
#include "tools/module_host/iff_structure.h"
#include "tools/module_host/page_info.h"
#include "tools/safe_files/file_lock.h"
#include "tools/safe_files/temp_file.h"

namespace tool {

inline constexpr const char* STANDARD_STREAM = "-";

class IlbmInput {
public:
    // Shared: the file is locked for reading while the input lives. HeldByCaller: the
    // caller holds its exclusive lock.
    enum class Locking { Shared, HeldByCaller };

    // strict: refuse a file that needs correcting instead of reading a copy. name, when
    // given, is what messages call the file. Throws Failure.
    IlbmInput(const std::string& path, bool strict, const std::string& name = "",
              Locking locking = Locking::Shared);

    // The name messages use: the path, or "standard input".
    const std::string& Name() const { return name_; }
    // The file the module reads.
    const std::string& ReadPath() const;

    // fltInfo of page pageNumber; on a refusal the corrected copy is tried once. The
    // answer may still be a refusal: Refuse explains it.
    PageInfo Describe(const FilterModule& module, uint32_t pageNumber);
    // The module's refusal in words, from the file's own structure, with its code.
    std::string RefusalText(int32_t result, uint32_t pageNumber);
    // The structure of the file the module reads.
    const IffStructure& Structure();

private:
    std::string name_;
    std::string path_;
    bool strict_;
    bool everyPicture_ = false;  // the module that described it numbers every picture FORM
    // Shared while the file is read, so that no edit runs meanwhile.
    std::unique_ptr<FileLock> lock_;
    std::unique_ptr<TempFile> spooled_;
    std::unique_ptr<TempFile> repaired_;
    std::optional<IffStructure> structure_;
    std::string strictRefusal_;  // what --strict refused, when it did
};

// The FORMs of structure that module counts as pages, in their order.
std::vector<const IffChunk*> PagesReadBy(const FilterModule& module,
                                         const IffStructure& structure);

// Throws Failure, in words, unless info describes page pageNumber of input.
void RequireDescribed(IlbmInput& input, const PageInfo& info, uint32_t pageNumber);

}  // namespace tool

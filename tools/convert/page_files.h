// Every page of an ILBM file into a file of its own in one folder, named so that a
// listing of the folder keeps the pages' order.
#pragma once

#include <cstdint>
#include <string>

#include "tools/images/file_kind.h"
#include "tools/module_host/filter_module.h"

namespace tool {

class IlbmInput;

// folder/STEM-N.EXT, N the page from 1 with leading zeros to the width of pageCount, STEM
// the input's name without folder and extension.
std::string PageFileName(const std::string& folder, const std::string& inputName, uint32_t page,
                         uint32_t pageCount, FileKind kind);

// Every page of input as kind (ILBM: as the module saves the page's pixels) into folder,
// made when missing; each file is complete or absent, and replaces one of its name.
// Prints each file's name once it is in place. Throws Failure, in words; the files
// written before stay. A signal that came once a file was in place ends the command
// before the next file is begun; after the last one, the command finishes.
void WriteEveryPage(const FilterModule& module, IlbmInput& input, const std::string& folder,
                    FileKind kind);

}  // namespace tool

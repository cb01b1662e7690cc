#include "tools/module_host/edit_check.h"

#include "tools/module_host/iff_structure.h"
#include "tools/module_host/refusal_reason.h"

namespace tool {

std::optional<std::string> RefusalToEdit(const std::string& path, const std::string& shownPath) {
    const IffStructure structure = ReadIffStructure(path);
    const IffChunk& container = structure.container;
    const bool iff = container.id == IdText(ID_CAT) || container.id == IdText(ID_FORM);
    if (!structure.hasContainer || !iff || ContainerFillsFile(structure)) return std::nullopt;
    // The module would keep what is wrong, or refuse the edit without saying why.
    return shownPath + ": " + ExplainRefusal(structure, 1) +
           "; it is not edited as it is: run 'ilbm salvage " + shownPath +
           " NEW.iff' to copy its pages into a sound multi-page file";
}

}  // namespace tool

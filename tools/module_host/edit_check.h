// Edits go only into files the module reads as they are: a multi-page file whose
// container size disagrees with the file is refused, with the way to mend it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tool {

// What a guarded edit's call answers when it refused the file itself.
inline constexpr int32_t EDIT_REFUSED = -1001;

// Why the file at path (named shownPath) is not edited as it is, pointing to
// `ilbm salvage`; nothing when it may be. Throws Failure when it cannot be read.
std::optional<std::string> RefusalToEdit(const std::string& path, const std::string& shownPath);

}  // namespace tool

// A page edit of an existing multi-page file that is all or nothing: under the exclusive
// lock, with a rollback journal of what the edit may change. One entry for every command
// that changes an album in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/safe_files/cat_walk.h"

namespace tool {

// Runs call, the module's edit of the file at the path it is given (path with its links
// resolved; page numbered by pageForms, as that module numbers pages), and answers the
// module's result. Unless that is RESULT_OK and no signal came
// before the commit point (the journal's removal), the file is put back exactly as it
// was and a signal ends the command with 128 + its number. Once the edit is committed
// the command is not ended by a signal: it finishes and its answer stands. Throws
// Failure (the file as it was) when the lock or the journal cannot be had.
int32_t RunGuardedEdit(const std::string& path, PageEdit edit, int32_t page,
                       PageFormTest pageForms,
                       const std::function<int32_t(const std::string& realPath)>& call);

}  // namespace tool

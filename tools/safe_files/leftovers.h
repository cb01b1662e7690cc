// Temporary files and folders that a killed command could not remove: the hidden
// .NAME.partial-XXXXXX files and folders beside an output, and the ilbm-XXXXXX spools in
// the temporary folder. Each command holds a lock on its own while it lives, so one that
// nobody holds, of its kind and of this user's, and unchanged for a minute, is a leftover.
#pragma once

#include <string>
#include <vector>

namespace tool {

// Marks a temporary file or folder just made under path as in use, for as long as it
// lives. Valid() is false when path no longer names what was made (a cleaner took it
// for a leftover before it was held): make another.
class TemporaryHold {
public:
    TemporaryHold(const std::string& path, bool isFolder);
    ~TemporaryHold();
    TemporaryHold(const TemporaryHold&) = delete;
    TemporaryHold& operator=(const TemporaryHold&) = delete;

    bool Valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The hidden temporary name beside path, with XXXXXX for mkstemp and mkdtemp to fill.
std::string TemporaryPatternBeside(const std::string& path);

// The leftovers beside path, found and not removed.
std::vector<std::string> LeftoversBeside(const std::string& path);
// Removes the leftovers beside path; leaves any that cannot be removed.
void RemoveLeftoversBeside(const std::string& path);
// Removes the leftover spools (ilbm-XXXXXX, with or without a suffix) in folder.
void RemoveLeftoverSpools(const std::string& folder);

}  // namespace tool

// Paths of files beside others, and putting a file or folder on the disk.
#pragma once

#include <string>

namespace tool {

struct PathParts {
    std::string folder;  // with its trailing slash, or empty for the current folder
    std::string name;
};

PathParts SplitPath(const std::string& path);
// path + its hidden companion: FOLDER/.NAME + suffix, with NAME shortened and a hash
// of it added where the whole would be longer than a name may be.
std::string HiddenBeside(const std::string& path, const std::string& suffix);
// Whether both paths name one existing file (links followed).
bool SameFile(const std::string& a, const std::string& b);
// fsync of the file; false when it cannot be opened or synced.
bool SyncFile(const std::string& path);
// fsync of the folder that holds path, so that a name made or removed there lasts.
bool SyncFolderOf(const std::string& path);
// fsync of a folder as SplitPath gives it (empty: the current folder).
bool SyncFolder(const std::string& folder);

}  // namespace tool

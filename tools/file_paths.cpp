/*
 * Splits paths, names hidden companion files and forces files or folders to disk, reporting a
 * failed sync as false.
 */
#include "tools/file_paths.h"

#include <fcntl.h>
#include <unistd.h>

namespace tool {

namespace {

bool SyncOpened(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace

PathParts SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    // With no slash the folder is empty; otherwise it keeps its slash, so folder + name always
    // rebuilds the path.
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string HiddenBeside(const std::string& path, const std::string& suffix) {
    const PathParts parts = SplitPath(path);
    return parts.folder + "." + parts.name + suffix;
}

bool SyncFile(const std::string& path) { return SyncOpened(path, O_RDONLY); }

bool SyncFolderOf(const std::string& path) { return SyncFolder(SplitPath(path).folder); }

bool SyncFolder(const std::string& folder) {
    // An empty folder part means the current directory, which open needs spelled as ".".
    return SyncOpened(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
}

}  // namespace tool

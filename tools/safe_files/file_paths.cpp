/*
 * Splits paths into folder and name, builds hidden sibling names from the two parts, and compares
 * or syncs what a path names. The sync functions share one open, fsync and close, and differ in
 * their open flags. A failed system call comes back as false.
 */
#include "tools/safe_files/file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
    // The slash stays with the folder, so folder + name gives the path back: "a/b" splits into
    // "a/" and "b", "/b" into "/" and "b".
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string HiddenBeside(const std::string& path, const std::string& suffix) {
    const PathParts parts = SplitPath(path);
    if (1 + parts.name.size() + suffix.size() <= NAME_MAX) return parts.folder + "." + parts.name + suffix;
    // A long name keeps its start and the FNV-1a hash of the whole, within NAME_MAX.
    uint64_t hash = 0xCBF29CE484222325;
    for (const char c : parts.name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3;
    char digits[18];
    std::snprintf(digits, sizeof digits, "~%016llx", static_cast<unsigned long long>(hash));
    // With a NAME_MAX of 255 and a 15-byte suffix, 255 - 1 - 17 - 15 keeps 222 bytes, and the
    // whole name is exactly 255.
    const size_t keep = NAME_MAX - 1 - std::strlen(digits) - suffix.size();
    return parts.folder + "." + parts.name.substr(0, keep) + digits + suffix;
}

// Never through a link, and never waiting on a FIFO planted under the name.
bool SyncFile(const std::string& path) { return SyncOpened(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK); }

bool SyncFolderOf(const std::string& path) { return SyncFolder(SplitPath(path).folder); }

bool SyncFolder(const std::string& folder) {
    // A bare file name has an empty folder, and open fails on an empty path.
    return SyncOpened(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // Inode numbers repeat across file systems, so the device must match too.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace tool

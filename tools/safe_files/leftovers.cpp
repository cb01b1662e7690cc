#include "tools/safe_files/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <ctime>
#include <functional>

#include "tools/safe_files/file_paths.h"

namespace tool {

namespace {

constexpr size_t RANDOM_LETTERS = 6;  // what mkstemp and mkdtemp fill in
const std::string PARTIAL = ".partial-";
// An earlier ilbm held nothing: what was changed this recently may be its work in hand.
constexpr std::time_t LEFTOVER_AGE_SECONDS = 60;
const std::string SPOOL_PREFIX = "ilbm-";

// A file is held by a read lock on one byte far beyond its end, an open file
// description's own (OFD) lock, which leaves alone the flock that ilbm takes on files it
// reads; a cleaner takes that byte for writing. A folder is held by flock.
constexpr off_t HOLD_BYTE = INT64_MAX - 1;

bool LockHoldByte(int fd, short type, bool wait) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = HOLD_BYTE;
    range.l_len = 1;
    return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0;
}

bool Hold(int fd, bool isFolder, bool asCleaner) {
    if (isFolder) return flock(fd, asCleaner ? LOCK_EX | LOCK_NB : LOCK_EX) == 0;
    return LockHoldByte(fd, asCleaner ? F_WRLCK : F_RDLCK, !asCleaner);
}

int OpenToHold(const std::string& path, bool isFolder, bool asCleaner) {
    const int access = isFolder ? O_RDONLY | O_DIRECTORY : asCleaner ? O_RDWR : O_RDONLY;
    return open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool RandomLetters(const std::string& name, size_t from) {
    if (name.size() < from + RANDOM_LETTERS) return false;
    for (size_t i = from; i < from + RANDOM_LETTERS; ++i) {
        if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return false;
    }
    return true;
}

// Opens path when it is a file (or folder) of this user's that no command holds, and
// holds it itself; answers -1 otherwise.
int TakeLeftover(const std::string& path, bool& isFolder) {
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0 || named.st_uid != geteuid() ||
        std::time(nullptr) - named.st_mtime < LEFTOVER_AGE_SECONDS) {
        return -1;
    }
    isFolder = S_ISDIR(named.st_mode);
    if (!isFolder && !S_ISREG(named.st_mode)) return -1;
    const int fd = OpenToHold(path, isFolder, true);
    struct stat opened {};
    if (fd >= 0 && fstat(fd, &opened) == 0 && SameInode(named, opened) && Hold(fd, isFolder, true)) {
        return fd;
    }
    if (fd >= 0) close(fd);
    return -1;
}

// A private folder holds the one file a command was making in it.
void EmptyFolder(const std::string& folder) {
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr) return;
    while (const dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        struct stat info {};
        const std::string path = folder + "/" + name;
        if (name == "." || name == ".." || lstat(path.c_str(), &info) != 0) continue;
        if (S_ISREG(info.st_mode) && info.st_uid == geteuid()) unlink(path.c_str());
    }
    closedir(entries);
}

// Each leftover in folder whose name matches, held while act runs.
void ForEachLeftover(const std::string& folder, const std::function<bool(const std::string&)>& matches,
                     const std::function<void(const std::string&, bool isFolder)>& act) {
    DIR* entries = opendir(folder.empty() ? "." : folder.c_str());
    if (entries == nullptr) return;
    while (const dirent* entry = readdir(entries)) {
        if (!matches(entry->d_name)) continue;
        const std::string path = folder + entry->d_name;
        bool isFolder = false;
        const int held = TakeLeftover(path, isFolder);
        if (held < 0) continue;
        act(path, isFolder);
        close(held);
    }
    closedir(entries);
}

std::function<bool(const std::string&)> PartialsOf(const std::string& path) {
    std::string prefix = SplitPath(TemporaryPatternBeside(path)).name;
    prefix.resize(prefix.size() - RANDOM_LETTERS);
    return [prefix](const std::string& name) {
        return name.size() == prefix.size() + RANDOM_LETTERS && name.compare(0, prefix.size(), prefix) == 0 &&
               RandomLetters(name, prefix.size());
    };
}

void RemoveLeftover(const std::string& path, bool isFolder) {
    if (!isFolder) {
        unlink(path.c_str());
        return;
    }
    EmptyFolder(path);
    rmdir(path.c_str());
}

}  // namespace

TemporaryHold::TemporaryHold(const std::string& path, bool isFolder) {
    const int fd = OpenToHold(path, isFolder, false);
    struct stat named {};
    struct stat opened {};
    // A cleaner holds the lock only while it removes what it holds.
    if (fd >= 0 && Hold(fd, isFolder, false) && fstat(fd, &opened) == 0 &&
        lstat(path.c_str(), &named) == 0 && SameInode(named, opened)) {
        fd_ = fd;
        return;
    }
    if (fd >= 0) close(fd);
}

TemporaryHold::~TemporaryHold() {
    if (fd_ >= 0) close(fd_);
}

std::string TemporaryPatternBeside(const std::string& path) {
    return HiddenBeside(path, PARTIAL + std::string(RANDOM_LETTERS, 'X'));
}

std::vector<std::string> LeftoversBeside(const std::string& path) {
    std::vector<std::string> found;
    ForEachLeftover(SplitPath(path).folder, PartialsOf(path),
                    [&found](const std::string& leftover, bool) { found.push_back(leftover); });
    return found;
}

void RemoveLeftoversBeside(const std::string& path) {
    ForEachLeftover(SplitPath(path).folder, PartialsOf(path), RemoveLeftover);
}

void RemoveLeftoverSpools(const std::string& folder) {
    const auto spool = [](const std::string& name) {
        return name.compare(0, SPOOL_PREFIX.size(), SPOOL_PREFIX) == 0 &&
               RandomLetters(name, SPOOL_PREFIX.size()) &&
               (name.size() == SPOOL_PREFIX.size() + RANDOM_LETTERS ||
                name.compare(SPOOL_PREFIX.size() + RANDOM_LETTERS, std::string::npos, ".iff") == 0);
    };
    const auto removeFile = [](const std::string& path, bool isFolder) {
        if (!isFolder) unlink(path.c_str());
    };
    ForEachLeftover(folder.empty() || folder.back() == '/' ? folder : folder + "/", spool, removeFile);
}

}  // namespace tool

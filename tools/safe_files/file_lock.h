// The advisory lock every ilbm command takes on an ILBM file before it touches it: shared
// to read, exclusive to edit. Taking it also plays back the journal of an edit that did
// not finish, so no command ever sees a half-made file.
#pragma once

#include <cstdint>
#include <string>

namespace tool {

class FileLock {
public:
    enum class Purpose { Read, ReadAsIs, Edit };

    // ReadAsIs: as Read, but a journal found is left alone (the file is never changed).
    // Read: a regular file is locked shared; anything else (a pipe, a device, a missing
    // file) is left to the module to refuse, unlocked. Edit: the file must be a regular
    // file that opens for reading and writing; it is locked exclusively. A symbolic link
    // is followed, and the lock and journal belong to its target. The wait for another
    // command is announced on stderr after a second. Throws Failure.
    FileLock(const std::string& path, Purpose purpose);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    int Fd() const { return fd_; }
    // The file's own path, with every link resolved.
    const std::string& RealPath() const { return realPath_; }
    int64_t Length() const;

private:
    void Acquire(const std::string& path, Purpose purpose);
    void PlayBackUnderExclusiveLock(const std::string& path);

    int fd_ = -1;
    std::string realPath_;
};

}  // namespace tool

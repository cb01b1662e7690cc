// The rollback journal of an in-place edit: the file's length, its first bytes and every
// byte from where the edit starts, kept beside the file as .NAME.ilbm-journal. It is made
// durable before the edit starts and removed to commit it; when one is found, the edit
// did not finish and the file is put back as it was.
#pragma once

#include <cstdint>
#include <string>

namespace tool {

std::string JournalPath(const std::string& realPath);
bool JournalExists(const std::string& realPath);

// Puts the file (fd open for reading and writing, locked exclusively) back as the
// journal beside realPath holds it, durably, and removes the journal. A journal that
// was never completed is only removed: the file was not touched yet. Throws Failure,
// leaving both alone, for a journal that is a symbolic link, is owned by another user,
// or belongs to another file.
void PlayBackJournal(int fd, const std::string& realPath);

class EditJournal {
public:
    // Keeps what the edit may change, durably; throws Failure with the file untouched.
    EditJournal(int fd, const std::string& realPath, int64_t editStart);
    // Rolls the edit back unless it was committed or rolled back.
    ~EditJournal();
    EditJournal(const EditJournal&) = delete;
    EditJournal& operator=(const EditJournal&) = delete;

    // The edit stands: the file reaches the disk, then the journal goes. Throws Failure
    // (the journal then stays and the next command rolls back).
    void Commit();
    // The file as it was, durably; the journal goes. Throws Failure.
    void RollBack();

private:
    int fd_;
    std::string realPath_;
    bool open_ = true;
};

}  // namespace tool

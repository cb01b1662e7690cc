// The rollback journal of an in-place edit: the file's identity, length and first bytes
// and every byte from where the edit starts, with checksums, kept beside the file as
// .NAME.ilbm-journal. It is made durable before the edit starts; removing it is the
// edit's commit point. When one is found, the edit did not finish and the file is put
// back as it was, but only when the journal holds and belongs to the file as it is.
#pragma once

#include <cstdint>
#include <string>

namespace tool {

std::string JournalPath(const std::string& realPath);
bool JournalExists(const std::string& realPath);

// Puts the file (fd open for reading and writing, locked exclusively) back as the
// journal beside realPath holds it, durably, and removes the journal. A journal that
// was never completed is only removed: the file was not touched yet. Throws Failure,
// leaving both alone and naming the way out, for a journal that is not a regular file
// of this user's, does not hold (its checksums, length or fields), or does not belong
// to the file as it is now.
void PlayBackJournal(int fd, const std::string& realPath);

// What PlayBackJournal would do with the journal beside realPath, in words; nothing is
// changed. For commands that only look.
std::string DescribeJournal(int fd, const std::string& realPath);

class EditJournal {
public:
    // Keeps what the edit may change, durably; throws Failure with the file untouched.
    // A file with more than one name is refused: its journal would be found by one only.
    EditJournal(int fd, const std::string& realPath, int64_t editStart);
    // Rolls the edit back unless it was committed or rolled back.
    ~EditJournal();
    EditJournal(const EditJournal&) = delete;
    EditJournal& operator=(const EditJournal&) = delete;

    // The file reaches the disk, then the journal is removed: the commit point. Answers
    // false, with the edit rolled back, when a signal came before it. Throws Failure
    // before it (the edit is then rolled back, or its journal stays for the next
    // command). After it nothing fails: a folder that cannot be synced is reported on
    // stderr, and the edit stands.
    bool Commit();
    // The file as it was, durably; the journal goes. Throws Failure.
    void RollBack();

private:
    int fd_;
    std::string realPath_;
    bool open_ = true;
};

}  // namespace tool

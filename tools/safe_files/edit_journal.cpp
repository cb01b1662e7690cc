// 64-bit offsets everywhere, as for the kernel's own file calls.
#define _FILE_OFFSET_BITS 64
#include "tools/safe_files/edit_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "tools/common/system_error.h"
#include "tools/common/tool_errors.h"
#include "tools/safe_files/crc32c.h"
#include "tools/safe_files/file_identity.h"
#include "tools/safe_files/file_paths.h"
#include "tools/safe_files/interruption.h"
#include "tools/safe_files/journal_record.h"

namespace tool {

namespace {

// Pieces small enough to be checksummed while they are still in the cache.
constexpr size_t COPY_BYTES = size_t{256} << 10;

// One pwrite may take fewer bytes than asked, so the loop moves on by what was taken: 10 bytes at
// offset 100 of which 4 went out leave 6 for offset 104. On false, part of the range may already
// be overwritten.
bool WriteAllAt(int fd, const unsigned char* bytes, size_t count, int64_t offset) {
    while (count > 0) {
        const ssize_t put = pwrite(fd, bytes, count, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        count -= static_cast<size_t>(put);
        offset += put;
    }
    return true;
}

// Succeeds only with the full count; a range that reaches past the end of the file is a failure,
// not a short read.
bool ReadAllAt(int fd, unsigned char* bytes, size_t count, int64_t offset) {
    while (count > 0) {
        const ssize_t got = pread(fd, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // A read of 0 bytes sets no errno, yet callers build their message from it, so the
            // early end is given a cause here.
            if (got == 0) errno = EIO;
            return false;
        }
        bytes += got;
        count -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// count bytes from offset from of one file to offset to of another: in the kernel where
// it can, else through a buffer.
bool CopyRange(int source, int64_t from, int destination, int64_t to, uint64_t count) {
    while (count > 0) {
        off_t in = static_cast<off_t>(from);
        off_t out = static_cast<off_t>(to);
        // With explicit offsets the kernel leaves both descriptors' positions alone. The offsets
        // are fresh copies on each turn, so from and to advance by the result alone.
        const ssize_t moved =
            copy_file_range(source, &in, destination, &out, std::min<uint64_t>(count, COPY_BYTES), 0);
        if (moved < 0 && errno == EINTR) continue;
        // An error here is not final: the buffered loop below resumes at the current from, to and
        // count. If 256 KiB of 600 KiB were moved, it copies the other 344 KiB, and a lasting
        // error shows up there.
        if (moved <= 0) break;
        from += moved;
        to += moved;
        count -= static_cast<uint64_t>(moved);
    }
    std::vector<unsigned char> buffer;
    while (count > 0) {
        // The last piece shrinks to what is left, because ReadAllAt would fail if asked for bytes
        // beyond the end of the source.
        buffer.resize(static_cast<size_t>(std::min<uint64_t>(count, COPY_BYTES)));
        if (!ReadAllAt(source, buffer.data(), buffer.size(), from) ||
            !WriteAllAt(destination, buffer.data(), buffer.size(), to)) {
            return false;
        }
        from += static_cast<int64_t>(buffer.size());
        to += static_cast<int64_t>(buffer.size());
        count -= buffer.size();
    }
    return true;
}

// The CRC-32C of count bytes from offset from, copied to offset to of destination when
// that is not -1. False when a read or write fails.
bool ChecksumRange(int source, int64_t from, int destination, int64_t to, uint64_t count,
                   uint32_t& checksum) {
    // A count of 0 gives an empty buffer, no turn of the loop and a checksum of 0, which is what
    // an edit that starts at the end of the file records.
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min<uint64_t>(count, COPY_BYTES)));
    checksum = 0;
    while (count > 0) {
        const auto piece = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
        if (!ReadAllAt(source, buffer.data(), piece, from)) return false;
        // Each piece continues the checksum of those before it, so the result does not depend on
        // the piece size: 600 KiB goes through as 256, 256 and 88 KiB and gives the value of one
        // call over the whole.
        checksum = Crc32c(checksum, buffer.data(), piece);
        if (destination >= 0 && !WriteAllAt(destination, buffer.data(), piece, to)) return false;
        from += static_cast<int64_t>(piece);
        to += static_cast<int64_t>(piece);
        count -= piece;
    }
    return true;
}

// Closes a descriptor on every path.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// A journal already gone counts as removed. The folder is synced because the removal of a name is
// not durable until then: after a power cut the journal could otherwise be back.
void RemoveJournal(const std::string& realPath) {
    if (unlink(JournalPath(realPath).c_str()) != 0 && errno != ENOENT) {
        throw Failure(SystemFailure(realPath + ": cannot remove the journal " + JournalPath(realPath)));
    }
    if (!SyncFolderOf(realPath)) throw Failure(SystemFailure(realPath + ": cannot sync its folder"));
}

// The reason is set in the middle of a sentence, after the journal's path, so every why must start
// with a verb, as in "is cut short".
std::string Refusal(const std::string& realPath, const std::string& why) {
    const std::string journal = JournalPath(realPath);
    return realPath + ": an edit of it did not finish, but its journal " + journal + " " + why +
           ": the journal is kept and not played back, and the file is left as it is. Copy its "
           "intact pages out with 'ilbm salvage " + realPath + " OUT', or remove " + journal +
           " once you have checked the file";
}

// Opens the journal for reading without following a link or waiting on a FIFO or a
// device: answers -1 with why set for anything but a regular file of this user's or of
// the file's owner.
int OpenJournal(int fd, const std::string& journal, std::string& why) {
    // lstat looks at the name itself, so a link is reported as a link and not as whatever it
    // points to.
    struct stat named {};
    if (lstat(journal.c_str(), &named) != 0) {
        why = "cannot be examined: " + SystemWords(errno);
        return -1;
    }
    if (S_ISLNK(named.st_mode)) {
        why = "is a symbolic link, not a journal of ilbm's";
        return -1;
    }
    if (!S_ISREG(named.st_mode)) {
        why = "is not a regular file, not a journal of ilbm's";
        return -1;
    }
    // The name can come to mean something else between lstat and open, so the flags repeat the
    // precautions: O_NOFOLLOW fails on a link, and O_NONBLOCK keeps a FIFO from holding up the
    // open.
    const int descriptor = open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    struct stat file {};
    if (descriptor < 0 || fstat(descriptor, &opened) != 0 || fstat(fd, &file) != 0) {
        // The words are made before close, which may change errno.
        why = "cannot be opened: " + SystemWords(errno);
        if (descriptor >= 0) close(descriptor);
        return -1;
    }
    // Judged on the opened descriptor, not on the name examined earlier. The file's owner is
    // accepted beside the current user, so that root, for example, can play back a journal the
    // owner's own command left.
    if (!S_ISREG(opened.st_mode) || (opened.st_uid != geteuid() && opened.st_uid != file.st_uid)) {
        why = "is not a file of this user's (it belongs to user " + std::to_string(opened.st_uid) +
              ", who can remove it)";
        close(descriptor);
        return -1;
    }
    return descriptor;
}

enum class Verdict { NeverBegan, PlayBack, Refused };

// The verdict starts as Refused, so a result that is not filled in leads to no write. The record
// has meaning for PlayBack, and why for Refused.
struct Examination {
    Verdict verdict = Verdict::Refused;
    std::string why;
    JournalRecord record;
};

Examination Refused(const std::string& why) { return {Verdict::Refused, why, {}}; }

// Whether the journal holds and belongs to the file (fd) as it is now; cheap checks first.
Examination Examine(int journal, int fd, const char* path) {
    struct stat info {};
    unsigned char bytes[JOURNAL_RECORD_BYTES] = {};
    if (fstat(journal, &info) != 0) return Refused("cannot be examined: " + SystemWords(errno));
    const auto size = static_cast<uint64_t>(info.st_size);
    // A journal shorter than a record is read as far as it goes; the mark is then judged from the
    // bytes that exist.
    const size_t header = static_cast<size_t>(std::min<uint64_t>(size, JOURNAL_RECORD_BYTES));
    if (!ReadAllAt(journal, bytes, header, 0)) return Refused("cannot be read: " + SystemWords(errno));
    // The mark is judged before length and checksums, because a journal whose writing was cut off
    // can have any length. WriteJournal sets the mark last, and the edit starts after that, so a
    // clear mark means there is nothing to undo.
    switch (ReadMark(bytes, header)) {
        case JournalMark::NeverWritten: return {Verdict::NeverBegan, {}, {}};
        case JournalMark::Older: return Refused("was left by an earlier ilbm, whose journals carry no checksum");
        case JournalMark::Damaged: return Refused("is damaged: its completion mark is neither set nor clear");
        case JournalMark::Complete: break;
    }
    Examination examination{Verdict::PlayBack, {}, {}};
    JournalRecord& record = examination.record;
    if (header < JOURNAL_RECORD_BYTES) return Refused("is cut short");
    if (const std::string why = DecodeJournalRecord(bytes, record); !why.empty()) {
        return Refused("is damaged: " + why);
    }
    // The check above ensures size is at least a record, so the left side cannot wrap. For a file
    // of 10000 bytes edited from 6000, exactly 4000 bytes must follow the record.
    if (size - JOURNAL_RECORD_BYTES != record.originalLength - record.editStart) {
        return Refused("is damaged: its length does not match its header (cut short, or lengthened)");
    }
    if (!(IdentityOf(fd, path) == record.identity)) {
        return Refused("belongs to another file (another inode, or a file made anew under the name)");
    }
    uint32_t checksum = 0;
    // The inode stays the same when another file's contents are copied over this one, so the
    // identity alone does not show it. The sample ends at editStart, since bytes from there on may
    // rightly differ after a half-made edit.
    if (!UntouchedChecksum(fd, record.editStart, checksum) || checksum != record.untouchedChecksum) {
        return Refused("belongs to another state of the file: bytes the edit leaves alone have changed "
                       "since (was another file copied over it?)");
    }
    // With -1 as destination the kept bytes are read and checksummed but not copied. They are
    // checked in full before the first byte of the file is written.
    if (!ChecksumRange(journal, JOURNAL_RECORD_BYTES, -1, 0, size - JOURNAL_RECORD_BYTES, checksum) ||
        checksum != record.dataChecksum) {
        return Refused("is damaged: the bytes it keeps do not match their checksum");
    }
    return examination;
}

// Writes the head and the kept tail to their old places, then cuts the file to its old length: one
// that grew from 10000 to 12000 bytes loses the last 2000. The journal is only read, so a playback
// that is itself cut short can be repeated from the start.
void WriteBack(int journal, int fd, const std::string& realPath, const JournalRecord& record) {
    if (!WriteAllAt(fd, record.head, record.headLength, 0) ||
        !CopyRange(journal, static_cast<int64_t>(JOURNAL_RECORD_BYTES), fd,
                   static_cast<int64_t>(record.editStart), record.originalLength - record.editStart) ||
        ftruncate(fd, static_cast<off_t>(record.originalLength)) != 0 || fsync(fd) != 0) {
        throw Failure(SystemFailure(realPath + ": cannot undo an interrupted edit"));
    }
}

}  // namespace

std::string JournalPath(const std::string& realPath) {
    return HiddenBeside(realPath, ".ilbm-journal");
}

// lstat also finds a link that leads nowhere, so it reaches OpenJournal and is refused there
// instead of being overlooked.
bool JournalExists(const std::string& realPath) {
    struct stat info {};
    return lstat(JournalPath(realPath).c_str(), &info) == 0;
}

void PlayBackJournal(int fd, const std::string& realPath) {
    const DeferSignals deferred;
    std::string why;
    const Descriptor journal{OpenJournal(fd, JournalPath(realPath), why)};
    if (journal.fd < 0) throw Failure(Refusal(realPath, why));
    const Examination examination = Examine(journal.fd, fd, realPath.c_str());
    if (examination.verdict == Verdict::Refused) throw Failure(Refusal(realPath, examination.why));
    // WriteBack returns after its fsync, and the journal goes only then; the other way round, a
    // power cut could leave neither the old bytes nor a whole file. NeverBegan skips the writing
    // and goes straight to the removal.
    if (examination.verdict == Verdict::PlayBack) WriteBack(journal.fd, fd, realPath, examination.record);
    RemoveJournal(realPath);
}

// Uses the same OpenJournal and Examine as PlayBackJournal, so the words match what playback would
// decide. A refusal is returned as text here, though IdentityOf may still throw.
std::string DescribeJournal(int fd, const std::string& realPath) {
    std::string why;
    const Descriptor journal{OpenJournal(fd, JournalPath(realPath), why)};
    if (journal.fd < 0) return Refusal(realPath, why);
    const Examination examination = Examine(journal.fd, fd, realPath.c_str());
    switch (examination.verdict) {
        case Verdict::NeverBegan:
            return realPath + ": an edit of it never began; the next ilbm command that opens it removes "
                   "its journal " + JournalPath(realPath);
        case Verdict::PlayBack:
            return realPath + ": an edit of it did not finish; the next ilbm command that opens it "
                   "undoes the edit with its journal " + JournalPath(realPath);
        case Verdict::Refused: break;
    }
    return Refusal(realPath, examination.why);
}

namespace {

void RefuseSeveralNames(int fd, const std::string& realPath) {
    struct stat info {};
    if (fstat(fd, &info) != 0) throw Failure(SystemFailure(realPath + ": cannot examine it"));
    if (info.st_nlink <= 1) return;
    throw Failure(realPath + ": the file has " + std::to_string(info.st_nlink) +
                  " names (hard links), and is not edited in place: the journal of an edit that "
                  "does not finish would be found through this name only. Edit a copy, or remove "
                  "the other names first");
}

// Fills in everything but dataChecksum, which WriteJournal adds while it copies the tail. It must
// run before the edit changes a byte.
JournalRecord RecordOf(int fd, const std::string& realPath, int64_t editStart) {
    struct stat info {};
    if (fstat(fd, &info) != 0) throw Failure(SystemFailure(realPath + ": cannot examine it"));
    JournalRecord record;
    record.identity = IdentityOf(fd, realPath.c_str());
    record.originalLength = static_cast<uint64_t>(info.st_size);
    // Clamping keeps originalLength - editStart from wrapping. In a file of 10000 bytes, a start
    // of 12000 becomes 10000 and keeps no tail, as for a pure append; a start of -5 becomes 0 and
    // keeps the whole file.
    record.editStart = static_cast<uint64_t>(std::clamp<int64_t>(editStart, 0, info.st_size));
    // The head stops at editStart, since the tail holds the bytes from there on. A start of 0
    // gives an empty head.
    record.headLength = static_cast<uint32_t>(std::min<uint64_t>(JOURNAL_HEAD_BYTES, record.editStart));
    if (!ReadAllAt(fd, record.head, record.headLength, 0) ||
        !UntouchedChecksum(fd, record.editStart, record.untouchedChecksum)) {
        throw Failure(SystemFailure(realPath + ": cannot read it"));
    }
    return record;
}

// The kept bytes, then the header, on the disk; then the completion mark, on the disk.
bool WriteJournal(int out, int fd, JournalRecord& record) {
    unsigned char header[JOURNAL_RECORD_BYTES];
    // The tail goes first, behind the space left for the record, because the record contains the
    // checksum worked out during this copy.
    if (!ChecksumRange(fd, static_cast<int64_t>(record.editStart), out,
                       static_cast<int64_t>(JOURNAL_RECORD_BYTES),
                       record.originalLength - record.editStart, record.dataChecksum)) {
        return false;
    }
    EncodeJournalRecord(record, header);
    // The first fsync has to finish before the mark is written: the disk may reorder writes, and a
    // mark that arrived early would vouch for bytes that are not there. The second makes the mark
    // durable before the constructor returns and the edit may begin.
    return WriteAllAt(out, header, JOURNAL_RECORD_BYTES, 0) && fsync(out) == 0 &&
           WriteAllAt(out, CompleteMark(), JOURNAL_MARK_BYTES, 0) && fsync(out) == 0;
}

std::string JournalFailure(const std::string& realPath, const JournalRecord& record) {
    // Taken first, since building the strings below may change errno.
    const int error = errno;
    std::string failure = realPath + ": cannot write the journal " + JournalPath(realPath) + ": " +
                          SystemWords(error);
    if (error == ENOSPC) {
        failure += " (the journal keeps the " + std::to_string(record.originalLength - record.editStart) +
                   " bytes from where the edit starts to the end, and needs that much free space)";
    }
    return failure;
}

}  // namespace

// A throw from here means the destructor does not run, so a journal that fails half-way is removed
// by hand below.
EditJournal::EditJournal(int fd, const std::string& realPath, int64_t editStart)
    : fd_(fd), realPath_(realPath) {
    RefuseSeveralNames(fd, realPath);
    JournalRecord record = RecordOf(fd, realPath, editStart);
    struct stat info {};
    if (fstat(fd, &info) != 0) throw Failure(SystemFailure(realPath + ": cannot examine it"));
    const std::string journal = JournalPath(realPath);
    // Exclusive and never through a link; no wider permissions than the file's.
    const Descriptor out{open(journal.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                              info.st_mode & 0666)};
    // O_EXCL makes a journal that is already there a failure instead of overwriting it: it may be
    // the sole way back from an earlier edit.
    if (out.fd < 0) throw Failure(SystemFailure(realPath + ": cannot create the journal " + journal));
    // Registered only once the open has succeeded, so that a journal made by someone else is not
    // taken for this one's temporary.
    RegisterTemporary(journal);
    // Syncing the journal's contents does not secure its name; without the folder's sync a power
    // cut could leave a changed file with no journal to be found.
    if (!WriteJournal(out.fd, fd, record) || !SyncFolderOf(realPath)) {
        // The message is built before unlink, which may replace the errno it reports.
        const std::string failure = JournalFailure(realPath, record);
        unlink(journal.c_str());
        ForgetTemporary(journal);
        throw Failure(failure);
    }
    // From here the journal is the way back; a signal must not remove it.
    ForgetTemporary(journal);
}

EditJournal::~EditJournal() {
    if (!open_) return;
    try {
        RollBack();
    } catch (const Failure&) {
        // The journal stays; the next command that opens the file plays it back.
    }
}

// Up to the unlink a throw leaves open_ set, so the destructor still rolls back.
bool EditJournal::Commit() {
    // The edited bytes must be on the disk before the journal goes; otherwise a power cut could
    // leave a half-written file and nothing to restore it from.
    if (fsync(fd_) != 0) throw Failure(SystemFailure(realPath_ + ": cannot sync the file"));
    if (PendingSignal() != 0) {
        RollBack();
        return false;
    }
    // The commit point: once the journal is gone, the edit stands.
    if (unlink(JournalPath(realPath_).c_str()) != 0) {
        throw Failure(SystemFailure(realPath_ + ": cannot remove the journal " + JournalPath(realPath_)));
    }
    // Cleared as soon as the journal is gone, since a rollback by the destructor would now find
    // nothing to play back.
    open_ = false;
    if (!SyncFolderOf(realPath_)) {
        std::cerr << "ilbm: " << realPath_ << ": the edit is made, but a power cut could still undo it: "
                  << SystemFailure("cannot sync its folder") << "\n";
    }
    return true;
}

void EditJournal::RollBack() {
    // Cleared before the playback, so that if it throws the destructor does not try again; the
    // journal then stays for the next command.
    open_ = false;
    PlayBackJournal(fd_, realPath_);
}

}  // namespace tool

// 64-bit offsets everywhere, as for the kernel's own file calls.
#define _FILE_OFFSET_BITS 64
#include "tools/edit_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/file_paths.h"
#include "tools/interruption.h"
#include "tools/system_error.h"
#include "tools/tool_errors.h"

namespace tool {

namespace {

// The journal: magic (8), device (8), inode (8), original length (8), edit start (8),
// head length (4), head (12), then the bytes from edit start to the original end.
// The magic ends in '0' until everything else is on the disk, then in '1'.
constexpr char MAGIC_WRITING[8] = {'I', 'L', 'B', 'M', 'J', 'R', 'N', '0'};
constexpr char MAGIC_COMPLETE[8] = {'I', 'L', 'B', 'M', 'J', 'R', 'N', '1'};
constexpr size_t HEAD_BYTES = 12;
// 40 + 4 + 12 = 56 bytes, so the saved tail of the file starts at offset 56 of the journal.
constexpr size_t RECORD_BYTES = 8 * 5 + 4 + HEAD_BYTES;
// 1 MiB, the most that one kernel copy call or one buffer round moves.
constexpr size_t COPY_BYTES = size_t{1} << 20;

// The record in memory. Encode and Decode move it field by field, so struct padding and the
// machine's byte order never reach the disk.
struct JournalRecord {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t originalLength = 0;
    uint64_t editStart = 0;
    uint32_t headLength = 0;
    unsigned char head[HEAD_BYTES] = {};
};

// Most significant byte first, filled from the end: 0x0102 gives bytes[6] = 1 and bytes[7] = 2,
// with zeros before them.
void Put64(unsigned char* bytes, uint64_t value) {
    for (int i = 7; i >= 0; --i, value >>= 8) bytes[i] = static_cast<unsigned char>(value);
}

void Put32(unsigned char* bytes, uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8) bytes[i] = static_cast<unsigned char>(value);
}

uint32_t Get32(const unsigned char* bytes) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | bytes[i];
    return value;
}

uint64_t Get64(const unsigned char* bytes) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
    return value;
}

// The offsets here and in Decode must stay in step, and the magic must stay at offset 0, where
// completing the journal overwrites it.
std::vector<unsigned char> Encode(const JournalRecord& record, const char* magic) {
    std::vector<unsigned char> bytes(RECORD_BYTES, 0);
    std::memcpy(bytes.data(), magic, 8);
    Put64(&bytes[8], record.device);
    Put64(&bytes[16], record.inode);
    Put64(&bytes[24], record.originalLength);
    Put64(&bytes[32], record.editStart);
    Put32(&bytes[40], record.headLength);
    std::memcpy(&bytes[44], record.head, HEAD_BYTES);
    return bytes;
}

// Checks neither the magic nor the ranges; PlayBackJournal does that before it uses any field.
JournalRecord Decode(const unsigned char* bytes) {
    JournalRecord record;
    record.device = Get64(&bytes[8]);
    record.inode = Get64(&bytes[16]);
    record.originalLength = Get64(&bytes[24]);
    record.editStart = Get64(&bytes[32]);
    record.headLength = Get32(&bytes[40]);
    std::memcpy(record.head, &bytes[44], HEAD_BYTES);
    return record;
}

// pwrite may write less than asked, so the loop goes on from where it stopped. A count of 0
// succeeds without a call.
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

bool ReadAllAt(int fd, unsigned char* bytes, size_t count, int64_t offset) {
    while (count > 0) {
        const ssize_t got = pread(fd, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // End of file leaves errno as it was, so a value is set for callers that build their
            // message from it.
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
        // The offsets are passed as copies, so neither descriptor's own position moves and from
        // and to advance only by what was really copied.
        const ssize_t moved =
            copy_file_range(source, &in, destination, &out, std::min<uint64_t>(count, COPY_BYTES), 0);
        if (moved < 0 && errno == EINTR) continue;
        // Not a failure yet: the buffered loop below takes over at the current offsets. If the
        // kernel moved 1 MiB of 3 and then refused, the remaining 2 MiB go through the buffer.
        if (moved <= 0) break;
        from += moved;
        to += moved;
        count -= static_cast<uint64_t>(moved);
    }
    std::vector<unsigned char> buffer;
    while (count > 0) {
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

// Closes a descriptor on every path.
struct Descriptor {
    // May be negative, so the result of open can be wrapped first and tested afterwards.
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// A journal that is already gone counts as removed. The folder is synced because an unlink that
// never reached the disk could bring the journal back after a crash, and it would then undo a
// committed edit.
void RemoveJournal(const std::string& realPath) {
    if (unlink(JournalPath(realPath).c_str()) != 0 && errno != ENOENT) {
        throw Failure(SystemFailure(realPath + ": cannot remove the journal " + JournalPath(realPath)));
    }
    if (!SyncFolderOf(realPath)) throw Failure(SystemFailure(realPath + ": cannot sync its folder"));
}

// Opens the journal for playing back, refusing one that is a link, not a regular file,
// or owned by someone else than this user or the file's owner.
int OpenJournalForPlayBack(int fd, const std::string& realPath) {
    const std::string journal = JournalPath(realPath);
    const int descriptor = open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ELOOP) {
            throw Failure(realPath + ": " + journal +
                          " is a symbolic link, not a journal of ilbm's: it is not played back");
        }
        throw Failure(SystemFailure(realPath + ": cannot open the journal " + journal));
    }
    struct stat journalInfo {};
    struct stat fileInfo {};
    if (fstat(descriptor, &journalInfo) != 0 || fstat(fd, &fileInfo) != 0) {
        close(descriptor);
        throw Failure(SystemFailure(realPath + ": cannot examine the journal " + journal));
    }
    // Judged on the opened descriptor rather than the name, so the answer concerns the very file
    // that is read later.
    if (!S_ISREG(journalInfo.st_mode) ||
        (journalInfo.st_uid != geteuid() && journalInfo.st_uid != fileInfo.st_uid)) {
        close(descriptor);
        throw Failure(realPath + ": " + journal +
                      " is not a file of this user's: it is not played back");
    }
    return descriptor;
}

}  // namespace

// For /a/b.iff this is /a/.b.iff.ilbm-journal.
std::string JournalPath(const std::string& realPath) {
    return HiddenBeside(realPath, ".ilbm-journal");
}

// lstat does not follow links, so even a dangling link counts as a journal and reaches the refusal
// in OpenJournalForPlayBack.
bool JournalExists(const std::string& realPath) {
    struct stat info {};
    return lstat(JournalPath(realPath).c_str(), &info) == 0;
}

// Can be repeated after an interruption: the journal is only read, and it is removed only once the
// restored file has been synced.
void PlayBackJournal(int fd, const std::string& realPath) {
    const DeferSignals deferred;
    const Descriptor journal{OpenJournalForPlayBack(fd, realPath)};
    struct stat journalInfo {};
    struct stat fileInfo {};
    unsigned char bytes[RECORD_BYTES] = {};
    if (fstat(journal.fd, &journalInfo) != 0 || fstat(fd, &fileInfo) != 0) {
        throw Failure(SystemFailure(realPath + ": cannot examine the journal"));
    }
    // When the journal is too short, bytes stays all zero and decodes to a harmless record that is
    // then discarded.
    const bool complete = static_cast<size_t>(journalInfo.st_size) >= RECORD_BYTES &&
                          ReadAllAt(journal.fd, bytes, RECORD_BYTES, 0) &&
                          std::memcmp(bytes, MAGIC_COMPLETE, 8) == 0;
    const JournalRecord record = Decode(bytes);
    // The start is compared with the length first, so the subtraction below cannot wrap. The size
    // must match exactly: for a length of 1000 and a start of 600 the journal has 56 + 400 = 456
    // bytes.
    if (!complete || record.editStart > record.originalLength || record.headLength > HEAD_BYTES ||
        static_cast<uint64_t>(journalInfo.st_size) !=
            RECORD_BYTES + record.originalLength - record.editStart) {
        RemoveJournal(realPath);  // never completed, so the edit never began
        return;
    }
    // A journal is found by name alone, so another file may have taken that name since. Writing
    // the old bytes into it would destroy its contents.
    if (record.device != static_cast<uint64_t>(fileInfo.st_dev) ||
        record.inode != static_cast<uint64_t>(fileInfo.st_ino)) {
        throw Failure(realPath + ": the journal " + JournalPath(realPath) +
                      " belongs to another file: it is not played back (remove it when " +
                      realPath + " is as it should be)");
    }
    const auto start = static_cast<int64_t>(record.editStart);
    const auto length = static_cast<int64_t>(record.originalLength);
    // Restores the head and the tail, then cuts off what the edit appended. Bytes between the head
    // and the edit start are not saved, so an edit must leave them unchanged.
    if (!WriteAllAt(fd, record.head, record.headLength, 0) ||
        !CopyRange(journal.fd, static_cast<int64_t>(RECORD_BYTES), fd, start,
                   record.originalLength - record.editStart) ||
        ftruncate(fd, static_cast<off_t>(length)) != 0 || fsync(fd) != 0) {
        throw Failure(SystemFailure(realPath + ": cannot undo an interrupted edit"));
    }
    RemoveJournal(realPath);
}

// A throw from here means the destructor does not run, so a half-written journal is removed by
// hand below. The descriptor is borrowed: it must stay open as long as this object and is not
// closed by it.
EditJournal::EditJournal(int fd, const std::string& realPath, int64_t editStart)
    : fd_(fd), realPath_(realPath) {
    struct stat fileInfo {};
    if (fstat(fd, &fileInfo) != 0) throw Failure(SystemFailure(realPath + ": cannot examine it"));
    JournalRecord record;
    record.device = static_cast<uint64_t>(fileInfo.st_dev);
    record.inode = static_cast<uint64_t>(fileInfo.st_ino);
    record.originalLength = static_cast<uint64_t>(fileInfo.st_size);
    // A start beyond the end is clamped to the file's length, which leaves an empty tail: such an
    // edit only appends, apart from the head.
    record.editStart = static_cast<uint64_t>(std::clamp<int64_t>(editStart, 0, fileInfo.st_size));
    // The head stops where the tail begins, so no byte is saved twice: a start of 5 gives 5 head
    // bytes, a start of 600 gives 12.
    record.headLength = static_cast<uint32_t>(std::min<uint64_t>(HEAD_BYTES, record.editStart));
    if (!ReadAllAt(fd, record.head, record.headLength, 0)) {
        throw Failure(SystemFailure(realPath + ": cannot read it"));
    }
    const std::string journal = JournalPath(realPath);
    // Exclusive and never through a link; no wider permissions than the file's.
    const Descriptor out{open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              fileInfo.st_mode & 0666)};
    // Thrown before any cleanup is set up, so a journal that already existed is left in place.
    if (out.fd < 0) throw Failure(SystemFailure(realPath + ": cannot create the journal " + journal));
    RegisterTemporary(journal);
    const std::vector<unsigned char> writing = Encode(record, MAGIC_WRITING);
    // The order matters. The first fsync puts the record and tail on disk before the magic says
    // they are complete; the second makes that magic durable, and the folder sync makes the
    // journal's name durable. Only then may the edit start.
    const bool kept =
        WriteAllAt(out.fd, writing.data(), writing.size(), 0) &&
        CopyRange(fd, static_cast<int64_t>(record.editStart), out.fd,
                  static_cast<int64_t>(RECORD_BYTES), record.originalLength - record.editStart) &&
        fsync(out.fd) == 0 &&
        WriteAllAt(out.fd, reinterpret_cast<const unsigned char*>(MAGIC_COMPLETE), 8, 0) &&
        fsync(out.fd) == 0 && SyncFolderOf(realPath);
    if (!kept) {
        // Built before unlink, which could overwrite the errno of the failed step.
        const std::string failure = SystemFailure(realPath + ": cannot write the journal " + journal);
        unlink(journal.c_str());
        ForgetTemporary(journal);
        throw Failure(failure);
    }
    // From here the journal is the way back; a signal must not remove it.
    ForgetTemporary(journal);
}

// Catches the Failure because an exception leaving a destructor would end the program.
EditJournal::~EditJournal() {
    if (!open_) return;
    try {
        RollBack();
    } catch (const Failure&) {
        // The journal stays; the next command that opens the file plays it back.
    }
}

void EditJournal::Commit() {
    // The new contents must be on disk before the journal goes, or a crash could leave neither
    // version whole. On failure open_ is still true, so the destructor rolls back.
    if (fsync(fd_) != 0) throw Failure(SystemFailure(realPath_ + ": cannot sync the file"));
    open_ = false;
    RemoveJournal(realPath_);
}

void EditJournal::RollBack() {
    // Cleared first, so that a failed roll back is not tried again by the destructor.
    open_ = false;
    PlayBackJournal(fd_, realPath_);
}

}  // namespace tool

#include "tools/safe_files/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "tools/common/system_error.h"
#include "tools/common/tool_errors.h"
#include "tools/safe_files/edit_journal.h"
#include "tools/safe_files/file_lock.h"
#include "tools/safe_files/file_paths.h"
#include "tools/safe_files/interruption.h"
#include "tools/safe_files/leftovers.h"

namespace tool {

namespace {

constexpr size_t STREAM_BUFFER_BYTES = 1 << 20;

constexpr int ATTEMPTS = 3;

std::vector<char> Writable(const std::string& text) {
    std::vector<char> characters(text.begin(), text.end());
    characters.push_back('\0');
    return characters;
}

mode_t OrdinaryMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A file that replaces a locked one keeps its permissions: it is the same file, edited.
mode_t ModeFor(const std::string& finalPath, OutputFile::Existing existing) {
    struct stat facts {};
    if (existing == OutputFile::Existing::ReplaceLocked && stat(finalPath.c_str(), &facts) == 0) {
        return facts.st_mode & 07777;
    }
    return OrdinaryMode();
}

// Without replacing: the kernel's exclusive rename where the file system has it, else a
// hard link, which fails alike when the name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

// Under the final name; throws Failure, or TargetAppeared.
void PutInPlace(const std::string& tempPath, const std::string& finalPath,
                OutputFile::Existing existing) {
    if (existing == OutputFile::Existing::NoReplace) {
        if (!RenameNoReplace(tempPath, finalPath)) {
            if (errno == EEXIST) throw TargetAppeared(finalPath + " appeared meanwhile");
            throw Failure(SystemFailure(finalPath + ": cannot put the file in place"));
        }
        return;
    }
    if (existing == OutputFile::Existing::ReplaceLocked) {
        if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
            throw Failure(SystemFailure(finalPath + ": cannot put the file in place"));
        }
        return;
    }
    // An editor of the file it replaces finishes first; its journal goes with it.
    const FileLock lock(finalPath, FileLock::Purpose::Read);
    if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        throw Failure(SystemFailure(finalPath + ": cannot put the file in place"));
    }
    if (lock.Fd() >= 0 && lock.RealPath() == finalPath) unlink(JournalPath(finalPath).c_str());
}

// Set while a batch lives, before its threads start and after they end.
BatchCommit* activeBatch = nullptr;

}  // namespace

namespace {

// A rename would put a plain file in place of a device, FIFO or socket (as root, even
// /dev/null); such a name is refused, and standard output redirected there serves.
void RefuseSpecialFile(const std::string& finalPath) {
    struct stat status {};
    if (lstat(finalPath.c_str(), &status) != 0) return;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode) ||
        S_ISSOCK(status.st_mode)) {
        throw Failure(finalPath +
                      ": is a device, FIFO or socket, not a file to replace; write to standard "
                      "output (-) and redirect it there");
    }
}

}  // namespace

OutputFile::OutputFile(const std::string& finalPath, Mode mode, Existing existing)
    : finalPath_(finalPath), existing_(existing) {
    RefuseSpecialFile(finalPath);
    RemoveLeftoversBeside(finalPath);
    // A temporary name is held as soon as it is made; one taken meanwhile for a
    // leftover is made again.
    const MakingTemporary making;
    for (int attempt = 1; !hold_ || !hold_->Valid(); ++attempt) {
        if (attempt > ATTEMPTS) throw Failure(finalPath + ": cannot create the file: its temporary names keep vanishing");
        if (mode == Mode::InPrivateFolder) {
            MakePrivateFolder();
        } else {
            MakeTempFile(mode);
        }
    }
}

void OutputFile::MakePrivateFolder() {
    std::vector<char> folder = Writable(TemporaryPatternBeside(finalPath_));
    if (mkdtemp(folder.data()) == nullptr) {
        throw Failure(SystemFailure(finalPath_ + ": cannot create the file"));
    }
    privateFolder_ = folder.data();
    tempPath_ = privateFolder_ + "/" + SplitPath(finalPath_).name;
    RegisterTemporary(privateFolder_, true);
    RegisterTemporary(tempPath_);
    hold_ = std::make_unique<TemporaryHold>(privateFolder_, true);
    if (!hold_->Valid()) Discard();
}

void OutputFile::MakeTempFile(Mode mode) {
    std::vector<char> name = Writable(TemporaryPatternBeside(finalPath_));
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) throw Failure(SystemFailure(finalPath_ + ": cannot create the file"));
    tempPath_ = name.data();
    RegisterTemporary(tempPath_);
    hold_ = std::make_unique<TemporaryHold>(tempPath_, false);
    if (!hold_->Valid() || mode != Mode::WithStream) {
        close(descriptor);
        if (!hold_->Valid()) Discard();
        return;
    }
    stream_ = fdopen(descriptor, "wb");
    if (stream_ == nullptr) {
        close(descriptor);
        Discard();
        throw Failure(SystemFailure(finalPath_ + ": cannot write the file"));
    }
    buffer_ = std::make_unique_for_overwrite<char[]>(STREAM_BUFFER_BYTES);
    std::setvbuf(stream_, buffer_.get(), _IOFBF, STREAM_BUFFER_BYTES);
}

OutputFile::~OutputFile() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!committed_) Discard();
}

void OutputFile::Discard() {
    // A temporary name that was not held may be another command's by now.
    if (hold_ && hold_->Valid()) {
        unlink(tempPath_.c_str());
        if (!privateFolder_.empty()) rmdir(privateFolder_.c_str());
    }
    ForgetTemporary(tempPath_);
    if (!privateFolder_.empty()) ForgetTemporary(privateFolder_);
}

void OutputFile::CloseStream(bool sync) {
    if (stream_ == nullptr) return;
    const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0 &&
                         (!sync || fsync(fileno(stream_)) == 0);
    const int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (!written || closed != 0) throw Failure(SystemFailure(finalPath_ + ": cannot write the file"));
}

void OutputFile::Commit() {
    BatchCommit* const batch = privateFolder_.empty() ? activeBatch : nullptr;
    // The sync of the file below covers the stream's data too.
    CloseStream(false);
    if (chmod(tempPath_.c_str(), ModeFor(finalPath_, existing_)) != 0 ||
        (batch == nullptr && !SyncFile(tempPath_))) {
        throw Failure(SystemFailure(finalPath_ + ": cannot put the file in place"));
    }
    if (batch != nullptr) {
        committed_ = true;
        return batch->Take({tempPath_, finalPath_, existing_, std::move(hold_)});
    }
    // An editor of the file it replaces finishes first; its journal goes with it. Waited
    // for before the commit point, where a signal still ends the command.
    std::unique_ptr<FileLock> replaced;
    if (existing_ == Existing::Replace) {
        replaced = std::make_unique<FileLock>(finalPath_, FileLock::Purpose::Read);
    }
    bool renamed = false;
    int error = 0;
    {
        // The commit point: once renamed, the new file stands and the command answers for it.
        const DeferSignals deferred;
        if (PendingSignal() == 0) {
            renamed = Rename();
            error = errno;
        }
        if (renamed) HoldSignalsUntilExit();
    }
    if (!renamed) {
        ExitIfSignalled();
        if (existing_ == Existing::NoReplace && error == EEXIST) {
            throw TargetAppeared(finalPath_ + " appeared meanwhile");
        }
        throw Failure(finalPath_ + ": cannot put the file in place: " + SystemWords(error));
    }
    if (replaced && replaced->Fd() >= 0 && replaced->RealPath() == finalPath_) {
        unlink(JournalPath(finalPath_).c_str());
    }
    Committed();
}

bool OutputFile::Rename() const {
    if (existing_ == Existing::NoReplace) return RenameNoReplace(tempPath_, finalPath_);
    return std::rename(tempPath_.c_str(), finalPath_.c_str()) == 0;
}

void OutputFile::Committed() {
    committed_ = true;
    ForgetTemporary(tempPath_);
    if (!privateFolder_.empty()) {
        rmdir(privateFolder_.c_str());
        ForgetTemporary(privateFolder_);
    }
    hold_.reset();  // the file under its final name is not a temporary one
    if (PendingSignal() != 0) {
        std::cerr << "ilbm: " << finalPath_ << ": the signal came once the file was in place: it stands\n";
    }
    if (!SyncFolderOf(finalPath_)) {
        std::cerr << "ilbm: " << finalPath_ << ": the file is in place, but a power cut could still undo it: "
                  << SystemFailure("cannot sync its folder") << "\n";
    }
}

BatchCommit::BatchCommit(size_t round) : round_(round) { activeBatch = this; }

BatchCommit::~BatchCommit() {
    activeBatch = nullptr;
    for (const Pending& pending : pending_) {
        // A name no longer held may be another command's by now.
        if (pending.hold && pending.hold->Valid()) unlink(pending.tempPath.c_str());
        ForgetTemporary(pending.tempPath);
    }
}

// Each waiting file keeps a descriptor open (its hold): a long batch commits in rounds.
void BatchCommit::Take(Pending pending) {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(pending));
    if (pending_.size() < round_) return;
    std::vector<std::string> failures = CommitRound();
    failures_.insert(failures_.end(), failures.begin(), failures.end());
}

std::vector<std::string> BatchCommit::Finish() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> failures = std::move(failures_);
    failures_.clear();
    std::vector<std::string> last = CommitRound();
    failures.insert(failures.end(), last.begin(), last.end());
    return failures;
}

// One sync of each file system holding outputs puts every waiting file on its disk;
// then the renames, and one sync of each folder for the names.
std::vector<std::string> BatchCommit::CommitRound() {
    std::vector<std::string> folders;
    for (const Pending& pending : pending_) {
        const std::string folder = SplitPath(pending.finalPath).folder;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    std::vector<std::string> unsynced;
    for (const std::string& folder : folders) {
        const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || syncfs(fd) != 0) unsynced.push_back(folder);
        if (fd >= 0) close(fd);
    }
    std::vector<std::string> failures = PutAllInPlace(unsynced);
    for (const std::string& folder : folders) {
        if (!SyncFolder(folder)) failures.push_back(SystemFailure(folder + ": cannot sync the folder"));
    }
    return failures;
}

// Those in an unsynced folder fail; the files left wait for the destructor to go.
std::vector<std::string> BatchCommit::PutAllInPlace(const std::vector<std::string>& unsynced) {
    std::vector<std::string> failures;
    std::vector<Pending> left;
    for (Pending& pending : pending_) {
        const std::string folder = SplitPath(pending.finalPath).folder;
        try {
            if (std::find(unsynced.begin(), unsynced.end(), folder) != unsynced.end()) {
                throw Failure(SystemFailure(pending.finalPath + ": cannot put the file on the disk"));
            }
            PutInPlace(pending.tempPath, pending.finalPath, pending.existing);
            ForgetTemporary(pending.tempPath);
            pending.hold.reset();
        } catch (const std::runtime_error& error) {
            failures.push_back(error.what());
            left.push_back(std::move(pending));
        }
    }
    pending_ = std::move(left);
    return failures;
}

}  // namespace tool

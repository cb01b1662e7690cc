// An output written under a temporary name in its folder and renamed into place only
// when complete and on the disk, so a failed or interrupted conversion leaves no partial
// file behind. What a killed conversion left beside the output is removed first.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/safe_files/leftovers.h"

namespace tool {

// Commit found that a file appeared under the final name meanwhile (NoReplace only).
class TargetAppeared : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutputFile {
public:
    // WithStream: the temporary file is made and opened for the tool to write.
    // EmptyFile: it is made empty, for the module to open by name and fill.
    // InPrivateFolder: a folder only this user can enter is made beside the final name,
    // and the module creates the file in it by name; no one can plant a link there.
    enum class Mode { WithStream, EmptyFile, InPrivateFolder };
    // Replace: an existing file under the final name is replaced. NoReplace: it is not.
    // ReplaceLocked: it is replaced, keeping its permissions, and the caller holds its
    // exclusive lock (FileLock).
    enum class Existing { Replace, NoReplace, ReplaceLocked };

    OutputFile(const std::string& finalPath, Mode mode, Existing existing = Existing::Replace);
    ~OutputFile();  // removes the temporary file (and folder) unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& TempPath() const { return tempPath_; }
    std::FILE* Stream() const { return stream_; }
    // Flushes and closes the stream; throws Failure when the data did not all reach the file
    // (or, with sync, the disk).
    void CloseStream(bool sync = true);
    // Gives the file the ordinary mode, puts it on the disk and under its final name.
    // The rename is the command's commit point: a signal before it removes the file and
    // ends the command with 128 + its number; after it signals are held until exit
    // (HoldSignalsUntilExit), and a folder that cannot be synced is reported on stderr,
    // the file in place. Throws Failure, or TargetAppeared, with nothing renamed. While a
    // BatchCommit lives, the file is handed to it instead, still under its temporary name.
    void Commit();

private:
    bool Rename() const;  // false with errno set
    void Committed();
    void MakePrivateFolder();
    void MakeTempFile(Mode mode);
    void Discard();

    std::string finalPath_;
    std::string tempPath_;
    std::string privateFolder_;  // InPrivateFolder only
    std::unique_ptr<TemporaryHold> hold_;
    Existing existing_;
    // The stream's buffer: glibc takes the size given to setvbuf only with a buffer.
    std::unique_ptr<char[]> buffer_;  // the stream's, left unfilled: writers may bypass it
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

// The outputs of a batch of conversions, made durable together: each committed output
// waits under its temporary name (removed by a signal, like any temporary) until Finish,
// or until `round` wait (each holds a descriptor), when their file systems are synced
// once, the files renamed into place and their folders synced once. While one lives, every OutputFile::Commit hands its file over
// (from any thread), unless the file sits in a private folder.
class BatchCommit {
public:
    explicit BatchCommit(size_t round);
    ~BatchCommit();  // removes the files never put in place
    BatchCommit(const BatchCommit&) = delete;
    BatchCommit& operator=(const BatchCommit&) = delete;

    struct Pending {
        std::string tempPath;
        std::string finalPath;
        OutputFile::Existing existing;
        std::unique_ptr<TemporaryHold> hold;  // the temporary name stays in use
    };
    void Take(Pending pending);
    // Puts every file handed over in place; answers what failed, in words, one per file.
    std::vector<std::string> Finish();

private:
    std::vector<std::string> CommitRound();
    std::vector<std::string> PutAllInPlace(const std::vector<std::string>& unsynced);

    size_t round_;  // files waiting at once
    std::mutex mutex_;
    std::vector<Pending> pending_;
    std::vector<std::string> failures_;  // of the rounds committed before Finish
};

}  // namespace tool

// A private temporary file in $TMPDIR (or /tmp), removed when its owner goes: for
// standard input spooled to a file the module can open, and for corrected copies. The
// spools a killed command left there are removed first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tools/safe_files/leftovers.h"

namespace tool {

class TempFile {
public:
    // Creates the file, empty; suffix ends its name (e.g. ".iff"). Throws Failure.
    explicit TempFile(const std::string& suffix = "");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<TemporaryHold> hold_;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Copies count bytes (all, up to the end, when count is nothing) from one stream to
// another. Throws Failure, naming what.
void CopyBytes(std::FILE* from, std::FILE* to, std::optional<uint64_t> count,
               const std::string& what);
// Copies everything from stream into path. Throws Failure, naming what.
void CopyStreamToFile(std::FILE* stream, const std::string& path, const std::string& what);
// Copies the file at path to stream. Throws Failure, naming what.
void CopyFileToStream(const std::string& path, std::FILE* stream, const std::string& what);

}  // namespace tool

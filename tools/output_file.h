// An output written under a temporary name in its folder and renamed into place only
// when complete, so a failed conversion leaves no partial file behind.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tool {

class OutputFile {
public:
    // WithStream: the temporary file is made and opened for the tool to write.
    // EmptyFile: it is made empty, for the module to open by name and fill.
    // NameOnly: only its name is chosen; the module creates the file itself.
    enum class Mode { WithStream, EmptyFile, NameOnly };

    OutputFile(const std::string& finalPath, Mode mode);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& TempPath() const { return tempPath_; }
    std::FILE* Stream() const { return stream_; }
    // Flushes and closes the stream; throws Failure when the data did not all reach the file.
    void CloseStream();
    // Gives the file the ordinary mode and its final name; throws Failure. With replace
    // false an existing file of that name is left alone and the commit fails.
    void Commit(bool replace = true);

private:
    std::string finalPath_;
    std::string tempPath_;
    // The stream's buffer: glibc takes the size given to setvbuf only with a buffer.
    std::vector<char> buffer_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

}  // namespace tool

#include "tools/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/tool_errors.h"

namespace tool {

namespace {

constexpr size_t STREAM_BUFFER_BYTES = 1 << 20;

std::string TempPattern(const std::string& finalPath) {
    const size_t slash = finalPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    return folder + "." + name + ".partial-XXXXXX";
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

mode_t OrdinaryMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& finalPath, Mode mode) : finalPath_(finalPath) {
    std::string pattern = TempPattern(finalPath);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) throw Failure(SystemError(finalPath + ": cannot create the file"));
    tempPath_ = name.data();
    if (mode == Mode::WithStream) {
        stream_ = fdopen(descriptor, "wb");
        if (stream_ == nullptr) {
            close(descriptor);
            unlink(tempPath_.c_str());
            throw Failure(SystemError(finalPath + ": cannot write the file"));
        }
        buffer_.resize(STREAM_BUFFER_BYTES);
        std::setvbuf(stream_, buffer_.data(), _IOFBF, buffer_.size());
        return;
    }
    close(descriptor);
    if (mode == Mode::NameOnly) unlink(tempPath_.c_str());
}

OutputFile::~OutputFile() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!committed_) unlink(tempPath_.c_str());
}

void OutputFile::CloseStream() {
    if (stream_ == nullptr) return;
    const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    const int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (!written || closed != 0) throw Failure(SystemError(finalPath_ + ": cannot write the file"));
}

void OutputFile::Commit(bool replace) {
    CloseStream();
    if (chmod(tempPath_.c_str(), OrdinaryMode()) != 0) {
        throw Failure(SystemError(finalPath_ + ": cannot put the file in place"));
    }
    if (!replace) {
        // link() fails where the name exists, so nothing made meanwhile is overwritten.
        if (link(tempPath_.c_str(), finalPath_.c_str()) != 0) {
            throw Failure(errno == EEXIST
                              ? finalPath_ + ": the file exists, and --no-clobber keeps it"
                              : SystemError(finalPath_ + ": cannot put the file in place"));
        }
        unlink(tempPath_.c_str());
        committed_ = true;
        return;
    }
    if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        throw Failure(SystemError(finalPath_ + ": cannot put the file in place"));
    }
    committed_ = true;
}

}  // namespace tool

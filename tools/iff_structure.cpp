// 64-bit offsets everywhere, as for the kernel's own file calls.
#define _FILE_OFFSET_BITS 64
#include "tools/iff_structure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/temp_file.h"
#include "tools/tool_errors.h"

namespace tool {

namespace {

// A file opened with stdio, as the structure reader reads it.
class StreamSource final : public ByteSource {
public:
    explicit StreamSource(std::FILE* file) : file_(file) {}
    int64_t ReadAt(int64_t offset, uint8_t* bytes, int32_t count) override {
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return -1;
        return static_cast<int64_t>(std::fread(bytes, 1, static_cast<size_t>(count), file_));
    }

private:
    std::FILE* file_;
};

}  // namespace

IffStructure ReadIffStructure(const std::string& path) {
    const UniqueFile file(std::fopen(path.c_str(), "rb"));
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) {
        throw Failure(path + ": cannot read the file: " + std::strerror(errno));
    }
    StreamSource source(file.get());
    return ReadIffTree(source, static_cast<uint64_t>(ftello(file.get())));
}

std::string ShownId(const std::string& id) {
    if (IsChunkId(id)) return id;
    std::string shown = "bytes";
    for (const unsigned char c : id) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", c);
        shown += ' ';
        shown += hex;
    }
    return shown;
}

}  // namespace tool

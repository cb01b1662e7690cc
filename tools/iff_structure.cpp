/*
 * Turns an IFF file into a tree of chunks in memory. ReadIffStructure measures the file and hands
 * it to a Walker, whose ReadChunk and WalkContents call each other to descend through nested
 * containers. Both share the Walker's running counts of chunks and kept bytes, which bound the
 * work spent on one file, and its block of recently read bytes. The page and chunk lookups at the
 * end return pointers into the finished tree, so the structure must outlive them and stay
 * unchanged.
 */
#include "tools/iff_structure.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "tools/temp_file.h"
#include "tools/tool_errors.h"

namespace tool {

namespace {

constexpr size_t CHUNK_HEADER_BYTES = 8;
constexpr size_t TYPE_BYTES = 4;
// A file of millions of tiny chunks is walked only this far.
constexpr size_t LARGEST_CHUNK_COUNT = 100000;
constexpr uint32_t LARGEST_KEPT_DATA = 1 << 16;
// All kept data together, so that a file of many text chunks costs little memory.
constexpr uint64_t KEPT_DATA_BUDGET = 1 << 22;
// Chunks whose data the tool reads itself; text chunks are looked at by `info` and the
// PNG writer.
constexpr const char* KEPT_IDS[] = {"BMHD", "CAMG", "camg", "NAME", "AUTH", "ANNO", "(c) "};
constexpr const char* CONTAINER_IDS[] = {"FORM", "CAT ", "LIST", "PROP"};
// The file's first chunk is level 0, so a container found at level 2 still gets its type, but its
// contents stay empty.
constexpr int DEEPEST_LEVEL = 2;  // CAT → FORM → chunks

bool OneOf(const std::string& id, const auto& ids) {
    for (const char* known : ids) {
        if (id == known) return true;
    }
    return false;
}

uint32_t Be32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
           bytes[3];
}

class Walker {
public:
    Walker(std::FILE* file, uint64_t length) : file_(file), length_(length) {}

    bool ReadAt(uint64_t offset, void* bytes, size_t count) {
        // The offset is compared first, since length_ - offset would wrap around if it lay past
        // the end.
        if (offset > length_ || length_ - offset < count) return false;
        if (count == 0) return true;
        if (count > BLOCK_BYTES) return ReadLarge(offset, static_cast<unsigned char*>(bytes), count);
        // The chunk headers of a page's start lie in one block: one system call for them.
        if (offset < blockStart_ || offset + count > blockStart_ + block_.size()) {
            // The new block starts at offset and holds at least count bytes, because the range was
            // checked against the file's length above.
            block_.resize(static_cast<size_t>(std::min<uint64_t>(BLOCK_BYTES, length_ - offset)));
            if (!ReadFile(offset, block_.data(), block_.size())) {
                block_.clear();
                return false;
            }
            blockStart_ = offset;
        }
        std::memcpy(bytes, block_.data() + (offset - blockStart_), count);
        return true;
    }

    // The chunk whose header starts at offset (whole, within end).
    IffChunk ReadChunk(uint64_t offset, uint64_t end, int level) {
        unsigned char header[CHUNK_HEADER_BYTES + TYPE_BYTES] = {};
        IffChunk chunk;
        chunk.offset = offset;
        ReadAt(offset, header, CHUNK_HEADER_BYTES);
        chunk.id.assign(reinterpret_cast<char*>(header), 4);
        chunk.size = Be32(header + 4);
        // A chunk at 12 with size 100 inside a container ending at 60 would reach 120, so it is
        // cut and its data is taken to end at 60. The pad byte of an odd size is not counted here.
        chunk.cut = offset + CHUNK_HEADER_BYTES + chunk.size > end;
        ++count_;
        const uint64_t dataEnd = std::min(offset + CHUNK_HEADER_BYTES + chunk.size, end);
        // A container with fewer than four data bytes gets no type, and IsContainer then answers
        // false.
        if (OneOf(chunk.id, CONTAINER_IDS) && dataEnd - chunk.DataOffset() >= TYPE_BYTES &&
            ReadAt(chunk.DataOffset(), header + CHUNK_HEADER_BYTES, TYPE_BYTES)) {
            chunk.type.assign(reinterpret_cast<char*>(header + CHUNK_HEADER_BYTES), TYPE_BYTES);
            if (level < DEEPEST_LEVEL) {
                WalkContents(chunk, chunk.DataOffset() + TYPE_BYTES, dataEnd, level + 1);
            }
        } else if (OneOf(chunk.id, KEPT_IDS)) {
            // The smallest of three limits wins: what lies before the end, 65536 bytes for one
            // chunk, and what is left of the 4194304 bytes for all. The data can therefore be
            // shorter than the size field says.
            const uint64_t kept = std::min<uint64_t>(
                {dataEnd - chunk.DataOffset(), LARGEST_KEPT_DATA, KEPT_DATA_BUDGET - keptBytes_});
            chunk.data.resize(kept);
            if (!ReadAt(chunk.DataOffset(), chunk.data.data(), chunk.data.size())) chunk.data.clear();
            keptBytes_ += chunk.data.size();
        }
        return chunk;
    }

    bool Full() const { return count_ >= LARGEST_CHUNK_COUNT; }

private:
    static constexpr size_t BLOCK_BYTES = 4096;

    // Positioned reads: a seek of the stream would cost a system call of its own.
    bool ReadFile(uint64_t offset, unsigned char* bytes, size_t count) {
        return pread(fileno(file_), bytes, count, static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(count);
    }

    // Goes past the block and leaves it in place for the small reads that follow.
    [[gnu::noinline]] bool ReadLarge(uint64_t offset, unsigned char* bytes, size_t count) {
        return ReadFile(offset, bytes, count);
    }

    // Stops at the end, at the chunk limit, after a chunk that is cut, or at a remainder under
    // eight bytes, which is recorded as looseBytes.
    void WalkContents(IffChunk& container, uint64_t from, uint64_t end, int level) {
        uint64_t offset = from;
        while (offset < end && !Full()) {
            if (end - offset < CHUNK_HEADER_BYTES) {
                container.looseBytes = end - offset;
                return;
            }
            container.contents.push_back(ReadChunk(offset, end, level));
            const IffChunk& chunk = container.contents.back();
            if (chunk.cut) return;
            // An odd size adds a pad byte: size 5 at offset 12 leads to 26. If the container ends
            // before that pad byte, offset passes end and the loop finishes.
            offset = chunk.End();
        }
    }

    std::FILE* file_;
    uint64_t length_;
    size_t count_ = 0;
    uint64_t keptBytes_ = 0;
    std::vector<unsigned char> block_;  // the file's bytes from blockStart_ on
    uint64_t blockStart_ = 0;
};

}  // namespace

IffStructure ReadIffStructure(const std::string& path) {
    const UniqueFile file(std::fopen(path.c_str(), "rb"));
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) {
        throw Failure(path + ": cannot read the file: " + std::strerror(errno));
    }
    IffStructure structure;
    structure.fileLength = static_cast<uint64_t>(ftello(file.get()));
    Walker walker(file.get(), structure.fileLength);
    char head[CHUNK_HEADER_BYTES + TYPE_BYTES] = {};
    const size_t headBytes =
        static_cast<size_t>(std::min<uint64_t>(structure.fileLength, sizeof head));
    if (walker.ReadAt(0, head, headBytes)) structure.head.assign(head, headBytes);
    // A shorter file yields just its length and head; the container stays empty.
    if (structure.fileLength >= CHUNK_HEADER_BYTES) {
        structure.hasContainer = true;
        structure.container = walker.ReadChunk(0, structure.fileLength, 0);
        structure.listingCut = walker.Full();
        // For a cut container End lies past the end of the file, so no tail is read.
        const uint64_t end = structure.container.End();
        if (end < structure.fileLength) {
            char tail[4] = {};
            const auto tailBytes =
                static_cast<size_t>(std::min<uint64_t>(structure.fileLength - end, sizeof tail));
            if (walker.ReadAt(end, tail, tailBytes)) structure.tail.assign(tail, tailBytes);
        }
    }
    return structure;
}

bool IsChunkId(const std::string& id) {
    if (id.size() != 4) return false;
    for (const char c : id) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (c < 0x20 || c > 0x7E) return false;
    }
    return id[0] != ' ';
}

// An id of the bytes 00 00 01 F4 is shown as "bytes 00 00 01 F4".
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

// Looks no deeper than the direct members of a CAT; a LIST gives no pages.
std::vector<const IffChunk*> IlbmPages(const IffStructure& structure) {
    std::vector<const IffChunk*> pages;
    if (!structure.hasContainer) return pages;
    const IffChunk& container = structure.container;
    if (container.id == "FORM" && container.type == "ILBM") pages.push_back(&container);
    if (container.id == "CAT ") {
        for (const IffChunk& member : container.contents) {
            if (member.id == "FORM" && member.type == "ILBM") pages.push_back(&member);
        }
    }
    return pages;
}

const IffChunk* FindChunk(const IffChunk& form, const std::string& id) {
    for (const IffChunk& chunk : form.contents) {
        if (chunk.id == id) return &chunk;
    }
    return nullptr;
}

}  // namespace tool

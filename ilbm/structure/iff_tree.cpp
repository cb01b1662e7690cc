#include "ilbm/structure/iff_tree.h"

#include <algorithm>

#include "ilbm/structure/ilbm_records.h"
#include "ilbm/structure/refusals.h"

namespace {

// A file of millions of tiny chunks is walked only this far.
constexpr size_t LARGEST_CHUNK_COUNT = 100000;
constexpr uint32_t LARGEST_KEPT_DATA = 1 << 16;
// All kept data together, so that a file of many text chunks costs little memory.
constexpr uint64_t KEPT_DATA_BUDGET = 1 << 22;
// Chunks whose data readers of the tree look at: the page's header and modes, text.
constexpr const char* KEPT_IDS[] = {"BMHD", "CAMG", "camg", "NAME", "AUTH", "ANNO", "(c) "};
constexpr int DEEPEST_LEVEL = 2;  // CAT → FORM → chunks

bool IsKept(const std::string& id) {
    return std::any_of(std::begin(KEPT_IDS), std::end(KEPT_IDS),
                       [&id](const char* kept) { return id == kept; });
}

uint32_t IdOf(const std::string& text) {
    return LoadBe32(reinterpret_cast<const uint8_t*>(text.data()));
}

class Walker {
public:
    Walker(ByteSource& source, uint64_t length) : source_(source), length_(length) {}

    bool ReadAt(uint64_t offset, void* bytes, size_t count) {
        if (offset > length_ || length_ - offset < count) return false;
        return source_.ReadAt(int64_t(offset), static_cast<uint8_t*>(bytes), int32_t(count)) ==
               int64_t(count);
    }

    // The chunk whose header starts at offset (whole, within end).
    IffChunk ReadChunk(uint64_t offset, uint64_t end, int level) {
        uint8_t header[CONTAINER_HEADER_BYTES] = {};
        IffChunk chunk;
        chunk.offset = offset;
        ReadAt(offset, header, CHUNK_HEADER_BYTES);
        chunk.id.assign(reinterpret_cast<char*>(header), 4);
        chunk.size = LoadBe32(header + 4);
        chunk.cut = offset + CHUNK_HEADER_BYTES + chunk.size > end;
        ++count_;
        const uint64_t dataEnd = std::min(offset + CHUNK_HEADER_BYTES + chunk.size, end);
        if (IsContainerId(IdOf(chunk.id)) && dataEnd - chunk.DataOffset() >= CONTAINER_TYPE_BYTES &&
            ReadAt(chunk.DataOffset(), header + CHUNK_HEADER_BYTES, CONTAINER_TYPE_BYTES)) {
            chunk.type.assign(reinterpret_cast<char*>(header + CHUNK_HEADER_BYTES),
                              CONTAINER_TYPE_BYTES);
            if (level < DEEPEST_LEVEL) {
                WalkContents(chunk, chunk.DataOffset() + CONTAINER_TYPE_BYTES, dataEnd, level + 1);
            }
        } else if (IsKept(chunk.id)) {
            KeepData(chunk, dataEnd);
        }
        return chunk;
    }

    bool Full() const { return count_ >= LARGEST_CHUNK_COUNT; }

private:
    void KeepData(IffChunk& chunk, uint64_t dataEnd) {
        const uint64_t kept = std::min<uint64_t>(
            {dataEnd - chunk.DataOffset(), LARGEST_KEPT_DATA, KEPT_DATA_BUDGET - keptBytes_});
        chunk.data.resize(kept);
        if (!ReadAt(chunk.DataOffset(), chunk.data.data(), chunk.data.size())) chunk.data.clear();
        keptBytes_ += chunk.data.size();
    }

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
            offset = chunk.End();
        }
    }

    ByteSource& source_;
    uint64_t length_;
    size_t count_ = 0;
    uint64_t keptBytes_ = 0;
};

// Up to count bytes from offset, as many as the file holds.
std::string BytesAt(Walker& walker, uint64_t offset, uint64_t fileLength, size_t count) {
    char bytes[CONTAINER_HEADER_BYTES] = {};
    const auto got = size_t(std::min<uint64_t>(fileLength - offset, count));
    return walker.ReadAt(offset, bytes, got) ? std::string(bytes, got) : std::string();
}

}  // namespace

IffStructure ReadIffTree(ByteSource& source, uint64_t fileLength) {
    IffStructure structure;
    structure.fileLength = fileLength;
    Walker walker(source, fileLength);
    structure.head = BytesAt(walker, 0, fileLength, CONTAINER_HEADER_BYTES);
    if (fileLength < CHUNK_HEADER_BYTES) return structure;
    structure.hasContainer = true;
    structure.container = walker.ReadChunk(0, fileLength, 0);
    structure.listingCut = walker.Full();
    const uint64_t end = structure.container.End();
    if (end < fileLength) structure.tail = BytesAt(walker, end, fileLength, 4);
    return structure;
}

bool ContainerFillsFile(const IffStructure& structure) {
    const IffChunk& container = structure.container;
    const ContainerHeader header{0, EvenChunkSize(container.size), 0, container.size};
    return structure.hasContainer && ContainerFillsFile(header, structure.fileLength);
}

bool IsChunkId(const std::string& id) { return id.size() == 4 && IsValidChunkId(IdOf(id)); }

std::string IdText(uint32_t id) {
    const char text[4] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    return std::string(text, 4);
}

namespace {

// The FORMs of the file (the container, or the members of a CAT, or of a LIST
// where lists are read) whose type isPageType takes.
std::vector<const IffChunk*> FormPages(const IffStructure& structure,
                                       bool (*isPageType)(uint32_t), bool lists) {
    std::vector<const IffChunk*> pages;
    if (!structure.hasContainer) return pages;
    const IffChunk& container = structure.container;
    const auto isPage = [isPageType](const IffChunk& chunk) {
        if (chunk.id != IdText(ID_FORM) || chunk.type.size() != 4) return false;
        uint32_t type = 0;
        for (const char c : chunk.type) type = type << 8 | uint8_t(c);
        return isPageType(type);
    };
    if (isPage(container)) pages.push_back(&container);
    if (container.id == IdText(ID_CAT) || (lists && container.id == IdText(ID_LIST))) {
        for (const IffChunk& member : container.contents) {
            if (isPage(member)) pages.push_back(&member);
        }
    }
    return pages;
}

}  // namespace

std::vector<const IffChunk*> IlbmPages(const IffStructure& structure) {
    return FormPages(structure, IsIlbmForm, false);
}

std::vector<const IffChunk*> PicturePages(const IffStructure& structure) {
    return FormPages(structure, IsPictureForm, true);
}

const IffChunk* FindChunk(const IffChunk& form, const std::string& id) {
    for (const IffChunk& chunk : form.contents) {
        if (chunk.id == id) return &chunk;
    }
    return nullptr;
}

IffChunk ListPageAsRead(const IffChunk& list, const IffChunk& page) {
    const IffChunk* prop = nullptr;
    for (const IffChunk& member : list.contents) {
        if (&member == &page) break;
        if (member.id == IdText(ID_PROP)) prop = &member;
    }
    IffChunk read = page;
    if (prop == nullptr || prop->type != page.type) return read;
    std::vector<IffChunk> given;
    for (const IffChunk& chunk : prop->contents) {
        const bool property =
            chunk.id.size() == 4 && IsListProperty(LoadBe32(reinterpret_cast<const uint8_t*>(chunk.id.data())));
        if (property && FindChunk(page, chunk.id) == nullptr) given.push_back(chunk);
    }
    read.contents.insert(read.contents.begin(), given.begin(), given.end());
    return read;
}

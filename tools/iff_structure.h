// The chunk structure of an IFF file, read by the tool itself: for refusals in words,
// for reading files whose container size disagrees with the file, for a page's
// aspect and text, and for `ilbm info --chunks`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

struct IffChunk {
    std::string id;      // the four bytes as stored
    std::string type;    // FORM, CAT , LIST and PROP: the four type bytes; else empty
    uint64_t offset = 0;  // of the chunk header
    uint32_t size = 0;    // the size field as stored
    bool cut = false;     // the file or the enclosing container ends before the chunk does
    std::vector<uint8_t> data;       // the data of small chunks of interest (BMHD, CAMG, text)
    std::vector<IffChunk> contents;  // a container's members or chunks
    uint64_t looseBytes = 0;         // bytes at the end of the contents too few for a header

    bool IsContainer() const { return !type.empty(); }
    uint64_t DataOffset() const { return offset + 8; }
    // Where the next chunk starts: after the data and the pad byte of an odd size.
    uint64_t End() const { return offset + 8 + uint64_t{size} + (size & 1); }
};

struct IffStructure {
    uint64_t fileLength = 0;
    std::string head;            // the file's first bytes (up to 12)
    bool hasContainer = false;   // the file starts with a whole chunk header
    IffChunk container;          // the file's first chunk
    std::string tail;            // the first bytes (up to 4) after it, when any follow
    bool listingCut = false;     // too many chunks: the walk stopped early
};

// Reads path's structure; throws Failure when the file cannot be read.
IffStructure ReadIffStructure(const std::string& path);

// Whether id is four printable ASCII characters, as every IFF chunk id is.
bool IsChunkId(const std::string& id);
// id as text: printable as it is, other bytes as hex.
std::string ShownId(const std::string& id);

// The FORM ILBM pages in the order the module numbers them: the container itself
// for a FORM ILBM file, the FORM ILBM members of a CAT.
std::vector<const IffChunk*> IlbmPages(const IffStructure& structure);
// The same with every picture FORM (ILBM, PBM, ACBM, RGBN, RGB8) a page.
std::vector<const IffChunk*> PicturePages(const IffStructure& structure);
// The first chunk of form with this id, or nullptr.
const IffChunk* FindChunk(const IffChunk& form, const std::string& id);

}  // namespace tool

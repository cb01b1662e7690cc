// The chunk structure of a whole IFF file as a tree: containers (FORM, CAT , LIST,
// PROP of any type) with their members and chunks, chunks cut short by the file
// or by their container, and the data of the small chunks a reader looks at. For
// describing and mending files; the module reads pages with its own steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ilbm/structure/cat_members.h"

struct IffChunk {
    std::string id;       // the four bytes as stored
    std::string type;     // FORM, CAT , LIST and PROP: the four type bytes; else empty
    uint64_t offset = 0;  // of the chunk header
    uint32_t size = 0;    // the size field as stored
    bool cut = false;     // the file or the enclosing container ends before the chunk does
    std::vector<uint8_t> data;       // the data of small chunks of interest (BMHD, CAMG, text)
    std::vector<IffChunk> contents;  // a container's members or chunks
    uint64_t looseBytes = 0;         // bytes at the end of the contents too few for a header

    bool IsContainer() const { return !type.empty(); }
    uint64_t DataOffset() const { return offset + CHUNK_HEADER_BYTES; }
    // Where the next chunk starts: after the data and the pad byte of an odd size.
    uint64_t End() const { return DataOffset() + EvenChunkSize(size); }
};

struct IffStructure {
    uint64_t fileLength = 0;
    std::string head;            // the file's first bytes (up to 12)
    bool hasContainer = false;   // the file starts with a whole chunk header
    IffChunk container;          // the file's first chunk
    std::string tail;            // the first bytes (up to 4) after it, when any follow
    bool listingCut = false;     // too many chunks: the walk stopped early
};

// Walks a file of fileLength bytes read through source, two levels deep below the
// first container (CAT → FORM → chunks). Work and memory are bounded: the walk
// stops after 100000 chunks and keeps at most 4 MiB of chunk data.
IffStructure ReadIffTree(ByteSource& source, uint64_t fileLength);

// Whether the file's first container ends exactly where the file ends, as the
// module requires of a file it reads.
bool ContainerFillsFile(const IffStructure& structure);

// Whether id is four printable ASCII characters, as every IFF chunk id is.
bool IsChunkId(const std::string& id);

// The FORM ILBM pages in the order the module numbers them: the container itself
// for a FORM ILBM file, the FORM ILBM members of a CAT.
std::vector<const IffChunk*> IlbmPages(const IffStructure& structure);
// The same with every picture FORM (IsPictureForm: ILBM, PBM, ACBM, RGBN, RGB8, DEEP) a page,
// the FORMs of a LIST too, as the picture module numbers them.
std::vector<const IffChunk*> PicturePages(const IffStructure& structure);
// The first chunk of form with this id, or nullptr.
const IffChunk* FindChunk(const IffChunk& form, const std::string& id);
// A page of a LIST as the picture module reads it: with the properties (IsListProperty)
// it lacks from the PROP that reaches it put first.
IffChunk ListPageAsRead(const IffChunk& list, const IffChunk& page);
// The id of a container as text: "FORM", "CAT ", ...
std::string IdText(uint32_t id);

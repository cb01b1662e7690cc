/*
 * Renders a parsed chunk tree in two forms, an indented table for people and a single JSON object
 * for programs. Both forms walk depth first from the container by recursion, so a parent comes
 * before its contents and siblings keep the order the tree holds them in. Without a container the
 * text keeps its headings and the JSON an empty array. The results are returned as strings;
 * printing is left to the caller.
 */
#include "tools/module_host/chunk_listing.h"

#include <cstdio>
#include <sstream>

#include "tools/module_host/page_info.h"

namespace tool {

namespace {

std::string Notes(const IffChunk& chunk) {
    std::string notes;
    if (chunk.cut) notes += "  (cut: its end lies beyond the file or its container)";
    if (chunk.looseBytes != 0) {
        notes += "  (" + std::to_string(chunk.looseBytes) + " loose bytes at its end)";
    }
    return notes;
}

void ListText(std::ostringstream& text, const IffChunk& chunk, int depth) {
    char offset[24];
    // Ten columns put the offset's last digit under the end of the "offset" heading. The longest
    // 64-bit number has 20 digits, so 24 bytes hold it with its terminator.
    std::snprintf(offset, sizeof offset, "%10llu", static_cast<unsigned long long>(chunk.offset));
    text << offset << "  " << std::string(size_t(depth) * 2, ' ') << ShownId(chunk.id);
    if (chunk.IsContainer()) text << " " << ShownId(chunk.type);
    text << "  " << chunk.size << Notes(chunk) << "\n";
    for (const IffChunk& inner : chunk.contents) ListText(text, inner, depth + 1);
}

void ListJson(std::ostringstream& json, const IffChunk& chunk) {
    json << "{\"id\": " << JsonString(chunk.id);
    if (chunk.IsContainer()) json << ", \"type\": " << JsonString(chunk.type);
    json << ", \"offset\": " << chunk.offset << ", \"size\": " << chunk.size
         << ", \"cut\": " << (chunk.cut ? "true" : "false");
    if (chunk.IsContainer()) {
        json << ", \"looseBytes\": " << chunk.looseBytes << ", \"chunks\": [";
        for (size_t i = 0; i < chunk.contents.size(); ++i) {
            if (i != 0) json << ", ";
            ListJson(json, chunk.contents[i]);
        }
        json << "]";
    }
    json << "}";
}

// Gives 0 without a container, and also when its end reaches or passes the file's end, where the
// unsigned subtraction would wrap to a huge number. A file of 1000 bytes with a container ending
// at 900 gives 100; one ending at 1200 gives 0.
uint64_t BytesAfter(const IffStructure& structure) {
    const uint64_t end = structure.container.End();
    return structure.hasContainer && end < structure.fileLength ? structure.fileLength - end : 0;
}

}  // namespace

std::string ChunkListingText(const std::string& name, const IffStructure& structure) {
    std::ostringstream text;
    text << name << ": " << structure.fileLength << " bytes\n"
         << "    offset  chunk  size\n";
    if (structure.hasContainer) ListText(text, structure.container, 0);
    if (const uint64_t after = BytesAfter(structure); after != 0) {
        text << after << " bytes after the container\n";
    }
    if (structure.listingCut) text << "(too many chunks: the listing stops here)\n";
    return text.str();
}

std::string ChunkListingJson(const std::string& name, const IffStructure& structure) {
    std::ostringstream json;
    json << "{\"file\": " << JsonString(name) << ", \"length\": " << structure.fileLength
         << ", \"bytesAfter\": " << BytesAfter(structure) << ", \"chunks\": [";
    if (structure.hasContainer) ListJson(json, structure.container);
    json << "]}\n";
    return json.str();
}

}  // namespace tool

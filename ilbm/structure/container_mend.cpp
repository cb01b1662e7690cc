#include "ilbm/structure/container_mend.h"

namespace {

std::optional<ContainerMend> ShortCatSize(const IffChunk& cat, uint64_t length) {
    if (cat.contents.empty()) return std::nullopt;
    const IffChunk& last = cat.contents.back();
    const uint64_t stated = uint64_t{cat.size} + CHUNK_HEADER_BYTES;
    if (!last.cut || last.End() != length || stated >= length ||
        length - CHUNK_HEADER_BYTES > UINT32_MAX) {
        return std::nullopt;
    }
    return ContainerMend{MendKind::shortCatSize, length, uint32_t(length - CHUNK_HEADER_BYTES),
                         length - stated};
}

}  // namespace

std::optional<ContainerMend> PlanContainerMend(const IffStructure& structure) {
    if (!structure.hasContainer) return std::nullopt;
    const IffChunk& container = structure.container;
    const bool cat = container.id == IdText(ID_CAT);
    const bool page = container.id == IdText(ID_FORM) && container.type == IdText(ID_ILBM);
    if (container.type.empty() || (!cat && !page)) return std::nullopt;
    const uint64_t length = structure.fileLength;
    if (cat) {
        if (auto mend = ShortCatSize(container, length)) return mend;
    }
    // Padding (0x1A, zeros, blanks) never starts with a chunk id; a chunk there is data
    // the container leaves out, such as a page whose append did not finish.
    if (container.cut || container.End() >= length || IsChunkId(structure.tail)) {
        return std::nullopt;
    }
    return ContainerMend{MendKind::bytesAfter, container.End(), std::nullopt,
                         length - container.End()};
}

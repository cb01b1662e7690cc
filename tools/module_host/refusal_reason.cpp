#include "tools/module_host/refusal_reason.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ilbm/structure/container_mend.h"
#include "ilbm/structure/refusals.h"
#include "tools/common/tool_errors.h"
#include "tools/module_host/page_facts.h"
#include "tools/safe_files/temp_file.h"

namespace tool {

namespace {

using Reason = std::optional<std::string>;

std::string Number(uint64_t value) { return std::to_string(value); }

std::string Bytes(uint64_t count) { return Number(count) + (count == 1 ? " byte" : " bytes"); }

// What the container's id and type make of the file, as the module sees them.
Refusal Classified(const IffChunk& container) {
    uint8_t header[CONTAINER_HEADER_BYTES] = {};
    std::memcpy(header, container.id.data(), std::min<size_t>(container.id.size(), 4));
    std::memcpy(header + CHUNK_HEADER_BYTES, container.type.data(), std::min<size_t>(container.type.size(), 4));
    return ContainerRefusal(DecodeContainerHeader(header));
}

struct KnownStart {
    const char* magic;
    size_t length;
    const char* what;
};

constexpr KnownStart OTHER_FORMATS[] = {
    {"\x89PNG", 4, "a PNG image"},      {"GIF8", 4, "a GIF image"},
    {"\xFF\xD8\xFF", 3, "a JPEG image"}, {"BM", 2, "a BMP image"},
    {"II*\0", 4, "a TIFF image"},        {"MM\0*", 4, "a TIFF image"},
    {"RIFF", 4, "a RIFF file"},          {"PK\x03\x04", 4, "a ZIP archive"},
    {"P1", 2, "a Netpbm image"},         {"P2", 2, "a Netpbm image"},
    {"P3", 2, "a Netpbm image"},         {"P4", 2, "a Netpbm image"},
    {"P5", 2, "a Netpbm image"},         {"P6", 2, "a Netpbm image"},
    {"P7", 2, "a Netpbm image"},
};

struct FormType {
    const char* type;
    const char* what;
};

constexpr FormType FORM_TYPES[] = {
    {"PBM ", "chunky DPaint picture"},   {"ACBM", "Amiga contiguous bitmap"},
    {"RGBN", "Impulse true-colour picture"}, {"RGB8", "Impulse true-colour picture"},
    {"DEEP", "deep picture"},            {"YUVN", "YUV picture"},
    {"ANIM", "animation"},               {"8SVX", "sampled sound"},
    {"AIFF", "sound"},                   {"SMUS", "music score"},
    {"FTXT", "formatted text"},
};

Reason NotAnIffFile(const IffStructure& structure) {
    if (structure.fileLength == 0) return "the file is empty";
    for (const KnownStart& start : OTHER_FORMATS) {
        if (structure.head.size() >= start.length &&
            std::memcmp(structure.head.data(), start.magic, start.length) == 0) {
            return std::string(start.what) + ", not an IFF ILBM file";
        }
    }
    if (!structure.hasContainer) {
        return "the file is only " + Bytes(structure.fileLength) +
               " long, too short for an IFF container header";
    }
    const IffChunk& container = structure.container;
    if (Classified(container) == Refusal::notIff) {
        return "not an IFF file: it begins with " + ShownId(container.id) +
               ", not FORM, CAT or LIST";
    }
    if (container.type.empty()) {
        return "the file ends after " + Bytes(structure.fileLength) +
               ", inside the container header";
    }
    return std::nullopt;
}

Reason NotAnIlbmContainer(const IffChunk& container) {
    const Refusal refusal = Classified(container);
    if (refusal == Refusal::listContainer) {
        return "a LIST container (pages sharing properties), which this module does not read";
    }
    if (refusal != Refusal::otherForm) return std::nullopt;
    std::string shown = container.type;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    for (const FormType& known : FORM_TYPES) {
        if (container.type == known.type) {
            return "a FORM " + shown + " (" + known.what + "), which this module does not read";
        }
    }
    return "a FORM " + ShownId(container.type) + ", not a FORM ILBM picture";
}

// The innermost chunk that the end of the file (or of its container) cuts.
const IffChunk* CutChunk(const IffChunk& chunk) {
    for (const IffChunk& inner : chunk.contents) {
        if (inner.cut) {
            const IffChunk* deeper = CutChunk(inner);
            return deeper != nullptr ? deeper : &inner;
        }
    }
    return nullptr;
}

const char* ContainerName(const IffChunk& container) {
    return container.id == IdText(ID_CAT) ? "CAT" : "FORM";
}

std::string WhereFileEnds(const IffStructure& structure) {
    const IffChunk* cut = CutChunk(structure.container);
    std::string where = "the file ends early, at byte " + Number(structure.fileLength);
    if (cut == nullptr) {
        const IffChunk& container = structure.container;
        const IffChunk* last = container.contents.empty() ? nullptr : &container.contents.back();
        if (last != nullptr && !last->contents.empty()) last = &last->contents.back();
        if (last != nullptr && last->looseBytes == 0 && container.looseBytes == 0) {
            where += ", after the " + ShownId(last->id) + " chunk at byte " + Number(last->offset);
        } else {
            where += ", inside a chunk header";
        }
    } else {
        const uint64_t present = structure.fileLength - std::min(structure.fileLength, cut->DataOffset());
        where += ", inside the " + ShownId(cut->id) + " chunk at byte " + Number(cut->offset) +
                 " (" + Number(present) + " of its " + Bytes(cut->size) + " are there)";
    }
    return where + "; the " + ContainerName(structure.container) + "'s size field asks for " +
           Bytes(uint64_t{structure.container.size} + CHUNK_HEADER_BYTES);
}

Reason SizeDisagreesWithFile(const IffStructure& structure) {
    const IffChunk& container = structure.container;
    if (const auto repair = PlanRepair(structure)) return repair->problem;
    if (!container.cut && container.End() < structure.fileLength && IsChunkId(structure.tail)) {
        return "a " + ShownId(structure.tail) + " chunk follows the " + ContainerName(container) +
               " at byte " + Number(container.End()) + ", outside its size field (" +
               Number(container.size) + "): a page whose append did not finish?";
    }
    if (ContainerFillsFile(structure)) return std::nullopt;
    if (container.cut) return WhereFileEnds(structure);
    if (container.End() == structure.fileLength + 1) {
        return "the " + std::string(ContainerName(container)) + "'s size field (" +
               Number(container.size) + ") is odd and the pad byte after it is missing";
    }
    return "the " + std::string(ContainerName(container)) + " ends at byte " +
           Number(container.End()) + ", but the file holds " + Bytes(structure.fileLength);
}

// A chunk that does not start with an id: the size of the chunk before it is wrong.
Reason BrokenChunkList(const IffChunk& form) {
    const IffChunk* previous = nullptr;
    for (const IffChunk& chunk : form.contents) {
        if (!IsChunkId(chunk.id)) {
            std::string reason = "the chunk at byte " + Number(chunk.offset) + " has no valid id (" +
                                 ShownId(chunk.id) + ")";
            if (previous != nullptr) {
                reason += ": the size field of the " + ShownId(previous->id) + " chunk before it (" +
                          Number(previous->size) + ") is probably wrong";
            }
            return reason;
        }
        if (chunk.cut) {
            return "the " + ShownId(chunk.id) + " chunk at byte " + Number(chunk.offset) +
                   " says it holds " + Bytes(chunk.size) + ", which runs past the end of its FORM at byte " +
                   Number(form.End());
        }
        previous = &chunk;
    }
    if (form.looseBytes != 0) {
        return Bytes(form.looseBytes) + " at the end of the FORM at byte " + Number(form.offset) +
               " make no whole chunk header";
    }
    return std::nullopt;
}

Reason BadBitmapHeader(const PageFacts& facts) {
    const BitmapHeader& bmhd = *facts.bmhd;
    const bool ham = facts.camg && DisplayOf(*facts.camg, bmhd.nPlanes).ham;
    Refusal refusal = SizeRefusal(bmhd);
    if (refusal == Refusal::none) refusal = DepthRefusal(bmhd, facts.cmap != nullptr, ham);
    if (refusal == Refusal::none) refusal = CompressionRefusal(bmhd);
    switch (refusal) {
        case Refusal::tooLarge:
            return "the picture is " + Number(bmhd.w) + " x " + Number(bmhd.h) +
                   " pixels; at most " + Number(MAX_PAGE_DIMENSION) + " each way are read";
        case Refusal::unreadDepth:
            return "the page has " + Number(bmhd.nPlanes) +
                   " bit-planes, a depth this module does not read";
        case Refusal::deepColorMap:
            return "the page has " + Number(bmhd.nPlanes) +
                   " bit-planes and a colour map, which this module does not read";
        case Refusal::deepHam:
            return "the page is HAM with " + Number(bmhd.nPlanes) + " bit-planes; HAM has at most " +
                   Number(MAX_PALETTE_PLANES);
        case Refusal::unknownCompression:
            return "the BMHD's compression value " + Number(bmhd.compression) +
                   (bmhd.compression == COMPRESSION_VERTICAL ? " (Atari ST vertical RLE)" : "") +
                   " is unknown: only 0 (stored) and 1 (ByteRun1) are read";
        default:
            return std::nullopt;
    }
}

Reason BadPage(const IffChunk& form) {
    if (Reason broken = BrokenChunkList(form)) return broken;
    const PageFacts facts = ReadPageFacts(form);
    const IffChunk* bmhdChunk = FindChunk(form, IdText(ID_BMHD));
    if (bmhdChunk == nullptr) return "the page has no BMHD chunk (bitmap header)";
    if (!facts.bmhd) {
        return "the BMHD chunk holds " + Bytes(bmhdChunk->size) + "; it needs " + Bytes(BMHD_BYTES);
    }
    if (facts.body == nullptr) {
        const BitmapHeader& bmhd = *facts.bmhd;
        if (facts.cmap != nullptr && (bmhd.nPlanes == 0 || bmhd.w == 0 || bmhd.h == 0)) {
            return "the page has no BODY chunk: it holds only a colour map (a palette file)";
        }
        return "the page has no BODY chunk (no picture data)";
    }
    if (Reason bad = BadBitmapHeader(facts)) return bad;
    const BitmapHeader& bmhd = *facts.bmhd;
    if (bmhd.w == 0 || bmhd.h == 0) {
        return "the picture is " + Number(bmhd.w) + " x " + Number(bmhd.h) + " pixels";
    }
    const uint64_t needed = EncodedRowBytes(bmhd) * bmhd.h;
    if (bmhd.compression == COMPRESSION_STORED && facts.body->size < needed) {
        return "the BODY holds " + Bytes(facts.body->size) + ", but " + Number(bmhd.h) +
               " stored rows of " + Bytes(EncodedRowBytes(bmhd)) + " need " + Number(needed);
    }
    return std::nullopt;
}

Reason BadListPage(const IffChunk& list, const IffChunk& page) {
    const IffChunk read = ListPageAsRead(list, page);
    Reason reason = BadPage(read);
    if (reason && FindChunk(read, IdText(ID_BMHD)) == nullptr) {
        *reason += ", and no PROP " + page.type + " before it in the LIST gives one";
    }
    return reason;
}

Reason BadPages(const IffStructure& structure, uint32_t pageNumber, bool everyPicture) {
    const std::vector<const IffChunk*> pages =
        everyPicture ? PicturePages(structure) : IlbmPages(structure);
    const IffChunk& container = structure.container;
    if (pages.empty()) {
        // The picture module reads a LIST as it reads a CAT.
        const std::string held = container.id == IdText(ID_LIST) ? "the LIST" : "the CAT";
        return held + (container.contents.empty() ? " holds no member at all"
                                                  : " holds no FORM ILBM page");
    }
    if (container.id == IdText(ID_CAT) && container.looseBytes != 0) {
        return Bytes(container.looseBytes) + " at the end of the CAT make no whole chunk header";
    }
    const size_t index = pageNumber == 0 ? 0 : std::min<size_t>(pageNumber, pages.size()) - 1;
    if (container.id == IdText(ID_LIST)) return BadListPage(container, *pages[index]);
    return BadPage(*pages[index]);
}

}  // namespace

std::string ExplainRefusal(const IffStructure& structure, uint32_t pageNumber,
                           bool everyPicture) {
    Reason reason = NotAnIffFile(structure);
    // The picture module reads a FORM of any picture type as a page, and a LIST.
    const bool pictureForm = everyPicture && ((structure.container.id == IdText(ID_FORM) &&
                                               !PicturePages(structure).empty()) ||
                                              structure.container.id == IdText(ID_LIST));
    if (!reason && !pictureForm) reason = NotAnIlbmContainer(structure.container);
    if (!reason) reason = SizeDisagreesWithFile(structure);
    if (!reason) reason = BadPages(structure, pageNumber, everyPicture);
    return reason.value_or(std::string());
}

std::optional<ContainerRepair> PlanRepair(const IffStructure& structure) {
    const std::optional<ContainerMend> mend = PlanContainerMend(structure);
    if (!mend) return std::nullopt;
    const IffChunk& container = structure.container;
    ContainerRepair repair;
    repair.keepBytes = mend->keepBytes;
    repair.sizeField = mend->sizeField;
    if (mend->kind == MendKind::shortCatSize) {
        repair.ignored = "the CAT's size field is " + Bytes(mend->bytesOff) +
                         " short of its pages; read as if it were " + Number(*repair.sizeField);
        repair.problem = "the CAT's size field (" + Number(container.size) + ") is " +
                         Bytes(mend->bytesOff) + " short of its pages, which end at the end of the file";
        return repair;
    }
    const char* what = container.id == IdText(ID_CAT) ? "the pages" : "the picture";
    repair.ignored = "ignored " + Bytes(mend->bytesOff) + " after " + what;
    repair.problem = Bytes(mend->bytesOff) + " follow " + what + " (the " + ContainerName(container) +
                     " ends at byte " + Number(container.End()) + " of " +
                     Number(structure.fileLength) + ")";
    return repair;
}

void WriteRepairedCopy(const std::string& source, const ContainerRepair& repair,
                       const std::string& destination) {
    const UniqueFile from(std::fopen(source.c_str(), "rb"));
    const UniqueFile to(std::fopen(destination.c_str(), "wb"));
    if (!from || !to) throw Failure(destination + ": cannot copy the file: " + std::strerror(errno));
    CopyBytes(from.get(), to.get(), repair.keepBytes, destination);
    if (repair.sizeField) {
        uint8_t field[4];
        StoreBe32(field, *repair.sizeField);
        if (std::fseek(to.get(), CONTAINER_SIZE_OFFSET, SEEK_SET) != 0 ||
            std::fwrite(field, 1, 4, to.get()) != 4) {
            throw Failure(destination + ": cannot copy the file: " + std::strerror(errno));
        }
    }
    if (std::fflush(to.get()) != 0) {
        throw Failure(destination + ": cannot copy the file: " + std::strerror(errno));
    }
}

}  // namespace tool

#define _FILE_OFFSET_BITS 64

#include "tools/salvage/salvage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "frame/protocol/format_info.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/structure/iff_tree.h"
#include "tools/common/result_text.h"
#include "tools/common/system_error.h"
#include "tools/common/tool_errors.h"
#include "tools/convert/row_packing.h"
#include "tools/module_host/filter_module.h"
#include "tools/module_host/page_info.h"
#include "tools/safe_files/edit_journal.h"
#include "tools/safe_files/file_lock.h"
#include "tools/safe_files/file_paths.h"
#include "tools/safe_files/leftovers.h"
#include "tools/safe_files/output_file.h"

namespace tool {

namespace {

constexpr auto MEMBER_HEADER_BYTES = static_cast<size_t>(CONTAINER_HEADER_BYTES);
// Where a page's header may start: the bytes of the FORM id.
const std::string FORM_TEXT = IdText(ID_FORM);

// The damaged file, mapped read-only.
class MappedFile {
public:
    explicit MappedFile(int fd, const std::string& path) {
        struct stat info {};
        if (fstat(fd, &info) != 0) throw Failure(SystemFailure(path + ": cannot examine it"));
        size_ = static_cast<size_t>(info.st_size);
        if (size_ == 0) return;
        void* bytes = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (bytes == MAP_FAILED) throw Failure(SystemFailure(path + ": cannot read it"));
        bytes_ = static_cast<const uint8_t*>(bytes);
    }
    ~MappedFile() {
        if (bytes_ != nullptr) munmap(const_cast<uint8_t*>(bytes_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* Bytes() const { return bytes_; }
    size_t Size() const { return size_; }

private:
    const uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

struct Candidate {
    size_t offset = 0;
    size_t length = 0;  // without a pad byte
};

CatMember MemberAt(const MappedFile& file, size_t at) {
    uint8_t header[CONTAINER_HEADER_BYTES];
    std::memcpy(header, file.Bytes() + at, sizeof header);
    return DecodeContainerHeader(header);
}

// The next FORM header at or after from, of a type the module reads as a page, whose
// page fits in the file (a missing pad byte at the very end is forgiven).
bool NextCandidate(const MappedFile& file, size_t from, PageFormTest isPage, Candidate& found) {
    const uint8_t* bytes = file.Bytes();
    for (size_t at = from; at + MEMBER_HEADER_BYTES <= file.Size(); ++at) {
        const void* hit = memmem(bytes + at, file.Size() - at, FORM_TEXT.data(), FORM_TEXT.size());
        if (hit == nullptr) return false;
        at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
        if (at + MEMBER_HEADER_BYTES > file.Size()) return false;
        const CatMember member = MemberAt(file, at);
        const uint64_t length = CHUNK_HEADER_BYTES + uint64_t{member.size};
        if (member.id == ID_FORM && isPage(member.type) && length <= file.Size() - at) {
            found = {at, static_cast<size_t>(length)};
            return true;
        }
    }
    return false;
}

void WriteAll(int fd, const uint8_t* bytes, size_t count, const std::string& path) {
    while (count > 0) {
        const ssize_t put = write(fd, bytes, count);
        if (put <= 0) throw Failure(SystemFailure(path + ": cannot write"));
        bytes += put;
        count -= static_cast<size_t>(put);
    }
}

int32_t DiscardRows(void* context, HostBitmap*, uint8_t*, uint32_t, int32_t, int32_t rowCount,
                    void*) {
    *static_cast<int64_t*>(context) += rowCount;
    return RESULT_OK;
}

// The page in probe loads whole through the module: its description, then every row.
// Answers the module's result, RESULT_OK when it does.
int32_t LoadsWhole(const FilterModule& module, const std::string& probe, PageInfo& info) {
    info = ReadPageInfo(module, probe, 1);
    if (info.result != RESULT_OK) return info.result;
    HostBitmap bitmap{};
    bitmap.structSize = sizeof bitmap;
    bitmap.width = info.fields.width;
    bitmap.height = info.fields.height;
    bitmap.bitsPerPixel = info.fields.bitsPerPixel;
    bitmap.bytesPerLine = static_cast<int32_t>(
        HostStride(info.fields.bitsPerPixel, static_cast<uint32_t>(info.fields.width)));
    int64_t rows = 0;
    LoadRequest request{};
    request.fileName = probe.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = DiscardRows;
    request.callbackContext = &rows;
    request.pageNumber = 1;
    const int32_t result = module.Load()(&request);
    if (bitmap.palette != nullptr) KernelFreePalette(bitmap.palette);
    if (result == RESULT_OK && rows < info.fields.height) return RESULT_NO_MORE_DATA;
    return result;
}

// A page's bytes: from place.offset on, except that an interrupted move may have pushed
// the part from cut on gap bytes further (gap 0: all in one piece).
struct KeptPage {
    Candidate place;
    size_t cut = 0;
    size_t gap = 0;
    std::string summary;
    // Chunks of a LIST's PROP that the page lacks, put in after its FORM type (a page
    // of a LIST takes them from there); where that PROP starts.
    std::vector<uint8_t> properties;
    size_t propertiesAt = 0;  // from the page's start: after its BMHD, or its FORM type
    size_t propertiesFrom = 0;
    size_t propertiesEnd = 0;
};

struct Scan {
    std::vector<KeptPage> kept;
    std::vector<std::pair<Candidate, int32_t>> damaged;  // with the module's answer
};

constexpr size_t MOST_GAPS_TRIED = 64;
// The module moves a file's tail in pieces of this many bytes, so a move that stopped
// half-way stopped at a multiple of it from where the move began.
constexpr size_t MOVE_PIECE_BYTES = 1024;

// A page of a LIST with the chunks its PROP gives put in where a reader looks for them,
// the FORM's size grown by them.
std::vector<uint8_t> WithProperties(const MappedFile& file, const KeptPage& page) {
    const uint8_t* start = file.Bytes() + page.place.offset;
    const size_t at = page.propertiesAt;
    std::vector<uint8_t> bytes(page.place.length + page.properties.size());
    std::memcpy(bytes.data(), start, at);
    StoreBe32(&bytes[4], uint32_t(bytes.size() - CHUNK_HEADER_BYTES));
    std::memcpy(bytes.data() + at, page.properties.data(), page.properties.size());
    std::memcpy(bytes.data() + at + page.properties.size(), start + at, page.place.length - at);
    return bytes;
}

std::vector<uint8_t> BytesOf(const MappedFile& file, const KeptPage& page) {
    const uint8_t* start = file.Bytes() + page.place.offset;
    if (!page.properties.empty()) return WithProperties(file, page);
    if (page.gap == 0) return {start, start + page.place.length};
    const size_t head = page.cut - page.place.offset;
    std::vector<uint8_t> bytes(start, start + head);
    const uint8_t* rest = file.Bytes() + page.cut + page.gap;
    bytes.insert(bytes.end(), rest, rest + (page.place.length - head));
    return bytes;
}

void WriteProbe(const std::string& probe, const std::vector<uint8_t>& bytes) {
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw Failure(SystemFailure(probe + ": cannot create"));
    try {
        WriteAll(fd, bytes.data(), bytes.size(), probe);
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
}

// The gaps worth trying for a page at place: a move that stopped half-way left the page's
// successor (a member header, or the end of the file) gap bytes beyond where it belongs.
std::vector<size_t> PossibleGaps(const MappedFile& file, const Candidate& place) {
    std::vector<size_t> gaps;
    const size_t end = place.offset + place.length + (place.length & 1);
    for (size_t at = end + 1; at + 4 <= file.Size() && gaps.size() < MOST_GAPS_TRIED; ++at) {
        const void* hit =
            memmem(file.Bytes() + at, file.Size() - at, FORM_TEXT.data(), FORM_TEXT.size());
        if (hit == nullptr) break;
        at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - file.Bytes());
        gaps.push_back(at - end);
    }
    if (file.Size() > end) gaps.push_back(file.Size() - end);
    return gaps;
}

// A cut lies a whole number of pieces from where its move began: for a move up, from the
// old end of the file; for a move down, from where the moved bytes went (the start of a
// page now, or of the file's first member).
bool OnPieceBoundary(const MappedFile& file, size_t cut, size_t gap,
                     const std::vector<size_t>& moveStarts) {
    if ((file.Size() - gap - cut) % MOVE_PIECE_BYTES == 0) return true;
    for (const size_t start : moveStarts) {
        if (cut > start && (cut - start) % MOVE_PIECE_BYTES == 0) return true;
    }
    return false;
}

// Where the gap bytes may have been cut in: a move in pieces leaves gap bytes at the cut
// that repeat the gap bytes after them (moving up) or before them (moving down).
std::vector<size_t> PossibleCuts(const MappedFile& file, const Candidate& place, size_t gap,
                                 const std::vector<size_t>& moveStarts) {
    std::vector<size_t> cuts;
    const uint8_t* bytes = file.Bytes();
    const size_t first = place.offset > gap ? place.offset - gap : 0;
    const size_t last = std::min(place.offset + place.length, file.Size() - gap);
    size_t run = 0;  // bytes in a row that equal the byte gap further on
    for (size_t at = first; at <= last; ++at) {
        if (at < last && bytes[at] == bytes[at + gap]) {
            ++run;
            continue;
        }
        if (run >= gap) {
            const size_t runStart = at - run;
            for (const size_t cut : {runStart, at - gap, runStart + gap, at}) {
                if (cut > place.offset && cut < place.offset + place.length &&
                    OnPieceBoundary(file, cut, gap, moveStarts)) {
                    cuts.push_back(cut);
                }
            }
        }
        run = 0;
    }
    return cuts;
}

// A damaged candidate that an interrupted move split in two, put back together.
bool Rejoin(const FilterModule& module, const MappedFile& file, const std::string& probe,
            const Candidate& place, const std::vector<size_t>& moveStarts, KeptPage& page) {
    for (const size_t gap : PossibleGaps(file, place)) {
        if (gap == 0 || place.offset + place.length + gap > file.Size()) continue;
        for (const size_t cut : PossibleCuts(file, place, gap, moveStarts)) {
            KeptPage trial{place, cut, gap, {}, {}, 0, 0, 0};
            WriteProbe(probe, BytesOf(file, trial));
            PageInfo info;
            if (LoadsWhole(module, probe, info) == RESULT_OK) {
                page = trial;
                page.summary = PageSummary(info.fields);
                return true;
            }
        }
    }
    return false;
}

// A LIST's PROP found in the file: where it starts and ends, the FORM type it is for,
// and where its chunks lie, each whole with its pad byte.
struct FoundProperties {
    struct Chunk {
        uint32_t id;
        size_t offset;
        size_t length;
    };
    size_t offset = 0;
    size_t end = 0;
    uint32_t type = 0;
    std::vector<Chunk> chunks;
};

// A PROP holds a few chunks; one with more than this many is taken for stray bytes, which
// also bounds the work a file full of PROP ids can make.
constexpr size_t MOST_PROPERTY_CHUNKS = 256;

// The chunks of a PROP whose header is at, if they fill it exactly and each id is valid.
bool ReadProperties(const MappedFile& file, size_t at, FoundProperties& found) {
    const CatMember prop = MemberAt(file, at);
    if (!IsValidChunkId(prop.type) || prop.size < CONTAINER_TYPE_BYTES ||
        prop.evenSize > file.Size() - at - CHUNK_HEADER_BYTES) {
        return false;
    }
    found = {at, at + CHUNK_HEADER_BYTES + size_t(prop.evenSize), prop.type, {}};
    for (size_t chunk = at + MEMBER_HEADER_BYTES; chunk < found.end;) {
        if (chunk + CHUNK_HEADER_BYTES > found.end || found.chunks.size() == MOST_PROPERTY_CHUNKS) {
            return false;
        }
        uint8_t header[CHUNK_HEADER_BYTES];
        std::memcpy(header, file.Bytes() + chunk, sizeof header);
        const ChunkHeader decoded = DecodeChunkHeader(header);
        if (!IsValidChunkId(decoded.id) || decoded.evenSize > found.end - chunk - CHUNK_HEADER_BYTES) {
            return false;
        }
        const size_t length = CHUNK_HEADER_BYTES + size_t(decoded.evenSize);
        found.chunks.push_back({decoded.id, chunk, length});
        chunk += length;
    }
    return true;
}

// Which PROP reaches a page, as the picture module reads a LIST: the last one before
// it, when of the page's type, with no LIST or CAT header between them (each begins a
// new scope). Pages are asked for in file order.
class PropertiesReach {
public:
    explicit PropertiesReach(const MappedFile& file) {
        const uint8_t* bytes = file.Bytes();
        for (size_t at = 0; at + MEMBER_HEADER_BYTES <= file.Size(); ++at) {
            const uint32_t id = LoadBe32(bytes + at);
            FoundProperties found;
            if (id == ID_PROP && ReadProperties(file, at, found)) {
                at = found.end - 1;
                properties_.push_back(std::move(found));
            } else if ((id == ID_LIST || id == ID_CAT) && IsValidChunkId(LoadBe32(bytes + at + 8))) {
                scopes_.push_back(at);
            }
        }
    }

    const FoundProperties* At(size_t offset, uint32_t type) {
        // A scope's header comes before the PROPs in it, and each PROP counts from its end.
        for (;;) {
            const bool prop = nextProp_ < properties_.size() && properties_[nextProp_].end <= offset;
            const bool scope = nextScope_ < scopes_.size() && scopes_[nextScope_] < offset;
            if (scope && (!prop || scopes_[nextScope_] < properties_[nextProp_].end)) {
                reaching_ = nullptr;
                ++nextScope_;
            } else if (prop) {
                reaching_ = &properties_[nextProp_];
                ++nextProp_;
            } else {
                break;
            }
        }
        return reaching_ != nullptr && reaching_->type == type ? reaching_ : nullptr;
    }

private:
    std::vector<FoundProperties> properties_;
    std::vector<size_t> scopes_;
    size_t nextProp_ = 0;
    size_t nextScope_ = 0;
    const FoundProperties* reaching_ = nullptr;
};

// The properties of prop (IsListProperty) the page has none of, a BMHD first, and where
// they go: after the page's own BMHD (a reader takes the chunks after it), or else after
// its FORM type.
void TakeMissingProperties(const MappedFile& file, const FoundProperties& prop, KeptPage& page) {
    std::vector<uint32_t> own;
    page.propertiesAt = MEMBER_HEADER_BYTES;
    const size_t end = page.place.offset + page.place.length;
    for (size_t chunk = page.place.offset + MEMBER_HEADER_BYTES; chunk + CHUNK_HEADER_BYTES <= end;) {
        uint8_t header[CHUNK_HEADER_BYTES];
        std::memcpy(header, file.Bytes() + chunk, sizeof header);
        const ChunkHeader decoded = DecodeChunkHeader(header);
        own.push_back(decoded.id);
        if (decoded.evenSize > end - chunk - CHUNK_HEADER_BYTES) break;
        chunk += CHUNK_HEADER_BYTES + size_t(decoded.evenSize);
        if (decoded.id == ID_BMHD && page.propertiesAt == MEMBER_HEADER_BYTES) {
            page.propertiesAt = chunk - page.place.offset;
        }
    }
    page.properties.clear();
    for (const uint32_t bmhdFirst : {1, 0}) {
        for (const FoundProperties::Chunk& chunk : prop.chunks) {
            const bool missing =
                IsListProperty(chunk.id) && std::find(own.begin(), own.end(), chunk.id) == own.end();
            if (missing && (chunk.id == ID_BMHD) == (bmhdFirst == 1)) {
                const uint8_t* bytes = file.Bytes() + chunk.offset;
                page.properties.insert(page.properties.end(), bytes, bytes + chunk.length);
            }
        }
    }
}

// A page of a LIST loaded with what its PROP gives it.
bool LoadsWithProperties(const FilterModule& module, const MappedFile& file,
                         const std::string& probe, PropertiesReach& reach, KeptPage& page) {
    const uint32_t type = MemberAt(file, page.place.offset).type;
    const FoundProperties* prop = reach.At(page.place.offset, type);
    if (prop == nullptr) return false;
    KeptPage trial = page;
    TakeMissingProperties(file, *prop, trial);
    if (trial.properties.empty()) return false;
    trial.propertiesFrom = prop->offset;
    trial.propertiesEnd = prop->end;
    WriteProbe(probe, BytesOf(file, trial));
    PageInfo info;
    if (LoadsWhole(module, probe, info) != RESULT_OK) return false;
    page = trial;
    page.summary = PageSummary(info.fields);
    return true;
}

// Whether a member header or the end of the file follows the page, as in a sound file.
bool FollowedSoundly(const MappedFile& file, const Candidate& place) {
    const size_t end = place.offset + place.length + (place.length & 1);
    if (end >= file.Size()) return true;
    if (end + MEMBER_HEADER_BYTES > file.Size()) return false;
    for (size_t i = 0; i < 4; ++i) {
        const uint8_t c = file.Bytes()[end + i];
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

// Each candidate written alone into the private folder's probe file and loaded from there.
// A page that loads but is not followed soundly may be the front of a page split by a move
// and some bytes of others; when it rejoins whole with a part further on, the rejoined page
// is kept.
// A page of a LIST is loaded with what its PROP gives it first.
Scan FindIntactPages(const FilterModule& module, const MappedFile& file, const std::string& probe) {
    Scan scan;
    Candidate candidate;
    size_t from = 0;
    std::vector<size_t> moveStarts = {MEMBER_HEADER_BYTES};
    PropertiesReach reach(file);
    while (NextCandidate(file, from, module.PageForms(), candidate)) {
        KeptPage page{candidate, 0, 0, {}, {}, 0, 0, 0};
        if (LoadsWithProperties(module, file, probe, reach, page)) {
            scan.kept.push_back(page);
            from = candidate.offset + candidate.length;
            continue;
        }
        WriteProbe(probe, BytesOf(file, page));
        PageInfo info;
        const int32_t result = LoadsWhole(module, probe, info);
        moveStarts.push_back(candidate.offset);
        if (result == RESULT_OK && !FollowedSoundly(file, candidate) &&
            Rejoin(module, file, probe, candidate, moveStarts, page)) {
            scan.kept.push_back(page);
            from = candidate.offset + candidate.length + page.gap;
        } else if (result == RESULT_OK) {
            page = {candidate, 0, 0, PageSummary(info.fields), {}, 0, 0, 0};
            scan.kept.push_back(page);
            from = candidate.offset + candidate.length;
        } else if (Rejoin(module, file, probe, candidate, moveStarts, page)) {
            scan.kept.push_back(page);
            from = candidate.offset + candidate.length + page.gap;
        } else {
            scan.damaged.push_back({candidate, result});
            from = candidate.offset + 1;
        }
    }
    return scan;
}

using Lines = std::vector<std::pair<size_t, std::string>>;  // by offset

void NoteGap(Lines& lines, size_t from, size_t to) {
    if (to <= from) return;
    lines.push_back({from, "dropped: " + std::to_string(to - from) + " bytes at offsets " +
                               std::to_string(from) + " to " + std::to_string(to - 1) +
                               " that hold no intact page"});
}

std::string SameAsEarlier(const MappedFile& file, const std::vector<KeptPage>& kept, size_t i) {
    const std::vector<uint8_t> bytes = BytesOf(file, kept[i]);
    for (size_t j = 0; j < i; ++j) {
        if (BytesOf(file, kept[j]) == bytes) {
            return " (the same bytes as kept page " + std::to_string(j + 1) + ")";
        }
    }
    return {};
}

// What was kept and what was dropped, in file order; identical pages are pointed out.
void Report(const MappedFile& file, const Scan& scan) {
    Lines lines;
    const uint32_t outer = file.Size() >= MEMBER_HEADER_BYTES ? MemberAt(file, 0).id : 0;
    size_t covered = outer == ID_CAT || outer == ID_LIST ? MEMBER_HEADER_BYTES : 0;
    for (size_t i = 0; i < scan.kept.size(); ++i) {
        const Candidate& place = scan.kept[i].place;
        const KeptPage& page = scan.kept[i];
        // The PROP a page took its chunks from is kept in it.
        if (!page.properties.empty() && page.propertiesFrom >= covered) {
            NoteGap(lines, covered, page.propertiesFrom);
            covered = page.propertiesEnd;
        }
        NoteGap(lines, covered, place.offset);
        std::string where =
            page.gap == 0 ? "offset " + std::to_string(place.offset)
                          : "offsets " + std::to_string(place.offset) + " to " +
                                std::to_string(page.cut - 1) + " and from " +
                                std::to_string(page.cut + page.gap) + " on, put back together";
        if (!page.properties.empty()) {
            where += ", with what the PROP at offset " + std::to_string(page.propertiesFrom) +
                     " gives it";
        }
        lines.push_back({place.offset, "kept page " + std::to_string(i + 1) + " (" + where +
                                           "): " + page.summary + SameAsEarlier(file, scan.kept, i)});
        if (page.gap != 0) {
            lines.push_back({page.cut, "dropped: " + std::to_string(page.gap) + " bytes at offsets " +
                                           std::to_string(page.cut) + " to " +
                                           std::to_string(page.cut + page.gap - 1) +
                                           " left by an interrupted move"});
        }
        covered = std::min(file.Size(),
                           place.offset + place.length + page.gap + (place.length & 1));
    }
    NoteGap(lines, covered, file.Size());
    for (const auto& [place, result] : scan.damaged) {
        lines.push_back({place.offset, "dropped: a damaged page at offset " +
                                           std::to_string(place.offset) + " (" +
                                           std::to_string(place.length) +
                                           " bytes): " + ResultText(result)});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& line : lines) std::cout << line.second << "\n";
}

// The kept pages, each with its pad byte, after a container header of the right size.
void WriteAlbum(const MappedFile& file, const std::vector<KeptPage>& kept, std::FILE* stream,
                const std::string& out) {
    uint64_t size = CONTAINER_TYPE_BYTES;
    for (const KeptPage& page : kept) {
        const size_t length = page.place.length + page.properties.size();
        size += length + (length & 1);
    }
    if (size > UINT32_MAX - 8) throw Failure(out + ": the pages found are too many for one file");
    uint8_t header[CONTAINER_HEADER_BYTES];
    EncodeContainerHeader(ID_CAT, static_cast<uint32_t>(size), ID_ILBM, header);
    bool written = std::fwrite(header, 1, sizeof header, stream) == sizeof header;
    for (const KeptPage& page : kept) {
        const std::vector<uint8_t> bytes = BytesOf(file, page);
        written = written && std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
        if (bytes.size() & 1) written = written && std::fputc(0, stream) == 0;
    }
    if (!written) throw Failure(SystemFailure(out + ": cannot write the file"));
}

}  // namespace

void Salvage(const std::string& damaged, const std::string& out) {
    if (SameFile(damaged, out)) throw Failure(out + ": is the damaged file itself: never changed");

    const FileLock lock(damaged, FileLock::Purpose::ReadAsIs);
    if (lock.Fd() < 0) throw Failure(damaged + ": cannot open a regular file there");
    if (JournalExists(lock.RealPath())) {
        std::cerr << "ilbm: note: " << DescribeJournal(lock.Fd(), lock.RealPath()) << "\n";
    }
    for (const std::string& leftover : LeftoversBeside(lock.RealPath())) {
        std::cerr << "ilbm: note: " << leftover
                  << " was left by an ilbm command that was killed; the next command that writes "
                  << damaged << " removes it\n";
    }
    const MappedFile file(lock.Fd(), damaged);
    const FilterModule module;
    OutputFile album(out, OutputFile::Mode::WithStream);
    Scan scan;
    {
        // A name of its own beside OUT, so that OUT's name may be as long as any.
        OutputFile probe(SplitPath(out).folder + "salvage.probe", OutputFile::Mode::InPrivateFolder);
        scan = FindIntactPages(module, file, probe.TempPath());
    }
    Report(file, scan);
    const std::vector<KeptPage>& kept = scan.kept;
    if (kept.empty()) throw Failure(damaged + ": no intact page found; nothing written");
    WriteAlbum(file, kept, album.Stream(), out);
    album.CloseStream();
    const PageInfo check = ReadPageInfo(module, album.TempPath(), 1);
    if (check.result != RESULT_OK || check.fields.pageCount != static_cast<int32_t>(kept.size())) {
        throw Failure(out + ": the new file does not read back: " + ResultText(check.result));
    }
    album.Commit();
    std::cout << out << ": " << kept.size() << (kept.size() == 1 ? " page" : " pages") << "\n";
}

}  // namespace tool

// 64-bit offsets everywhere, as for the kernel's own file calls.
#define _FILE_OFFSET_BITS 64
#include "tools/module_host/member_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "frame/protocol/result_codes.h"
#include "tools/common/tool_errors.h"
#include "tools/safe_files/temp_file.h"

namespace tool {

namespace {

// Members are copied in pieces of at most 1 MiB, so memory use does not grow with the member: one
// of 2.5 MiB takes three rounds.
constexpr uint64_t COPY_PIECE_BYTES = 1 << 20;

// The members as the module counts them, when the container holds them exactly.
std::vector<const IffChunk*> SoundMembers(const FilterModule& module, const IffStructure& structure,
                                          int32_t pageCount) {
    const IffChunk& container = structure.container;
    // Every condition must hold, because the pages are later found by their offsets alone. An
    // empty result is no error; it tells DescribeMembers to decline the file.
    const bool sound = structure.hasContainer && container.id == "CAT " && !container.cut &&
                       !structure.listingCut && container.End() == structure.fileLength &&
                       container.looseBytes == 0;
    if (!sound) return {};
    std::vector<const IffChunk*> pages = PagesReadBy(module, structure);
    const bool whole = std::none_of(pages.begin(), pages.end(), [&](const IffChunk* page) {
        return page->cut || page->End() > structure.fileLength;
    });
    // The module's own count has to agree with the tree's. Otherwise members[page - 1] could be a
    // different page, or lie past the end of the list.
    if (!whole || pages.size() != static_cast<size_t>(pageCount)) return {};
    return pages;
}

// Owns one file descriptor. The constructor throws when the open fails, so the destructor runs
// only for a valid one, and the deleted copies keep it from being closed twice.
class Descriptor {
public:
    Descriptor(const std::string& path, int flags) : fd_(open(path.c_str(), flags | O_CLOEXEC)) {
        if (fd_ < 0) throw Failure(path + ": cannot open the file: " + std::strerror(errno));
    }
    ~Descriptor() { close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The member's bytes, pad byte included, as the whole of the scratch file.
void CopyMember(int album, const IffChunk& member, int scratch, std::vector<uint8_t>& piece,
                const std::string& where) {
    const uint64_t length = member.End() - member.offset;
    for (uint64_t done = 0; done < length;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(COPY_PIECE_BYTES, length - done));
        const auto offset = static_cast<off_t>(done);
        // Positioned calls leave both files' own positions alone, and the member moves to the
        // start of the scratch file: for a member at offset 12, the second piece is read at
        // 1048588 and written at 1048576. A short read or write counts as a failure.
        if (pread(album, piece.data(), count, static_cast<off_t>(member.offset) + offset) !=
                static_cast<ssize_t>(count) ||
            pwrite(scratch, piece.data(), count, offset) != static_cast<ssize_t>(count)) {
            throw Failure(where + ": cannot copy a page to read it: " + std::strerror(errno));
        }
        done += count;
    }
    // The scratch file is reused, so a shorter member would leave the tail of a longer one behind
    // it. After 1500 bytes, a member of 900 has the last 600 cut off here.
    if (ftruncate(scratch, static_cast<off_t>(length)) != 0) {
        throw Failure(where + ": cannot copy a page to read it: " + std::strerror(errno));
    }
}

// The member's description as page `page` of the whole file, when the module read the
// member alone as a single image; else the module's answer for that page of the file.
PageInfo AsPageOfFile(const FilterModule& module, IlbmInput& input, PageInfo alone,
                      int32_t page, int32_t pageCount) {
    // A refusal of the lone member may read differently from one for the whole file, so the module
    // is asked again about the page in its place.
    if (alone.result != RESULT_OK || alone.fields.format != FORMAT_ILBM) {
        return input.Describe(module, static_cast<uint32_t>(page));
    }
    // Alone, the member was page 1 of a single image. These three fields are set to what describes
    // it inside the multi-page file; the rest of the answer stays.
    alone.fields.format = FORMAT_ILBM_CAT;
    alone.fields.pageNumber = page;
    alone.fields.pageCount = pageCount;
    return alone;
}

}  // namespace

std::optional<std::vector<PageInfo>> DescribeMembers(const FilterModule& module,
                                                     IlbmInput& input, const PageInfo& first) {
    const int32_t pageCount = first.fields.pageCount;
    if (first.fields.format != FORMAT_ILBM_CAT || pageCount < 2) return std::nullopt;
    // The pointers lead into the tree cached by input, so they hold only while input keeps that
    // tree.
    const std::vector<const IffChunk*> members = SoundMembers(module, input.Structure(), pageCount);
    if (members.empty()) return std::nullopt;
    const TempFile scratch(".iff");
    // ReadPath names the file the tree was read from, which may be a spooled or corrected copy, so
    // the offsets fit it.
    const Descriptor album(input.ReadPath(), O_RDONLY);
    const Descriptor copy(scratch.Path(), O_RDWR);
    std::vector<uint8_t> piece(COPY_PIECE_BYTES);
    std::vector<PageInfo> pages{first};
    // Page 1 is already in the list. Pages count from 1 and members from 0, so page 2 is
    // members[1].
    for (int32_t page = 2; page <= pageCount; ++page) {
        CopyMember(album.Get(), *members[size_t(page - 1)], copy.Get(), piece, input.Name());
        const PageInfo alone = ReadPageInfo(module, scratch.Path(), 1, input.Name());
        pages.push_back(AsPageOfFile(module, input, alone, page, pageCount));
    }
    return pages;
}

}  // namespace tool

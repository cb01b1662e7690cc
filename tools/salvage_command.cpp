// `ilbm salvage DAMAGED OUT`: every intact page found anywhere in a damaged file, checked
// by loading it through the module, into a new multi-page file. DAMAGED is only read.
#define _FILE_OFFSET_BITS 64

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

#include "frame/result_codes.h"
#include "host/kernel.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/edit_journal.h"
#include "tools/file_lock.h"
#include "tools/filter_module.h"
#include "tools/output_file.h"
#include "tools/page_info.h"
#include "tools/result_text.h"
#include "tools/row_packing.h"
#include "tools/system_error.h"
#include "tools/tool_errors.h"

namespace tool {

namespace {

constexpr size_t MEMBER_HEADER_BYTES = 12;
constexpr uint32_t CAT_HEADER_BYTES = 12;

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

uint32_t BigEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
           bytes[3];
}

// The next "FORM" ... "ILBM" header at or after from whose page fits in the file (a
// missing pad byte at the very end is forgiven).
bool NextCandidate(const MappedFile& file, size_t from, Candidate& found) {
    const uint8_t* bytes = file.Bytes();
    for (size_t at = from; at + MEMBER_HEADER_BYTES <= file.Size(); ++at) {
        const void* hit = memmem(bytes + at, file.Size() - at, "FORM", 4);
        if (hit == nullptr) return false;
        at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
        if (at + MEMBER_HEADER_BYTES > file.Size()) return false;
        const uint64_t length = 8 + uint64_t{BigEndian32(bytes + at + 4)};
        if (std::memcmp(bytes + at + 8, "ILBM", 4) == 0 && length <= file.Size() - at) {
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
    info = DescribePage(module, probe, 1);
    if (info.result != RESULT_OK) return info.result;
    HostBitmap bitmap{};
    bitmap.structSize = sizeof bitmap;
    bitmap.width = info.fields.width;
    bitmap.height = info.fields.height;
    bitmap.bitsPerPixel = info.fields.bitsPerPixel;
    bitmap.bytesPerLine = static_cast<int32_t>(
        HostStride(static_cast<uint32_t>(info.fields.width), info.fields.bitsPerPixel));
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

struct KeptPage {
    Candidate place;
    std::string summary;
};

struct Scan {
    std::vector<KeptPage> kept;
    std::vector<std::pair<Candidate, int32_t>> damaged;  // with the module's answer
};

// Each candidate written alone into the private folder's probe file and loaded from there.
Scan FindIntactPages(const FilterModule& module, const MappedFile& file, const std::string& probe) {
    Scan scan;
    Candidate candidate;
    size_t from = 0;
    while (NextCandidate(file, from, candidate)) {
        {
            const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) throw Failure(SystemFailure(probe + ": cannot create"));
            try {
                WriteAll(fd, file.Bytes() + candidate.offset, candidate.length, probe);
            } catch (...) {
                close(fd);
                throw;
            }
            close(fd);
        }
        PageInfo info;
        const int32_t result = LoadsWhole(module, probe, info);
        if (result == RESULT_OK) {
            scan.kept.push_back({candidate, PageSummary(info.fields)});
            from = candidate.offset + candidate.length;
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
    const Candidate& place = kept[i].place;
    for (size_t j = 0; j < i; ++j) {
        const Candidate& earlier = kept[j].place;
        if (earlier.length == place.length &&
            std::memcmp(file.Bytes() + earlier.offset, file.Bytes() + place.offset, place.length) == 0) {
            return " (the same bytes as kept page " + std::to_string(j + 1) + ")";
        }
    }
    return {};
}

// What was kept and what was dropped, in file order; identical pages are pointed out.
void Report(const MappedFile& file, const Scan& scan) {
    Lines lines;
    const bool isCat = file.Size() >= CAT_HEADER_BYTES && std::memcmp(file.Bytes(), "CAT ", 4) == 0;
    size_t covered = isCat ? CAT_HEADER_BYTES : 0;
    for (size_t i = 0; i < scan.kept.size(); ++i) {
        const Candidate& place = scan.kept[i].place;
        NoteGap(lines, covered, place.offset);
        lines.push_back({place.offset, "kept page " + std::to_string(i + 1) + " (offset " +
                                           std::to_string(place.offset) + "): " +
                                           scan.kept[i].summary + SameAsEarlier(file, scan.kept, i)});
        covered = std::min(file.Size(), place.offset + place.length + (place.length & 1));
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

void PutBigEndian32(uint8_t* bytes, uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
}

// The kept pages, each with its pad byte, after a container header of the right size.
void WriteAlbum(const MappedFile& file, const std::vector<KeptPage>& kept, std::FILE* stream,
                const std::string& out) {
    uint64_t size = 4;
    for (const KeptPage& page : kept) size += page.place.length + (page.place.length & 1);
    if (size > UINT32_MAX - 8) throw Failure(out + ": the pages found are too many for one file");
    uint8_t header[CAT_HEADER_BYTES] = {'C', 'A', 'T', ' ', 0, 0, 0, 0, 'I', 'L', 'B', 'M'};
    PutBigEndian32(header + 4, static_cast<uint32_t>(size));
    bool written = std::fwrite(header, 1, sizeof header, stream) == sizeof header;
    for (const KeptPage& page : kept) {
        written = written && std::fwrite(file.Bytes() + page.place.offset, 1, page.place.length,
                                         stream) == page.place.length;
        if (page.place.length & 1) written = written && std::fputc(0, stream) == 0;
    }
    if (!written) throw Failure(SystemFailure(out + ": cannot write the file"));
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

int RunSalvage(const Words& words) {
    const CommandLine line(words, {});
    line.ExpectPositional(2, "DAMAGED and OUT");
    const std::string& damaged = line.Positional()[0];
    const std::string& out = line.Positional()[1];
    if (SameFile(damaged, out)) throw Failure(out + ": is the damaged file itself: never changed");

    const FileLock lock(damaged, FileLock::Purpose::ReadAsIs);
    if (lock.Fd() < 0) throw Failure(damaged + ": cannot open a regular file there");
    if (JournalExists(lock.RealPath())) {
        std::cerr << "ilbm: note: an edit of " << damaged
                  << " did not finish; any other ilbm command that opens it undoes the edit\n";
    }
    const MappedFile file(lock.Fd(), damaged);
    const FilterModule module;
    OutputFile album(out, OutputFile::Mode::WithStream);
    Scan scan;
    {
        OutputFile probe(out + ".probe", OutputFile::Mode::InPrivateFolder);
        scan = FindIntactPages(module, file, probe.TempPath());
    }
    Report(file, scan);
    const std::vector<KeptPage>& kept = scan.kept;
    if (kept.empty()) throw Failure(damaged + ": no intact page found; nothing written");
    WriteAlbum(file, kept, album.Stream(), out);
    album.CloseStream();
    const PageInfo check = DescribePage(module, album.TempPath(), 1);
    if (check.result != RESULT_OK || check.fields.pageCount != static_cast<int32_t>(kept.size())) {
        throw Failure(out + ": the new file does not read back: " + ResultText(check.result));
    }
    album.Commit();
    std::cout << out << ": " << kept.size() << (kept.size() == 1 ? " page" : " pages") << "\n";
    return EXIT_OK;
}

}  // namespace tool

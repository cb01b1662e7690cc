// The bytes a viewer hands over piece by piece, kept in a private temporary file,
// since the module opens files by name; what its first bytes already tell (the size
// of the first page); and the mended copy of a file whose container size disagrees
// with it only in the ways the ilbm command reads past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "hosts/gdk-pixbuf/page_pixels.h"

namespace pixbuf_host {

class SpooledFile {
public:
    // Creates the file (mode 0600, a name no other process can guess or plant first).
    // Throws std::runtime_error with the system's reason.
    SpooledFile();
    // Closes and removes the file.
    ~SpooledFile();
    SpooledFile(const SpooledFile&) = delete;
    SpooledFile& operator=(const SpooledFile&) = delete;

    // Throws std::runtime_error when the bytes cannot be written.
    void Append(const uint8_t* bytes, size_t count);
    const std::string& Path() const { return path_; }
    uint64_t Size() const { return size_; }
    int Descriptor() const { return descriptor_; }

    // The first page's width and height from its BMHD, once the bytes up to it are
    // there; nothing until then, or when the file does not look like an ILBM file.
    std::optional<PageSize> EarlySize() const { return earlySize_; }
    // Whether EarlySize can still change: the first bytes are not all there yet.
    bool StillPeeking() const { return peeking_; }

    // Mends the file in place as the ilbm command reads such a file (the structure
    // reader's container mends): bytes after the container that start no chunk are
    // cut off, and a CAT size field short of its last page, which ends at the end of
    // the file, is set to the file's length. Answers whether it changed anything.
    bool MendContainer();

private:
    // Reads count bytes at offset when the file holds them.
    bool ReadAt(uint64_t offset, uint8_t* bytes, size_t count) const;
    void Peek();
    bool PeekStep();

    std::string path_;
    int descriptor_ = -1;
    uint64_t size_ = 0;
    // The walk to the first BMHD: the next chunk header, and the end of its FORM.
    uint64_t nextChunk_ = 0;
    uint64_t formEnd_ = 0;
    bool peeking_ = true;
    std::optional<PageSize> earlySize_;
};

}  // namespace pixbuf_host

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
#include "ilbm/structure/iff_chunks.h"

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

    // The first page's width and height from its BMHD (in a LIST, from the PROP of its
    // type when it has none of its own), once the bytes up to it are there; nothing
    // until then, nor for a file whose first page has no BMHD (DEEP) or that does not
    // look like a picture, nor for a CAT whose first picture is not an ILBM (the two
    // modules number its pages differently).
    std::optional<PageSize> EarlySize() const { return earlySize_; }
    // Whether EarlySize can still change: the first bytes are not all there yet.
    bool StillPeeking() const { return peeking_; }

    // Mends the file in place as the ilbm command reads such a file (the structure
    // reader's container mends): bytes after the container that start no chunk are
    // cut off, and a CAT size field short of its last page, which ends at the end of
    // the file, is set to the file's length. Answers whether it changed anything.
    bool MendContainer();

private:
    // Where the walk to the first page's size is: the file's container, the members
    // of a CAT or LIST, the chunks of a PROP, or the chunks of the first page's FORM.
    enum class PeekStage : uint8_t { container, members, prop, form };

    // Reads count bytes at offset when the file holds them.
    bool ReadAt(uint64_t offset, uint8_t* bytes, size_t count) const;
    void Peek();
    // One step of the walk; each answers false when it needs more bytes.
    bool PeekStep();
    bool PeekContainer();
    bool PeekMember();
    bool PeekPropChunk();
    bool PeekFormChunk();
    void EnterForm(uint64_t start, const ContainerHeader& form);
    // The width and height of the BMHD whose header is at offset, or nothing when it
    // holds none (false when the bytes are not there yet).
    bool ReadBmhdSize(uint64_t offset, const ChunkHeader& bmhd, std::optional<PageSize>& size) const;
    // Ends the walk, with the first page's size when there is one.
    bool StopPeeking(std::optional<PageSize> size);

    std::string path_;
    int descriptor_ = -1;
    uint64_t size_ = 0;
    PeekStage stage_ = PeekStage::container;
    bool list_ = false;      // the members are a LIST's, whose PROPs give defaults
    uint64_t nextChunk_ = 0;  // the next header the walk reads
    uint64_t membersEnd_ = 0;
    uint64_t chunksEnd_ = 0;  // the end of the PROP or FORM being walked
    uint32_t formType_ = 0;
    // The last PROP's type and its BMHD's size: the defaults of the FORMs of its type.
    uint32_t propType_ = 0;
    std::optional<PageSize> propSize_;
    bool peeking_ = true;
    std::optional<PageSize> earlySize_;
};

}  // namespace pixbuf_host

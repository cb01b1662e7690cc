#include "hosts/gdk-pixbuf/spooled_file.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ilbm/structure/container_mend.h"
#include "ilbm/structure/iff_chunks.h"
#include "ilbm/structure/iff_tree.h"
#include "ilbm/structure/ilbm_records.h"

namespace pixbuf_host {

namespace {

constexpr size_t BMHD_SIZE_BYTES = 4;  // w and h, the first fields of a BMHD

std::runtime_error SystemFailure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// The spooled bytes for the structure reader.
class SpoolSource final : public ByteSource {
public:
    explicit SpoolSource(int descriptor) : descriptor_(descriptor) {}
    int64_t ReadAt(int64_t offset, uint8_t* bytes, int32_t count) override {
        if (offset < 0 || count < 0) return -1;
        ssize_t got;
        do {
            got = pread(descriptor_, bytes, size_t(count), static_cast<off_t>(offset));
        } while (got < 0 && errno == EINTR);
        return got;
    }

private:
    int descriptor_;
};

}  // namespace

SpooledFile::SpooledFile() {
    std::string pattern = std::string(g_get_tmp_dir()) + "/ilbm-pixbuf-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    descriptor_ = mkostemp(name.data(), O_CLOEXEC);  // O_EXCL, mode 0600
    if (descriptor_ < 0) throw SystemFailure("cannot create a temporary file in " + std::string(g_get_tmp_dir()));
    path_ = name.data();
}

SpooledFile::~SpooledFile() {
    close(descriptor_);
    unlink(path_.c_str());
}

void SpooledFile::Append(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = pwrite(descriptor_, bytes, count, static_cast<off_t>(size_));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw SystemFailure("cannot keep the picture in " + path_);
        bytes += written;
        count -= static_cast<size_t>(written);
        size_ += static_cast<uint64_t>(written);
    }
    if (peeking_) Peek();
}

bool SpooledFile::ReadAt(uint64_t offset, uint8_t* bytes, size_t count) const {
    if (offset + count > size_) return false;
    size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(descriptor_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

void SpooledFile::Peek() {
    while (peeking_ && PeekStep()) {
    }
}

bool SpooledFile::PeekStep() {
    switch (stage_) {
        case PeekStage::container: return PeekContainer();
        case PeekStage::members: return PeekMember();
        case PeekStage::prop: return PeekPropChunk();
        case PeekStage::form: return PeekFormChunk();
    }
    return StopPeeking(std::nullopt);
}

bool SpooledFile::StopPeeking(std::optional<PageSize> size) {
    if (size && size->width > 0 && size->height > 0) earlySize_ = size;
    peeking_ = false;
    return false;
}

// A FORM is the page; a CAT's or LIST's members are walked to the first page.
bool SpooledFile::PeekContainer() {
    uint8_t bytes[CONTAINER_HEADER_BYTES];
    if (!ReadAt(0, bytes, sizeof bytes)) return false;
    const ContainerHeader container = DecodeContainerHeader(bytes);
    if (container.id == ID_FORM) {
        if (!IsPictureForm(container.type)) return StopPeeking(std::nullopt);
        EnterForm(0, container);
        return true;
    }
    if (container.id != ID_CAT && container.id != ID_LIST) return StopPeeking(std::nullopt);
    list_ = container.id == ID_LIST;
    stage_ = PeekStage::members;
    nextChunk_ = CONTAINER_HEADER_BYTES;
    membersEnd_ = CHUNK_HEADER_BYTES + container.evenSize;
    return true;
}

// Pages are the FORMs of picture types; a LIST's PROPs give the FORMs after them their
// defaults; every other member is passed over, as the modules pass it over.
bool SpooledFile::PeekMember() {
    uint8_t bytes[CONTAINER_HEADER_BYTES];
    if (nextChunk_ + CONTAINER_HEADER_BYTES > membersEnd_) return StopPeeking(std::nullopt);
    if (!ReadAt(nextChunk_, bytes, sizeof bytes)) return false;
    const ContainerHeader member = DecodeContainerHeader(bytes);
    if (member.id == ID_FORM && IsPictureForm(member.type)) {
        // Page 1 of a CAT is its first ILBM to the first module, its first picture to the other.
        if (!list_ && member.type != ID_ILBM) return StopPeeking(std::nullopt);
        EnterForm(nextChunk_, member);
        return true;
    }
    if (member.id == ID_PROP && list_) {
        stage_ = PeekStage::prop;
        propType_ = member.type;
        propSize_.reset();
        chunksEnd_ = nextChunk_ + CHUNK_HEADER_BYTES + member.evenSize;
        nextChunk_ += CONTAINER_HEADER_BYTES;
        return true;
    }
    nextChunk_ += CHUNK_HEADER_BYTES + member.evenSize;
    return true;
}

bool SpooledFile::PeekPropChunk() {
    uint8_t bytes[CHUNK_HEADER_BYTES];
    if (nextChunk_ + CHUNK_HEADER_BYTES > chunksEnd_) {
        stage_ = PeekStage::members;
        nextChunk_ = chunksEnd_;
        return true;
    }
    if (!ReadAt(nextChunk_, bytes, sizeof bytes)) return false;
    const ChunkHeader chunk = DecodeChunkHeader(bytes);
    if (chunk.id == ID_BMHD && !ReadBmhdSize(nextChunk_, chunk, propSize_)) return false;
    nextChunk_ = ChunkEnd(nextChunk_, chunk);
    return true;
}

void SpooledFile::EnterForm(uint64_t start, const ContainerHeader& form) {
    stage_ = PeekStage::form;
    formType_ = form.type;
    chunksEnd_ = start + CHUNK_HEADER_BYTES + form.evenSize;
    nextChunk_ = start + CONTAINER_HEADER_BYTES;
}

// The page's own BMHD; in a LIST, the PROP's stands in for one that does not come
// before the page's body.
bool SpooledFile::PeekFormChunk() {
    // DEEP's size is in its DGBL and DLOC: it comes with the whole file.
    if (formType_ == ID_DEEP) return StopPeeking(std::nullopt);
    const std::optional<PageSize> given =
        list_ && propType_ == formType_ ? propSize_ : std::nullopt;
    uint8_t bytes[CHUNK_HEADER_BYTES];
    if (nextChunk_ + CHUNK_HEADER_BYTES > chunksEnd_) return StopPeeking(given);
    if (!ReadAt(nextChunk_, bytes, sizeof bytes)) return false;
    const ChunkHeader chunk = DecodeChunkHeader(bytes);
    if (chunk.id == ID_BMHD) {
        std::optional<PageSize> own;
        return ReadBmhdSize(nextChunk_, chunk, own) && StopPeeking(own);
    }
    const uint32_t body = PageBodyId(formType_);
    if (given && (chunk.id == body || (body == ID_BODY && chunk.id == ID_BODY_LOWER))) {
        return StopPeeking(given);
    }
    nextChunk_ = ChunkEnd(nextChunk_, chunk);
    return true;
}

bool SpooledFile::ReadBmhdSize(uint64_t offset, const ChunkHeader& bmhd,
                               std::optional<PageSize>& size) const {
    if (bmhd.size < BMHD_SIZE_BYTES) {
        size.reset();
        return true;
    }
    uint8_t fields[BMHD_SIZE_BYTES];
    if (!ReadAt(offset + CHUNK_HEADER_BYTES, fields, sizeof fields)) return false;
    size = PageSize{int32_t(LoadBe16(fields)), int32_t(LoadBe16(fields + 2))};
    return true;
}

// The structure reader's mend, the one `ilbm` reads such a file with.
bool SpooledFile::MendContainer() {
    SpoolSource source(descriptor_);
    const IffStructure structure = ReadIffTree(source, size_);
    const std::optional<ContainerMend> mend = PlanContainerMend(structure);
    if (!mend || mend->keepBytes > size_) return false;
    if (mend->sizeField) {
        uint8_t field[4];
        StoreBe32(field, *mend->sizeField);
        if (pwrite(descriptor_, field, sizeof field, CONTAINER_SIZE_OFFSET) != sizeof field) return false;
    }
    if (mend->keepBytes < size_ && ftruncate(descriptor_, static_cast<off_t>(mend->keepBytes)) != 0) return false;
    size_ = mend->keepBytes;
    return true;
}

}  // namespace pixbuf_host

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

namespace pixbuf_host {

namespace {

constexpr size_t BMHD_SIZE_BYTES = 4;  // w and h, the first fields of a BMHD
const uint32_t ID_BMHD = ChunkId("BMHD");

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

// One step of the walk to the first BMHD; answers false when it needs more bytes.
bool SpooledFile::PeekStep() {
    uint8_t container[CONTAINER_HEADER_BYTES];
    if (nextChunk_ == 0) {  // the file's container: a FORM, or a CAT whose first member is one
        if (!ReadAt(0, container, sizeof container)) return false;
        ContainerHeader form = DecodeContainerHeader(container);
        const bool cat = form.id == ID_CAT;
        if (!cat && form.id != ID_FORM) return peeking_ = false;
        if (cat && !ReadAt(CONTAINER_HEADER_BYTES, container, sizeof container)) return false;
        if (cat) form = DecodeContainerHeader(container);
        if (form.id != ID_FORM) return peeking_ = false;
        const uint64_t formStart = cat ? CONTAINER_HEADER_BYTES : 0;
        formEnd_ = formStart + CHUNK_HEADER_BYTES + form.evenSize;
        nextChunk_ = formStart + CONTAINER_HEADER_BYTES;
        return true;
    }
    uint8_t bytes[CHUNK_HEADER_BYTES];
    if (nextChunk_ + CHUNK_HEADER_BYTES > formEnd_) return peeking_ = false;
    if (!ReadAt(nextChunk_, bytes, sizeof bytes)) return false;
    const ChunkHeader chunk = DecodeChunkHeader(bytes);
    if (chunk.id != ID_BMHD) {
        nextChunk_ = ChunkEnd(nextChunk_, chunk);
        return true;
    }
    if (chunk.size < BMHD_SIZE_BYTES) return peeking_ = false;
    uint8_t size[BMHD_SIZE_BYTES];
    if (!ReadAt(nextChunk_ + CHUNK_HEADER_BYTES, size, sizeof size)) return false;
    const PageSize page{int32_t(LoadBe16(size)), int32_t(LoadBe16(size + 2))};
    if (page.width > 0 && page.height > 0) earlySize_ = page;
    return peeking_ = false;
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

#include "hosts/gdk-pixbuf/spooled_file.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pixbuf_host {

namespace {

constexpr size_t HEADER_BYTES = 8;      // id and size
constexpr size_t CONTAINER_BYTES = 12;  // id, size and type
constexpr size_t BMHD_SIZE_BYTES = 4;   // w and h, the first fields of a BMHD

uint32_t Big32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}
uint16_t Big16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

bool IdIs(const uint8_t* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

// Four printable characters, not starting with a blank, as every chunk id is.
bool IsChunkId(const uint8_t* bytes) {
    for (size_t i = 0; i < 4; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
    }
    return bytes[0] != ' ';
}

// Where a chunk that starts at offset with this size field ends, pad byte included.
uint64_t ChunkEnd(uint64_t offset, uint32_t size) {
    return offset + HEADER_BYTES + size + (size & 1u);
}

std::runtime_error SystemFailure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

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
    uint8_t bytes[CONTAINER_BYTES];
    if (nextChunk_ == 0) {  // the file's container: a FORM, or a CAT whose first member is one
        if (!ReadAt(0, bytes, CONTAINER_BYTES)) return false;
        const bool cat = IdIs(bytes, "CAT ");
        if (!cat && !IdIs(bytes, "FORM")) return peeking_ = false;
        if (cat && !ReadAt(CONTAINER_BYTES, bytes, CONTAINER_BYTES)) return false;
        if (cat && !IdIs(bytes, "FORM")) return peeking_ = false;
        const uint64_t formStart = cat ? CONTAINER_BYTES : 0;
        formEnd_ = ChunkEnd(formStart, Big32(bytes + 4));
        nextChunk_ = formStart + CONTAINER_BYTES;
        return true;
    }
    if (nextChunk_ + HEADER_BYTES > formEnd_ || !ReadAt(nextChunk_, bytes, HEADER_BYTES)) {
        if (nextChunk_ + HEADER_BYTES > formEnd_) peeking_ = false;
        return false;
    }
    if (!IdIs(bytes, "BMHD")) {
        nextChunk_ = ChunkEnd(nextChunk_, Big32(bytes + 4));
        return true;
    }
    if (Big32(bytes + 4) < BMHD_SIZE_BYTES) return peeking_ = false;
    if (!ReadAt(nextChunk_ + HEADER_BYTES, bytes, BMHD_SIZE_BYTES)) return false;
    earlySize_ = PageSize{Big16(bytes), Big16(bytes + 2)};
    return peeking_ = false;
}

bool SpooledFile::MendContainer() {
    uint8_t bytes[CONTAINER_BYTES];
    if (!ReadAt(0, bytes, CONTAINER_BYTES)) return false;
    const bool cat = IdIs(bytes, "CAT ");
    if (!cat && !(IdIs(bytes, "FORM") && IdIs(bytes + 8, "ILBM"))) return false;
    const uint64_t stated = uint64_t{Big32(bytes + 4)} + HEADER_BYTES;
    if (cat) {
        // The members that start inside the stated size; the last may run past it.
        uint64_t member = CONTAINER_BYTES;
        uint64_t lastEnd = 0;
        while (member + HEADER_BYTES <= stated && ReadAt(member, bytes, HEADER_BYTES)) {
            lastEnd = ChunkEnd(member, Big32(bytes + 4));
            member = lastEnd;
        }
        if (lastEnd > stated && lastEnd == size_ && size_ - HEADER_BYTES <= UINT32_MAX) {
            const uint32_t field = static_cast<uint32_t>(size_ - HEADER_BYTES);
            const uint8_t sizeField[4] = {uint8_t(field >> 24), uint8_t(field >> 16), uint8_t(field >> 8),
                                          uint8_t(field)};
            return pwrite(descriptor_, sizeField, 4, 4) == 4;
        }
    }
    // Padding (0x1A, zeros, blanks) never starts with a chunk id; a chunk there is data
    // the container leaves out, such as a page whose append did not finish.
    const uint64_t end = stated + (stated & 1u);
    if (end >= size_) return false;
    const size_t tailBytes = size_ - end < 4 ? static_cast<size_t>(size_ - end) : 4;
    uint8_t tail[4] = {0, 0, 0, 0};
    if (!ReadAt(end, tail, tailBytes) || (tailBytes == 4 && IsChunkId(tail))) return false;
    if (ftruncate(descriptor_, static_cast<off_t>(end)) != 0) return false;
    size_ = end;
    return true;
}

}  // namespace pixbuf_host

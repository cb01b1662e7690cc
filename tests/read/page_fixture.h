// A hand-filled FormatInfo and IlbmReadState for one page, as the header
// reading would leave them, and a file opened through the kernel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/format_info.h"
#include "host/kernel.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"

namespace test {

struct PageShape {
    int32_t width = 16;
    int32_t planes = 1;
    bool ham = false;
    uint8_t masking = 0;
    uint8_t compression = 0;
};

struct PageFixture {
    IlbmReadState state{};
    FormatInfo info{};

    explicit PageFixture(const PageShape& shape) {
        state.bmhd[0] = uint8_t(shape.width >> 8);
        state.bmhd[1] = uint8_t(shape.width);
        state.bmhd[3] = 1;
        state.bmhd[BMHD_N_PLANES] = uint8_t(shape.planes);
        state.bmhd[BMHD_MASKING] = shape.masking;
        state.bmhd[BMHD_COMPRESSION] = shape.compression;
        state.ham = shape.ham ? 1 : 0;
        info.handlerState = &state;
        info.width = shape.width;
        info.height = 1;
        info.planeRowBytes = int32_t(PlaneRowBytes(shape.width));
        info.bitsPerPixel = shape.ham ? 24 : shape.planes;
        const int32_t storedPlanes = shape.planes + (shape.masking == MASKING_HAS_MASK ? 1 : 0);
        info.encodedRowBytes = storedPlanes * info.planeRowBytes;
        info.stride = int32_t(HostStride(info.bitsPerPixel, shape.width));
        info.rowsPerStrip = 1;
    }
};

// A file opened read-only through the kernel, closed at the end of the scope.
class KernelFile {
public:
    explicit KernelFile(const std::string& path)
        : handle_(KernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMISSION_READ)) {}
    ~KernelFile() {
        if (handle_ >= 0) KernelClose(handle_);
    }
    KernelFile(const KernelFile&) = delete;
    KernelFile& operator=(const KernelFile&) = delete;

    int32_t handle() const { return handle_; }
    int32_t Position() const { return KernelSeek(handle_, 0, KERNEL_SEEK_CURRENT); }

private:
    int32_t handle_;
};

// The entries of a kernel palette, 4 bytes each.
inline std::vector<uint8_t> PaletteEntries(HostPalette palette) {
    std::vector<uint8_t> entries(size_t(KernelPaletteSize(palette)) * 4);
    KernelGetPaletteEntries(palette, 0, KernelPaletteSize(palette), entries.data());
    return entries;
}

// Pixel values packed as a stream of bits, most significant first, padded with 0.
inline std::vector<uint8_t> PackPixels(const std::vector<uint32_t>& values, int bits,
                                       size_t bytes) {
    std::vector<uint8_t> packed(bytes, 0);
    size_t position = 0;
    for (uint32_t value : values) {
        for (int k = bits - 1; k >= 0; --k, ++position) {
            if ((value >> k) & 1u) packed[position / 8] |= uint8_t(0x80u >> (position % 8));
        }
    }
    return packed;
}

}  // namespace test

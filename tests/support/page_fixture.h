// An IlbmReadState for one page of one row and the FormatInfo that header
// reading fills from it (FillPageFields), with the stride the load driver
// sets, and a file opened through the kernel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/protocol/format_info.h"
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
    int32_t cmapOffset = 0;  // 0: no colour map
    uint32_t cmapSize = 0;
};

struct PageFixture {
    IlbmReadState state{};
    FormatInfo info{};

    explicit PageFixture(const PageShape& shape) {
        state.bmhd.w = uint16_t(shape.width);
        state.bmhd.h = 1;
        state.bmhd.nPlanes = uint8_t(shape.planes);
        state.bmhd.masking = shape.masking;
        state.bmhd.compression = shape.compression;
        state.ham = shape.ham ? 1 : 0;
        state.cmapOffset = shape.cmapOffset;
        state.cmapSize = shape.cmapSize;
        FillPageFields(state, &info);
        info.handlerState = &state;
        info.stride = int32_t(HostStride(info.bitsPerPixel, info.width));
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

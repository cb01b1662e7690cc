// An IlbmWriteState for one page and the FormatInfo that PrepareWriteInfo
// fills for it, with the stride and strip the save driver sets, and a file
// opened for writing through the kernel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/protocol/format_info.h"
#include "host/kernel.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"
#include "tests/support/temp_dir.h"

namespace test {

struct WritePageFixture {
    IlbmWriteState state{};
    FormatInfo info{};

    WritePageFixture(int32_t bitsPerPixel, int32_t width, int32_t height = 1) {
        HostBitmap bitmap{};
        bitmap.structSize = int32_t(sizeof bitmap);
        bitmap.width = width;
        bitmap.height = height;
        bitmap.bitsPerPixel = bitsPerPixel;
        SaveRequest request{};
        request.bitmap = &bitmap;
        request.bitsPerPixel = bitsPerPixel;
        request.format = FORMAT_ILBM;
        PrepareWriteInfo(&request, &info);
        info.handlerState = &state;
        info.stride = int32_t(HostStride(bitsPerPixel, width));
        info.rowsPerStrip = 1;
    }
};

// A file in a private folder, opened through the kernel and closed at the end of
// the scope; readOnly opens an existing file so that every write fails.
class WriteFile {
public:
    explicit WriteFile(const std::vector<uint8_t>& content = {}, bool readOnly = false)
        : path_(dir_.Write("page.iff", content)),
          handle_(KernelOpen(path_.c_str(),
                             readOnly ? KERNEL_OPEN_BINARY
                                      : KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE,
                             KERNEL_PERMISSION_WRITE)) {
        KernelSeek(handle_, 0, KERNEL_SEEK_END);
    }
    ~WriteFile() { Close(); }
    WriteFile(const WriteFile&) = delete;
    WriteFile& operator=(const WriteFile&) = delete;

    int32_t handle() const { return handle_; }
    int32_t Position() const { return KernelSeek(handle_, 0, KERNEL_SEEK_CURRENT); }
    void Close() {
        if (handle_ >= 0) KernelClose(handle_);
        handle_ = -1;
    }
    std::vector<uint8_t> Content() const { return ReadWholeFile(path_); }

private:
    TempDir dir_;
    std::string path_;
    int32_t handle_;
};

}  // namespace test

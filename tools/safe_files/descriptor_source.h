// An open file as the structure reader reads it, with pread, so that the
// descriptor's position stays as it is. Files that include it define
// _FILE_OFFSET_BITS 64 first.
#pragma once

#include <unistd.h>

#include "ilbm/structure/cat_members.h"

namespace tool {

class DescriptorSource final : public ByteSource {
public:
    explicit DescriptorSource(int fd) : fd_(fd) {}
    int64_t ReadAt(int64_t offset, uint8_t* bytes, int32_t count) override {
        const ssize_t got = pread(fd_, bytes, static_cast<size_t>(count), static_cast<off_t>(offset));
        return got < 0 ? -1 : got;
    }

private:
    int fd_;
};

}  // namespace tool

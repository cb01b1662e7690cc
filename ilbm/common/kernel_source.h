// The file structure's reads through the kernel: a byte source over an open
// handle, and the member header at the handle's position.
#pragma once

#include <cstdint>

#include "ilbm/structure/cat_members.h"

class KernelSource final : public ByteSource {
public:
    explicit KernelSource(int32_t handle) : handle_(handle) {}
    // Seeks to offset and reads there; a seek that lands elsewhere answers -1.
    int64_t ReadAt(int64_t offset, uint8_t* bytes, int32_t count) override;

private:
    int32_t handle_;
};

// Reads the 12-byte member header at the current position: answers its kind,
// MEMBER_END when no byte is left, or -7 for a header cut short.
int32_t ReadCatMember(int32_t handle, CatMember* member);

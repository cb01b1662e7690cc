// What tells one file, in one state, from every other: its device and inode, what tells
// an inode's generations apart where the file system records it (birth time, inode
// generation), and a checksum of a bounded sample of bytes an edit leaves as they are.
#pragma once

#include <cstdint>

namespace tool {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool birthKnown = false;
    int64_t birthSeconds = 0;
    uint32_t birthNanoseconds = 0;
    bool generationKnown = false;
    uint32_t generation = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Throws Failure naming path when the file cannot be examined.
FileIdentity IdentityOf(int fd, const char* path);

// The checksum of bytes 0 to 3 and of up to 16 pieces of 4 KiB spread evenly over bytes 8
// to end (bytes 4 to 7, the container's size, change with every page edit). Nothing when
// a piece cannot be read, e.g. because the file is shorter than end.
bool UntouchedChecksum(int fd, uint64_t end, uint32_t& checksum);

}  // namespace tool

// Files by handle. A handle behaves like a file descriptor: reads and writes move
// the file's own position. As with descriptors, closing a handle while another
// thread still uses it is the caller's race; the table itself is safe.
#include "host/kernel_core.h"

#include <algorithm>
#include <limits>

#include "host/handle_table.h"
#include "host/kernel.h"
#include "host/os_files.h"

namespace kernel_core {
namespace {

using os_files::OS_NO_HANDLE;
using os_files::OsHandle;
using os_files::OsOrigin;

constexpr int32_t KNOWN_OPEN_FLAGS =
    KERNEL_OPEN_READ_WRITE | KERNEL_OPEN_CREATE | KERNEL_OPEN_TRUNCATE | KERNEL_OPEN_BINARY;
constexpr int64_t LARGEST_POSITION = std::numeric_limits<int32_t>::max();
constexpr uint32_t LARGEST_TRANSFER = std::numeric_limits<int32_t>::max();

// Other bits (write only, append, exclusive, text) would change the meaning of the
// call, so they are refused rather than ignored; truncating needs write access.
bool IsSupportedOpen(int32_t flags) {
    if ((flags & ~KNOWN_OPEN_FLAGS) != 0) return false;
    return (flags & KERNEL_OPEN_TRUNCATE) == 0 || (flags & KERNEL_OPEN_READ_WRITE) != 0;
}

os_files::OsOpenMode OpenMode(int32_t flags) {
    os_files::OsOpenMode mode;
    mode.readWrite = (flags & KERNEL_OPEN_READ_WRITE) != 0;
    mode.create = (flags & KERNEL_OPEN_CREATE) != 0;
    mode.truncate = (flags & KERNEL_OPEN_TRUNCATE) != 0;
    mode.binary = (flags & KERNEL_OPEN_BINARY) != 0;
    return mode;
}

// The answer for a transfer that stopped: what moved, or -1 when nothing did.
int32_t TransferResult(uint32_t moved) { return moved > 0 ? static_cast<int32_t>(moved) : -1; }

int32_t ReadFully(OsHandle file, uint8_t* buffer, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const int64_t got = os_files::OsRead(file, buffer + done, count - done);
        if (got < 0) return TransferResult(done);
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return static_cast<int32_t>(done);
}

int32_t WriteFully(OsHandle file, const uint8_t* buffer, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const int64_t put = os_files::OsWrite(file, buffer + done, count - done);
        if (put <= 0) return TransferResult(done);
        done += static_cast<uint32_t>(put);
    }
    return static_cast<int32_t>(done);
}

// A write of nothing ends the file at the current position.
int32_t EndFileHere(OsHandle file) {
    const int64_t position = os_files::OsSeek(file, 0, OsOrigin::Current);
    if (position < 0 || !os_files::OsTruncate(file, position)) return -1;
    return 0;
}

int64_t SeekBase(OsHandle file, int32_t origin) {
    switch (origin) {
    case KERNEL_SEEK_START: return 0;
    case KERNEL_SEEK_CURRENT: return os_files::OsSeek(file, 0, OsOrigin::Current);
    case KERNEL_SEEK_END: return os_files::OsFileSize(file);
    default: return -1;
    }
}

// One move in the common case (a reader giving back its read-ahead); a move
// beyond what a 32-bit position holds is taken back, leaving the position alone.
int32_t SeekFromCurrent(OsHandle file, int32_t offset) {
    const int64_t target = os_files::OsSeek(file, offset, OsOrigin::Current);
    if (target < 0) return -1;
    if (target > LARGEST_POSITION) {
        os_files::OsSeek(file, target - offset, OsOrigin::Start);
        return -1;
    }
    return static_cast<int32_t>(target);
}

}  // namespace

int32_t FileOpen(const char* fileName, int32_t flags, int32_t /*permission*/) {
    // The permission would only choose a created file's mode, which is always the
    // ordinary one (0666 less the umask): a write-only file could not be read back.
    if (fileName == nullptr || fileName[0] == '\0' || !IsSupportedOpen(flags)) return -1;
    const OsHandle file = os_files::OsOpen(fileName, OpenMode(flags));
    if (file == OS_NO_HANDLE) return -1;
    const int32_t handle = OpenFiles().Add(file);
    if (handle < 0) os_files::OsClose(file);
    return handle;
}

int32_t FileClose(int32_t handle) {
    const OsHandle file = OpenFiles().Remove(handle);
    if (file == OS_NO_HANDLE) return -1;
    return os_files::OsClose(file) ? 0 : -1;
}

int32_t FileRead(int32_t handle, void* buffer, uint32_t count) {
    const OsHandle file = OpenFiles().Find(handle);
    if (file == OS_NO_HANDLE || (buffer == nullptr && count > 0)) return -1;
    return ReadFully(file, static_cast<uint8_t*>(buffer), std::min(count, LARGEST_TRANSFER));
}

int32_t FileWrite(int32_t handle, const void* buffer, uint32_t count) {
    const OsHandle file = OpenFiles().Find(handle);
    if (file == OS_NO_HANDLE) return -1;
    if (count == 0) return EndFileHere(file);
    if (buffer == nullptr) return -1;
    return WriteFully(file, static_cast<const uint8_t*>(buffer), std::min(count, LARGEST_TRANSFER));
}

int32_t FileSeek(int32_t handle, int32_t offset, int32_t origin) {
    const OsHandle file = OpenFiles().Find(handle);
    if (file == OS_NO_HANDLE) return -1;
    if (origin == KERNEL_SEEK_CURRENT) return SeekFromCurrent(file, offset);
    const int64_t base = SeekBase(file, origin);
    if (base < 0) return -1;
    // Checked before moving, so a refused seek leaves the position where it was.
    const int64_t target = base + offset;
    if (target < 0 || target > LARGEST_POSITION) return -1;
    if (os_files::OsSeek(file, target, OsOrigin::Start) != target) return -1;
    return static_cast<int32_t>(target);
}

}  // namespace kernel_core

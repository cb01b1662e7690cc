// Files by handle. A handle behaves like a file descriptor with a read buffer
// (open_file.h): reads and writes move the handle's own position. As with
// descriptors, closing a handle while another thread still uses it is the caller's
// race; the table itself is safe.
#include "host/kernel_core.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "host/handle_table.h"
#include "host/kernel.h"
#include "host/open_file.h"
#include "host/os_files.h"

namespace kernel_core {
namespace {

using os_files::OS_NO_HANDLE;
using os_files::OsHandle;

constexpr int32_t KNOWN_OPEN_FLAGS =
    KERNEL_OPEN_READ_WRITE | KERNEL_OPEN_CREATE | KERNEL_OPEN_TRUNCATE | KERNEL_OPEN_BINARY;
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

}  // namespace

int32_t FileOpen(const char* fileName, int32_t flags, int32_t /*permission*/) {
    // The permission would only choose a created file's mode, which is always the
    // ordinary one (0666 less the umask): a write-only file could not be read back.
    if (fileName == nullptr || fileName[0] == '\0' || !IsSupportedOpen(flags)) return -1;
    const os_files::OsOpenMode mode = OpenMode(flags);
    const OsHandle file = os_files::OsOpen(fileName, mode);
    if (file == OS_NO_HANDLE) return -1;
    std::shared_ptr<OpenFile> open;
    try {
        open = std::make_shared<OpenFile>(file, os_files::OsCountsBytes(file, mode));
    } catch (const std::bad_alloc&) {
        os_files::OsClose(file);
        return -1;
    }
    return OpenFiles().Add(std::move(open));  // a refused file closes as it goes
}

int32_t FileClose(int32_t handle) {
    const std::shared_ptr<OpenFile> file = OpenFiles().Remove(handle);
    if (file == nullptr) return -1;
    return file->Close() ? 0 : -1;
}

int32_t FileRead(int32_t handle, void* buffer, uint32_t count) {
    const std::shared_ptr<OpenFile> file = OpenFiles().Find(handle);
    if (file == nullptr || (buffer == nullptr && count > 0)) return -1;
    return file->Read(static_cast<uint8_t*>(buffer), std::min(count, LARGEST_TRANSFER));
}

int32_t FileWrite(int32_t handle, const void* buffer, uint32_t count) {
    const std::shared_ptr<OpenFile> file = OpenFiles().Find(handle);
    if (file == nullptr) return -1;
    if (count == 0) return file->EndHere();  // a write of nothing ends the file here
    if (buffer == nullptr) return -1;
    return file->Write(static_cast<const uint8_t*>(buffer), std::min(count, LARGEST_TRANSFER));
}

int32_t FileSeek(int32_t handle, int32_t offset, int32_t origin) {
    const std::shared_ptr<OpenFile> file = OpenFiles().Find(handle);
    if (file == nullptr) return -1;
    return file->Seek(offset, origin);
}

}  // namespace kernel_core

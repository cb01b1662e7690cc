// The table of open files: the kernel's only mutable state, shared by every thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "host/os_files.h"

namespace kernel_core {

class HandleTable {
public:
    // The smallest free handle, now naming the file; -1 when the table cannot grow.
    int32_t Add(os_files::OsHandle file);
    // The file a handle names, or OS_NO_HANDLE.
    os_files::OsHandle Find(int32_t handle) const;
    // Frees the handle and answers the file it named, or OS_NO_HANDLE.
    os_files::OsHandle Remove(int32_t handle);

private:
    mutable std::mutex mutex_;
    std::vector<os_files::OsHandle> slots_;  // OS_NO_HANDLE marks a free slot
};

// The process's one table.
HandleTable& OpenFiles();

}  // namespace kernel_core

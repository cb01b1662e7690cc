// The table of open files: the kernel's only mutable state, shared by every thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/open_file.h"

namespace kernel_core {

class HandleTable {
public:
    // The smallest free handle, now naming the file; -1 when the table cannot grow.
    int32_t Add(std::shared_ptr<OpenFile> file);
    // The file a handle names, or none. A thread still using it keeps it alive
    // after another closes the handle.
    std::shared_ptr<OpenFile> Find(int32_t handle) const;
    // Frees the handle and answers the file it named, or none.
    std::shared_ptr<OpenFile> Remove(int32_t handle);

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<OpenFile>> slots_;  // empty marks a free slot
};

// The process's one table.
HandleTable& OpenFiles();

}  // namespace kernel_core

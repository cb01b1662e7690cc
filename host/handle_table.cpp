#include "host/handle_table.h"

#include <limits>
#include <new>

namespace kernel_core {

using os_files::OS_NO_HANDLE;
using os_files::OsHandle;

int32_t HandleTable::Add(OsHandle file) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t slot = 0; slot < slots_.size(); ++slot) {
        if (slots_[slot] == OS_NO_HANDLE) {
            slots_[slot] = file;
            return static_cast<int32_t>(slot);
        }
    }
    if (slots_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return -1;
    try {
        slots_.push_back(file);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int32_t>(slots_.size() - 1);
}

OsHandle HandleTable::Find(int32_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle < 0 || static_cast<size_t>(handle) >= slots_.size()) return OS_NO_HANDLE;
    return slots_[static_cast<size_t>(handle)];
}

OsHandle HandleTable::Remove(int32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle < 0 || static_cast<size_t>(handle) >= slots_.size()) return OS_NO_HANDLE;
    const OsHandle file = slots_[static_cast<size_t>(handle)];
    slots_[static_cast<size_t>(handle)] = OS_NO_HANDLE;
    return file;
}

HandleTable& OpenFiles() {
    static HandleTable table;
    return table;
}

}  // namespace kernel_core

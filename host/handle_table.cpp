/*
 * Hands out small integers for open files: a handle is the index of its slot. One mutex guards the
 * slots, and it is held only for the lookup or change, not while a file is used.
 */
#include "host/handle_table.h"

#include <limits>
#include <new>
#include <utility>

namespace kernel_core {

int32_t HandleTable::Add(std::shared_ptr<OpenFile> file) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t slot = 0; slot < slots_.size(); ++slot) {
        if (slots_[slot] == nullptr) {
            slots_[slot] = std::move(file);
            return static_cast<int32_t>(slot);
        }
    }
    if (slots_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return -1;
    try {
        // Growth that fails leaves the slots as they were, and the file is released with the
        // parameter.
        slots_.push_back(std::move(file));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int32_t>(slots_.size() - 1);
}

std::shared_ptr<OpenFile> HandleTable::Find(int32_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle < 0 || static_cast<size_t>(handle) >= slots_.size()) return nullptr;
    return slots_[static_cast<size_t>(handle)];
}

std::shared_ptr<OpenFile> HandleTable::Remove(int32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle < 0 || static_cast<size_t>(handle) >= slots_.size()) return nullptr;
    // The slot is emptied, not erased, so the other handles keep their indexes.
    return std::exchange(slots_[static_cast<size_t>(handle)], nullptr);
}

HandleTable& OpenFiles() {
    static HandleTable table;
    return table;
}

}  // namespace kernel_core

/*
 * Gathers distinct keys in the order met, then renumbers their slots to follow a caller's list,
 * all through one direct table.
 */
#include "tools/convert/key_index.h"

#include <new>

#include "tools/convert/colour_order.h"

namespace tool {

KeyIndex::KeyIndex()
    : slots_(static_cast<uint32_t*>(std::calloc(size_t{KEY_MASK} + 1, sizeof(uint32_t)))) {
    if (!slots_) throw std::bad_alloc();
}

bool KeyIndex::AddNew(uint32_t key, size_t limit) {
    uint32_t& slot = slots_[key & KEY_MASK];
    if (keys_.size() >= limit) return false;
    keys_.push_back(key);
    slot = static_cast<uint32_t>(keys_.size());
    return true;
}

void KeyIndex::Rank(const std::vector<uint32_t>& keys) {
    // keys_ lists the slots in use, so only those are zeroed, not all 16,777,216; this must come
    // before keys_ is emptied.
    for (const uint32_t key : keys_) slots_[key & KEY_MASK] = 0;
    keys_.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == NO_KEY) continue;
        slots_[keys[i] & KEY_MASK] = static_cast<uint32_t>(i + 1);
        keys_.push_back(keys[i]);
    }
}

}  // namespace tool

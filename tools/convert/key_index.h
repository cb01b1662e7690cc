// Pixel keys (0xRRGGBB, or an 8-bit value) found by a direct table rather than
// by a search, for the two passes over a picture that the lookup route makes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tool {

class KeyIndex {
public:
    KeyIndex();

    // Records key; answers false, recording nothing, when key is new and limit
    // keys are held already.
    bool Add(uint32_t key, size_t limit) {
        if (slots_[key & KEY_MASK] != 0) return true;
        return AddNew(key, limit);
    }
    // The keys recorded, in the order first seen.
    const std::vector<uint32_t>& Keys() const { return keys_; }
    // Numbers the given keys (distinct, NO_KEY aside) by their place in the list.
    void Rank(const std::vector<uint32_t>& keys);
    // The place of a key given to Rank, or -1 for any other key.
    int32_t Place(uint32_t key) const { return int32_t(slots_[key & KEY_MASK]) - 1; }

private:
    static constexpr uint32_t KEY_MASK = 0xFFFFFF;
    bool AddNew(uint32_t key, size_t limit);
    struct Free {
        void operator()(uint32_t* slots) const { std::free(slots); }
    };
    // key → place + 1, or 0; the zeroed pages only become memory where keys land.
    std::unique_ptr<uint32_t[], Free> slots_;
    std::vector<uint32_t> keys_;
};

}  // namespace tool

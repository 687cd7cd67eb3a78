// Blocks cut from slabs that are never freed.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quill {

// Blocks cut one after another from slabs that are never freed, for what is made and freed at
// every level of a deep recursion: each costs no allocation of its own, and only the pages of
// the blocks cut so far are touched.
class slabCutter {
  public:
    [[nodiscard]] void *cut(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - next_) < bytes) addSlab();
        void *block = next_;
        next_ += bytes;
        return block;
    }

  private:
    static constexpr std::size_t slabBytes = std::size_t{64} << 10;
    // out of the way of cut, as a slab serves hundreds of blocks
    [[gnu::noinline]] void addSlab() {
        // never destroyed, as the blocks cut from the slabs may be freed while the process exits
        static auto *slabs = new std::vector<std::unique_ptr<std::byte[]>>;
        auto &slab = slabs->emplace_back(std::make_unique_for_overwrite<std::byte[]>(slabBytes));
        next_ = slab.get();
        end_ = slab.get() + slabBytes;
    }
    std::byte *next_ = nullptr, *end_ = nullptr;
};

} // namespace quill

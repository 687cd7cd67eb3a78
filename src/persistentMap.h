// A persistent hash map: a hash array mapped trie whose copies share their nodes.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "counted.h"

namespace quill {

// Copying a map costs O(1): the copy shares every node. A change copies only the nodes on the
// path to its key that another map still shares (O(log n)), so no copy ever sees another's
// changes; a node that only this map holds is changed in place.
//
// The hasher must give distinct keys distinct 64-bit hashes (a bijective mix of a pointer does):
// two keys then part by the last level, so the trie needs no collision buckets and is at most
// 13 nodes deep (5 bits of the hash a level), which bounds every recursion below, freeing
// included.
template <typename key, typename mapped, typename hasher> class persistentMap {
  public:
    struct entry {
        key k;
        mapped m;
    };

    [[nodiscard]] bool empty() const { return !root_; }
    [[nodiscard]] std::size_t size() const { return size_; }

    [[nodiscard]] const mapped *find(const key &k) const {
        std::uint64_t h = hasher{}(k);
        const node *n = root_.get();
        for (unsigned shift = 0; n; shift += bitsPerLevel) {
            std::uint32_t bit = bitOf(h, shift);
            if (n->entryMap & bit) {
                const entry &e = n->entries[slot(n->entryMap, bit)];
                return e.k == k ? &e.m : nullptr;
            }
            if (!(n->childMap & bit)) return nullptr;
            n = n->children[slot(n->childMap, bit)].get();
        }
        return nullptr;
    }

    // Binds k to m, replacing what k was bound to.
    void set(const key &k, mapped m) {
        if (!root_) root_ = ref<node>(new node);
        if (insert(root_, entry{k, std::move(m)}, hasher{}(k), 0)) ++size_;
    }

    // Removes the binding of k and gives what it was bound to, or nothing when there is none.
    std::optional<mapped> take(const key &k) {
        if (!find(k)) return std::nullopt; // nothing to copy for a key that is not there
        mapped m = remove(root_, k, hasher{}(k), 0);
        if (--size_ == 0) root_.reset();
        return m;
    }

    // Calls visit with each entry, in no particular order.
    template <typename visitor> void forEach(visitor visit) const {
        if (root_) visitAll(*root_, visit);
    }

  private:
    static constexpr unsigned bitsPerLevel = 5; // 32 branches a node

    // Entries and children sit in the order of their hash fragments; the maps tell which
    // fragments are present, so a node stores only what it holds.
    struct node : counted {
        node() = default;
        // a copy starts unshared, whatever the count of the node it copies
        node(const node &other)
            : counted(), entryMap(other.entryMap), childMap(other.childMap), entries(other.entries),
              children(other.children) {}
        node &operator=(const node &) = delete;
        friend void dropRef(node *n) { delete n; }

        std::uint32_t entryMap = 0; // fragments whose key is held here
        std::uint32_t childMap = 0; // fragments whose keys are held by a deeper node
        std::vector<entry> entries;
        std::vector<ref<node>> children;
    };

    static std::uint32_t bitOf(std::uint64_t h, unsigned shift) {
        assert(shift < 64 && "distinct keys must have distinct hashes");
        return std::uint32_t{1} << ((h >> shift) & 31);
    }
    // The number of bits set in x. std::popcount is a library call where the target lacks the
    // instruction (baseline x86-64), and every lookup counts once a level.
    static std::size_t bitsSet(std::uint32_t x) {
        x -= (x >> 1) & 0x55555555U;
        x = (x & 0x33333333U) + ((x >> 2) & 0x33333333U);
        x = (x + (x >> 4)) & 0x0f0f0f0fU;
        return (x * 0x01010101U) >> 24;
    }
    // Where the item of fragment bit sits among those that map marks.
    static std::size_t slot(std::uint32_t map, std::uint32_t bit) {
        return bitsSet(map & (bit - 1));
    }

    // The node at link, copied first if another map shares it; its children stay shared.
    static node &own(ref<node> &link) {
        if (link->refs > 1) link = ref<node>(new node(*link));
        return *link;
    }

    static void addEntry(node &n, std::uint32_t bit, entry e) {
        n.entries.insert(n.entries.begin() + slot(n.entryMap, bit), std::move(e));
        n.entryMap |= bit;
    }
    static entry removeEntry(node &n, std::uint32_t bit) {
        auto at = n.entries.begin() + slot(n.entryMap, bit);
        entry e = std::move(*at);
        n.entries.erase(at);
        n.entryMap &= ~bit;
        return e;
    }

    // A node holding two entries whose hashes agree below shift.
    static ref<node> pairOf(entry a, std::uint64_t ha, entry b, std::uint64_t hb, unsigned shift) {
        ref<node> n(new node);
        std::uint32_t bitA = bitOf(ha, shift), bitB = bitOf(hb, shift);
        if (bitA == bitB) {
            n->children.push_back(pairOf(std::move(a), ha, std::move(b), hb, shift + bitsPerLevel));
            n->childMap = bitA;
        } else {
            addEntry(*n, bitA, std::move(a));
            addEntry(*n, bitB, std::move(b));
        }
        return n;
    }

    // Binds e's key in the subtrie at link, whose keys agree with h below shift; true when the
    // key is new there.
    static bool insert(ref<node> &link, entry e, std::uint64_t h, unsigned shift) {
        node &n = own(link);
        std::uint32_t bit = bitOf(h, shift);
        if (n.childMap & bit)
            return insert(n.children[slot(n.childMap, bit)], std::move(e), h, shift + bitsPerLevel);
        if (!(n.entryMap & bit)) {
            addEntry(n, bit, std::move(e));
            return true;
        }
        entry &held = n.entries[slot(n.entryMap, bit)];
        if (held.k == e.k) {
            held.m = std::move(e.m);
            return false;
        }
        // two keys on one fragment: both move down into a node of their own
        std::uint64_t heldHash = hasher{}(held.k);
        entry moved = removeEntry(n, bit);
        n.children.insert(
            n.children.begin() + slot(n.childMap, bit),
            pairOf(std::move(moved), heldHash, std::move(e), h, shift + bitsPerLevel));
        n.childMap |= bit;
        return true;
    }

    // Removes k, which the subtrie at link holds, and gives what it was bound to.
    static mapped remove(ref<node> &link, const key &k, std::uint64_t h, unsigned shift) {
        node &n = own(link);
        std::uint32_t bit = bitOf(h, shift);
        if (n.entryMap & bit) return removeEntry(n, bit).m;
        auto child = n.children.begin() + slot(n.childMap, bit);
        mapped m = remove(*child, k, h, shift + bitsPerLevel);
        // a child left with a single entry hands it up, so the trie stays as shallow as its
        // keys need and an emptied path leaves no nodes behind
        node &below = **child;
        if (below.childMap == 0 && below.entries.size() == 1) {
            entry last = std::move(below.entries.front());
            n.children.erase(child);
            n.childMap &= ~bit;
            addEntry(n, bit, std::move(last));
        }
        return m;
    }

    template <typename visitor> static void visitAll(const node &n, visitor &visit) {
        for (const entry &e : n.entries)
            visit(e);
        for (const ref<node> &child : n.children)
            visitAll(*child, visit);
    }

    ref<node> root_;
    std::size_t size_ = 0;
};

} // namespace quill

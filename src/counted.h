// Objects shared by counted references, and the release of the last reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quill {

// Something shared by counted references. Evaluation runs on one thread, so the count is plain.
struct counted {
    mutable std::uint32_t refs = 0;
};

// A counted reference; releasing the last one hands the object to dropRef.
template <typename thing> class ref {
  public:
    ref() = default;
    ref(std::nullptr_t) {}
    explicit ref(thing *p) : p_(p) {
        if (p_) ++p_->refs;
    }
    ref(const ref &other) : ref(other.p_) {}
    ref(ref &&other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ref &operator=(ref other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    // always inlined, as a call moves and drops several of them: most hold nothing by then
    [[gnu::always_inline]] ~ref() {
        if (p_ && --p_->refs == 0) dropRef(p_);
    }
    void reset() {
        if (p_ && --p_->refs == 0) dropRef(p_);
        p_ = nullptr;
    }
    thing *get() const { return p_; }
    thing *operator->() const { return p_; }
    thing &operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const ref &a, const ref &b) { return a.p_ == b.p_; }

  private:
    thing *p_ = nullptr;
};

// Freeing an object releases what it holds, which may hold more: a chain of captured
// environments can be millions long. Only the outermost release frees; those it causes wait
// here, so the C++ stack stays flat however long the chain.
namespace detail {
struct waitingFree {
    void *object;
    void (*free)(void *);
};
struct pendingFrees {
    bool freeing = false;
    std::vector<waitingFree> waiting;
};
// never destroyed: an object may be freed while the process exits
inline pendingFrees &pending() {
    static pendingFrees *const frees = new pendingFrees;
    return *frees;
}
[[gnu::noinline]] inline void freeWaiting(pendingFrees &frees) {
    while (!frees.waiting.empty()) {
        waitingFree next = frees.waiting.back();
        frees.waiting.pop_back();
        next.free(next.object);
    }
}
} // namespace detail

// Frees object by destroy at once, or, when another free is under way, once that one is done.
template <auto destroy, typename thing> [[gnu::always_inline]] inline void freeFlat(thing *object) {
    detail::pendingFrees &frees = detail::pending();
    if (frees.freeing) {
        frees.waiting.push_back({const_cast<void *>(static_cast<const void *>(object)),
                                 [](void *p) { destroy(static_cast<thing *>(p)); }});
        return;
    }
    frees.freeing = true;
    destroy(object);
    // most releases leave nothing waiting, so that is looked at here, without a call
    if (!frees.waiting.empty()) detail::freeWaiting(frees);
    frees.freeing = false;
}

} // namespace quill

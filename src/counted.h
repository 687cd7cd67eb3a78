// Objects shared by counted references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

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

} // namespace quill

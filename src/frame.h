// The frames of the nested runs of the loop, the stack of items they share and its named items.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "decode.h"
#include "error.h"
#include "type.h"

namespace quill {

// A stack item that passes the name test: a reserved row, or plainName with its interned name.
// A deep recursion keeps some on every level, so it takes eight bytes: an operation needs no name,
// and a plain name is kept by its number.
class namedItem {
  public:
    namedItem() = default;
    namedItem(std::uint32_t at, std::int16_t kind, const nameEntry *name)
        : pos(at), code_(kind >= 0 ? kind : ~static_cast<std::int32_t>(name->id)) {}
    // A reserved operation, whose row is then its kind; else a plain name.
    [[nodiscard]] bool isOperation() const { return code_ >= 0; }
    [[nodiscard]] std::size_t row() const { return static_cast<std::size_t>(code_); }
    // The name of a plain name.
    [[nodiscard]] const nameEntry *name() const {
        return internedName(static_cast<std::uint32_t>(~code_));
    }

    std::uint32_t pos = 0;

  private:
    // the reserved row, or the complement of the plain name's number: below 2^31, as each name
    // takes far more than 64 bytes
    std::int32_t code_ = 0;
};
static_assert(sizeof(namedItem) == 8);

// Gives an error its location unless it has one already: the innermost place that knows wins.
inline void placeError(error &e, std::optional<location> where) {
    if (!e.where) e.where = std::move(where);
}

// Where an expression is evaluated: its chain, the tokens it stands among, and the return flag
// it may set.
struct place {
    envs &chain;
    const tokenList &list;
    bool &returned;
};

// One run of the loop: a list's tokens with their cells, or a stream source; its chain, where
// its items begin on the shared stack, and where its reduction pass stands.
struct frame {
    union {
        scanProvider *stream = nullptr; // a stream, decoded token by token
        const decodedTokens *code;      // a list
    };
    // positions fit 32 bits: four billion items would need far more memory than a machine has
    std::uint32_t pos = 0, end = 0; // a list: the next token, and the one after the last
    envs chain;
    // the list or function run: keeps the tokens and a captured environment alive
    ref<const listPayload> holder;
    std::uint32_t itemBase = 0, nameBase = 0, asideBase = 0;
    std::uint64_t epochSeen = 0; // the wake epoch when set-aside names were last looked at
    std::uint32_t cursor = 0;    // the names entry above the next one the pass visits
    std::uint32_t passFloor = 0; // the pass has yet to visit the named items below this position
    bool passesFlag = false;     // run and if: the return flag goes to the parent
    bool returned = false;
    bool inPass = false;      // a pass is under way; it goes on at cursor
    bool morePasses = false;  // another pass is due
    bool namedResult = false; // the pass under way has left a name as a result
    bool tailCalled = false;  // a call made last in the frame runs in it
    bool streamed = false;    // the loop was entered with a stream source

    [[nodiscard]] const tokenList &list() const { return *code->tokens; }
};
// a deep recursion holds one per level
static_assert(sizeof(frame) <= 96);

struct slotCode;

// One call of slot code (slotCode.h) under way: its code, where its caller goes on, where its
// slots begin among the slot values, and the name and function that its own name stands for.
// The nested runs the passes would count follow from the calls (the runner keeps them).
struct slotFrame {
    const slotCode *code = nullptr;
    value func;
    const nameEntry *own = nullptr;
    std::uint32_t back = 0; // the caller's next step
    std::uint32_t base = 0;
};
// a deep recursion holds one per level
static_assert(sizeof(slotFrame) <= 32);

// The stack of items the frames share: a vector's storage whose pushes and pops are always
// inlined, as the loop pushes and pops on every step. It is reserved large up front, so
// growing is the rare case, out of line.
class itemStack {
  public:
    itemStack() = default;
    itemStack(const itemStack &) = delete;
    itemStack &operator=(const itemStack &) = delete;
    ~itemStack() {
        while (top_ != base_)
            pop_back();
        ::operator delete(base_);
    }

    void reserve(std::size_t n) {
        if (n > capacity()) moveTo(n);
    }
    [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(top_ - base_); }
    [[nodiscard]] value *data() { return base_; }
    value &operator[](std::size_t k) { return base_[k]; }
    const value &operator[](std::size_t k) const { return base_[k]; }
    value &back() { return top_[-1]; }

    template <typename... arguments>
    [[gnu::always_inline]] value &emplace_back(arguments &&...args) {
        if (top_ == limit_) [[unlikely]]
            grow();
        return *new (top_++) value(std::forward<arguments>(args)...);
    }
    [[gnu::always_inline]] void push_back(value item) { emplace_back(std::move(item)); }
    [[gnu::always_inline]] void pop_back() { (--top_)->~value(); }

    // The place above the last item, for a loop that pushes and pops on its own; it tells the
    // stack where its top stands again before anything else uses it.
    [[nodiscard]] value *end() { return top_; }
    void setTop(value *top) { top_ = top; }

    // Makes room for more items, so that pushing them moves none.
    [[gnu::always_inline]] void makeRoom(std::size_t more) {
        if (static_cast<std::size_t>(limit_ - top_) < more) [[unlikely]]
            moveTo(std::max(2 * capacity(), size() + more));
    }

    // Puts item at position k, moving those from k up one place.
    void insert(std::size_t k, value item) {
        emplace_back();
        for (std::size_t at = size() - 1; at > k; --at)
            base_[at] = std::move(base_[at - 1]);
        base_[k] = std::move(item);
    }

  private:
    [[nodiscard]] std::size_t capacity() const { return static_cast<std::size_t>(limit_ - base_); }
    [[gnu::noinline]] void grow() { moveTo(std::max<std::size_t>(64, 2 * capacity())); }
    void moveTo(std::size_t n) {
        auto *fresh = static_cast<value *>(::operator new(n * sizeof(value)));
        std::size_t count = size();
        for (std::size_t k = 0; k < count; ++k) {
            new (fresh + k) value(std::move(base_[k]));
            base_[k].~value();
        }
        ::operator delete(base_);
        base_ = fresh;
        top_ = fresh + count;
        limit_ = fresh + n;
    }

    value *base_ = nullptr;
    value *top_ = nullptr;
    value *limit_ = nullptr;
};

} // namespace quill

// The reduction passes: a reserved name whose arguments all lie above it is reduced, a name
// bound to a function is called, and a name that stands for none is set aside.
#include "passes.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "bind.h"
#include "callLog.h"
#include "calls.h"
#include "ctrl.h"
#include "evalWarnings.h"
#include "hints.h"
#include "interp.h"
#include "loop.h"
#include "opTable.h"
#include "reservedNames.h"
#include "slotCode.h"

namespace quill {

bool passWouldWait(const machine &m, const frame &f) {
    // A frame without names gives false, and so does one whose epochSeen is out of date, since
    // wake may then bring back names that were set aside.
    if (m.names.size() == f.nameBase || f.epochSeen != wakeEpoch()) return false;
    const namedItem &topName = m.names.back();
    // Counts the items after the name: with 6 items and the name at position 3, 6 - 3 - 1 = 2 lie
    // above it.
    std::size_t above = m.items.size() - topName.pos - 1;
    if (topName.isOperation())
        return above < static_cast<std::size_t>(reserved[topName.row()].arity);
    // A plain name that stands for no function gives false, because a pass would not wait at it
    // but set it aside.
    const value *func = functionNamed(topName.name(), f.chain);
    return func && above < arityOf(*func);
}

void convertAbove(machine &m, const frame &f, std::size_t i) {
    for (std::size_t k = i + 1; k < m.items.size(); ++k) {
        if (m.items[k].tp() == valueType::typeUnknown) convertItem(m, f, k);
    }
}

[[gnu::noinline]] void convertItem(machine &m, const frame &f, std::size_t k) {
    try {
        m.items[k] = toValue(m.items[k], f.chain[0]);
    } catch (error &e) {
        placeError(e, itemLocation(m, f, k));
        throw;
    }
}

void setAside(machine &m, const frame &f) {
    // Taken as a copy, since pop_back destroys the element that back() refers to.
    namedItem item = m.names.back();
    m.names.pop_back();
    watch(item.name());
    auto from = m.aside.begin() + static_cast<std::ptrdiff_t>(f.asideBase);
    // The part of aside from asideBase on stays sorted by position, which the merge in wake relies
    // on: an item at 5 goes between those at 2 and 7.
    auto at = std::upper_bound(from, m.aside.end(), item.pos,
                               [](std::size_t pos, const namedItem &e) { return pos < e.pos; });
    m.aside.insert(at, item);
}

void wake(machine &m, frame &f) {
    // Recorded before the early returns, so that reduce does not call wake again until the epoch
    // next changes.
    f.epochSeen = wakeEpoch();
    if (m.aside.size() == f.asideBase) return;
    auto asideFrom = m.aside.begin() + static_cast<std::ptrdiff_t>(f.asideBase);
    // Names still without a function come first, callable ones last. The partition has to be
    // stable: both groups then remain in order of position.
    auto callable = std::stable_partition(asideFrom, m.aside.end(), [&f](const namedItem &e) {
        return !functionNamed(e.name(), f.chain);
    });
    if (callable == m.aside.end()) return;
    for (auto it = callable; it != m.aside.end(); ++it)
        unwatch(it->name());
    // Marks where the sorted names already present end and the appended ones begin. The iterators
    // for the merge are taken after the insert, which may move the storage.
    std::size_t live = m.names.size();
    m.names.insert(m.names.end(), callable, m.aside.end());
    m.aside.erase(callable, m.aside.end());
    auto byPos = [](const namedItem &a, const namedItem &b) { return a.pos < b.pos; };
    auto namesFrom = m.names.begin() + static_cast<std::ptrdiff_t>(f.nameBase);
    std::inplace_merge(namesFrom, m.names.begin() + static_cast<std::ptrdiff_t>(live),
                       m.names.end(), byPos);
    // The cursor is one past the next name to visit. With names at 1, 3 and 6 and passFloor 6, it
    // becomes 2, so the name at 3 is next; one at or above the floor is not visited by this pass.
    if (f.inPass) {
        auto floor =
            std::lower_bound(namesFrom, m.names.end(), f.passFloor,
                             [](const namedItem &e, std::size_t pos) { return e.pos < pos; });
        f.cursor = static_cast<std::size_t>(floor - m.names.begin());
    }
}

// The result comes by value, so reduce can pass args[0], which lies in the very items that are cut
// here.
void replace(machine &m, frame &f, std::size_t i, value result) {
    m.cutTo(i);
    if (result.tp() == valueType::typeUnknown && isBareName(result.word())) {
        // The cursor has already gone past position i, so a result that is itself a name needs
        // another pass, which this flag asks for.
        f.namedResult = true;
        int row = reservedRow(result.word());
        m.names.push_back({static_cast<std::uint32_t>(i),
                           row >= 0 ? static_cast<std::int16_t>(row) : plainName,
                           intern(result.word())});
    }
    // Moved only now, because the name entry above is made from the word in result.
    m.items[i] = std::move(result);
}

value callHandler(machine &m, const opInfo &op, std::span<value> args) {
    return withOperandHint(op.name, args, [&] {
        frame &f = m.top();
        handler fn = op.fn;
        if (f.streamed) return fn(opContext{args, *f.stream, f.chain, f.returned, m, m.nested});
        if (!op.is.readsSource)
            return fn(opContext{args, m.noSource, f.chain, f.returned, m, m.nested});
        // The provider covers the tokens from f.pos to f.end. The frame's position moves on only
        // once the handler has returned; if it throws, f.pos stays as it was.
        scanProvider source = scanProvider::overTokens(f.list().tokens, f.pos, f.end);
        value result = fn(opContext{args, source, f.chain, f.returned, m, m.nested});
        f.pos = source.position();
        return result;
    });
}

namespace {

// The arity items above the named item n of f become its arguments, converted in order, after a
// warning of one that began a later line than the name.
[[gnu::always_inline]] inline std::span<value> takeArguments(machine &m, frame &f, std::size_t n,
                                                             std::size_t arity) {
    std::size_t i = m.names[n].pos;
    if (!m.lineStarts.empty()) [[unlikely]]
        warnArgumentFromLaterLine(m, f, m.names[n], arity);
    // Set before the conversion and the call, so that a wake later in this pass knows how far down
    // the pass has come.
    f.passFloor = i;
    // Converts all items above the name, even those beyond its arity. With the name at 2, arity 2
    // and 6 items, items 3 to 5 are converted, but the span holds just 3 and 4. It points into
    // m.items, so it is good only while that storage stays put.
    convertAbove(m, f, i);
    return {m.items.data() + i + 1, arity};
}

} // namespace

// Each turn of the outer loop is one pass, each turn of the inner loop one name. Progress is kept
// in the frame (inPass, cursor, passFloor), so a return in mid-pass loses nothing and the next
// call resumes below the last name visited.
void reduce(machine &m) {
    for (;;) {
        frame *f = &m.top();
        if (!f->inPass) {
            if (!f->morePasses) return;
            if (f->epochSeen != wakeEpoch()) wake(m, *f);
            f->inPass = true;
            f->morePasses = false;
            f->namedResult = false;
            f->cursor = m.names.size();
            f->passFloor = UINT32_MAX;
        }
        for (;;) {
            // Checked before every name, as the operation just reduced may have made a binding.
            if (f->epochSeen != wakeEpoch()) wake(m, *f);
            if (f->cursor == f->nameBase) break;
            std::size_t n = --f->cursor;
            std::size_t i = m.names[n].pos;
            std::size_t above = m.items.size() - i - 1;
            if (m.names[n].isOperation()) {
                std::size_t row = m.names[n].row();
                const opInfo &op = reserved[row];
                auto arity = static_cast<std::size_t>(op.arity);
                // Ends the pass instead of moving on to lower names, which would otherwise take
                // this unreduced operation as an argument.
                if (above < arity) break;
                std::span<value> args = takeArguments(m, *f, n, arity);
                // An operation without a handler yields its first argument and marks the frame as
                // returned, which rules out a further pass.
                if (!op.fn) {
                    f->returned = true;
                    replace(m, *f, i, args[0]);
                    continue;
                }
                // typeUnknown means the fast path gave no result, and the handler is called
                // instead.
                if (value fast = numberFastPath(op.onNumbers, args);
                    fast.tp() != valueType::typeUnknown) {
                    replace(m, *f, i, std::move(fast));
                    continue;
                }
                value result = callHandler(m, op, args);
                // The handler has asked for a nested run, so its own result is not used. Position
                // i is passed on, and the pass stays open in the frame.
                if (m.nested.tokens) {
                    if (runInFrame(m, i)) return;
                    return startNested(m, i);
                }
                replace(m, *f, i, std::move(result));
                continue;
            }
            const nameEntry *name = m.names[n].name();
            const value *found = functionNamed(name, f->chain);
            if (!found) {
                // everything above it is gone, so it is the top name
                setAside(m, *f);
                continue;
            }
            value func = *found; // the call may change the environment that holds it
            std::size_t arity = arityOf(func);
            if (above < arity) break;
            std::span<value> args = takeArguments(m, *f, n, arity);
            bool tail = endsWithTheCall(m, *f, i);
            if (loggingCalls()) [[unlikely]]
                logCall(m, *f, i, args, tail);
            // When callWhole gives true, the call is already done and its value replaces the name
            // at once, with no startCall.
            if (value whole; callWhole(m, func, name, args, f->chain, whole)) {
                replace(m, *f, i, std::move(whole));
                continue;
            }
            // The arguments are bound while args still views the stack, and before func is moved
            // away.
            envRef local = bindCall(func, name, args);
            return startCall(m, i, std::move(func), std::move(local), tail);
        }
        f->inPass = false;
        // a reduction at i drops every named item above i, and the pass then visits all those
        // below it, so another pass could only find a result that is itself a name
        f->morePasses = f->namedResult && !f->returned;
        if (!f->morePasses) {
            collapse(m, *f);
            return;
        }
    }
}

// Names set aside count too: a later binding can wake them, and they would then need the items
// above them.
void collapse(machine &m, frame &f) {
    if (m.names.size() > f.nameBase || m.aside.size() > f.asideBase) return;
    if (m.items.size() > f.itemBase + 1) keepTop(m, f);
}

// Needs at least two items in the frame, which collapse checks. With itemBase 4 and 7 items, item
// 6 moves to slot 4 and 5 items remain.
[[gnu::noinline]] void keepTop(machine &m, frame &f) {
    m.items[f.itemBase] = std::move(m.items.back());
    m.dropItemsTo(f.itemBase + 1);
}

} // namespace quill

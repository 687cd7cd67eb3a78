// Environments: lookup and assignment with index paths, namespace commands, workspace files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "env.h"

namespace quill {

// A lookup or assignment that may fail in a way some callers ignore: error is empty on success.
struct [[nodiscard]] lookup {
    value val;
    std::string error;
};

// The binding of a bare name in the first entry of the chain that has one, or null.
// Every lookup comes here, so it is always inlined.
[[nodiscard, gnu::always_inline]] inline const value *findBinding(const nameEntry *name,
                                                                  const envs &chain) {
    for (const envRef &env : chain) {
        if (!env) continue;
        if (const value *found = env->find(name)) return found;
    }
    return nullptr;
}
// The same, with the hint of environ::find for the first entry.
[[nodiscard, gnu::always_inline]] inline const value *
findBinding(const nameEntry *name, const envs &chain, std::uint8_t &hint) {
    if (chain[0])
        if (const value *found = chain[0]->find(name, hint)) return found;
    for (std::size_t k = 1; k < chain.size(); ++k)
        if (chain[k])
            if (const value *found = chain[k]->find(name)) return found;
    return nullptr;
}
[[nodiscard]] const value *findBinding(std::string_view name, const envs &chain);

// The function a name stands for: its binding when that is a function value; null when it stands
// for none, and so is no call. Every call of a name asks this, so it is always inlined.
[[nodiscard, gnu::always_inline]] inline const value *functionNamed(const nameEntry *name,
                                                                    const envs &chain) {
    const value *found = findBinding(name, chain);
    return found && isFunction(*found) ? found : nullptr;
}
// The same when that function takes arity arguments, as a call made for that arity needs; null
// when it takes another number.
[[nodiscard, gnu::always_inline]] inline const value *
functionOfArity(const nameEntry *name, const envs &chain, std::size_t arity) {
    const value *func = functionNamed(name, chain);
    return func && arityOf(*func) == arity ? func : nullptr;
}

// Recogniser of a quoted name with an optional index path, on word text.
[[nodiscard]] bool isNameWithIndexText(std::string_view wordText);
[[nodiscard]] bool isNameWithIndex(const value &val);

struct nameWithIndex {
    std::string name;
    std::vector<std::string> index;
};
[[nodiscard]] nameWithIndex toNameWithIndex(const value &val);

// One index term as an integer: digits, or a name whose variable holds an integral number.
[[nodiscard]] std::int64_t toInt(const value &term, const envs &chain);

// Lookup and assignment through a name's word text. A text is decoded once: its decoded path is
// kept by the text for the run, and noted on the payload of a value that names it.
lookup getValue(std::string_view text, const envs &chain);
lookup getValue(const value &target, const envs &chain);
// Decodes a word of a list's tokens that names a variable, with or without an index path, once
// and for all onto its payload, where lookups and assignments through the word then find it.
void keepDecodedPath(const value &word);
// One index term of a path, decoded: digits as their integer, a name interned.
struct pathTerm {
    enum class kind : std::uint8_t {
        absent,  // the omitted side of a range
        number,  // digits within the 64-bit range
        name,    // a variable's integer
        invalid, // digits beyond the range, which fail as an integer wherever they are read
    };
    kind is = kind::absent;
    std::int64_t number = 0;
    const nameEntry *name = nullptr;
};
// A name with an index path of one term that is digits or a name (:a[j\], "a[2\]), decoded:
// what elementInPlace and putNumberAt of it read without the path's general form.
struct singleIndex {
    const nameEntry *list = nullptr; // null: the path is of another form
    pathTerm term;
    bool reserved = false; // the name is reserved, which no assignment takes
    // where the lookups of list and term found them last (environ::find)
    mutable std::uint8_t listHint = 0, termHint = 0;
};
// The single index of a word whose path is decoded and kept on it (keepDecodedPath).
[[nodiscard]] singleIndex singleIndexOf(const value &word);
// One group of a path: a single term, or a range with either side possibly absent.
struct pathGroup {
    pathTerm left, right;
    bool range = false;
};
// The name and the groups of the index path of a word whose path is decoded and kept on it
// (keepDecodedPath); no name for a text of no such shape, and no groups for a plain name.
struct wordPath {
    const nameEntry *name = nullptr;
    bool reserved = false;
    std::span<const pathGroup> groups;
};
[[nodiscard]] wordPath pathOfWord(const value &word);

// The reads and the write of an element in place, without the path's general form, which gives
// the same value, or the error, in every case they leave to it.

// The integer an index term's variable holds when it is an integral number, read in place.
[[nodiscard, gnu::always_inline]] inline bool integralTerm(const value *term, std::int64_t &out) {
    if (!term || term->tp() != valueType::typeNumber) return false;
    // within this range an integral double converts exactly
    double num = term->num();
    if (!(num >= -9007199254740992.0 && num <= 9007199254740992.0)) return false;
    out = static_cast<std::int64_t>(num);
    return static_cast<double>(out) == num;
}
// The position an index term names in a list value, read in place: digits, or a name whose
// variable holds an integral number, within the list's elements. False when the value is no list
// value or the term names no position in it so. hint: where the name's lookup found it last.
[[nodiscard, gnu::always_inline]] inline bool positionInList(const value &list,
                                                             const pathTerm &term,
                                                             const envs &chain, std::uint8_t &hint,
                                                             std::int64_t &k) {
    if (list.tp() != valueType::typeList) return false;
    if (term.name) {
        if (!integralTerm(findBinding(term.name, chain, hint), k)) return false;
    } else {
        k = term.number;
        if (term.is != pathTerm::kind::number) return false;
    }
    return k >= 0 && static_cast<std::uint64_t>(k) < toElements(list).size();
}
// Whether a lookup hands an element back as it stands: a number or a word. Any other converts on
// the way out (elementValue).
[[nodiscard, gnu::always_inline]] inline bool standsAsItIs(const value &element) {
    return element.tp() == valueType::typeNumber || element.tp() == valueType::typeWord;
}
namespace detail {
// elementInPlace of a path of another form than a single index, out of line.
[[nodiscard]] const value *elementAlongPath(const value &target, const envs &chain);
} // namespace detail
// The element that getValue of target reads when target names a list through an index path of
// single terms and the element is a number or a word: found in place, without a copy. Null in
// every other case, where getValue gives the value or the error. The path is the one decoded
// and kept on target; index is its single index (singleIndexOf), which a path of one term is
// read through.
[[nodiscard, gnu::always_inline]] inline const value *
elementInPlace(const value &target, const singleIndex &index, const envs &chain) {
    if (!index.list) return detail::elementAlongPath(target, chain);
    const value *list = findBinding(index.list, chain, index.listHint);
    std::int64_t k = 0;
    if (!list || !positionInList(*list, index.term, chain, index.termHint, k)) return nullptr;
    const value &element = toElements(*list)[static_cast<std::size_t>(k)];
    return standsAsItIs(element) ? &element : nullptr;
}
// What make of a word of the index does with a number or a boolean when the list is bound in
// the first environment, the term, which is not the list's own name, names one of its positions,
// nothing else holds the list and it has worked nothing out from its elements: the value goes
// into its slot and the binding becomes the last one made. The binding, so changed; null, with
// nothing changed, in every other case, which the general assignment takes.
const value *putNumberAt(const singleIndex &index, const value &val, const envs &chain);
// Whether a number or a boolean, val, may go straight into a slot of a list: nothing else holds
// the list or its run, and it has worked nothing out from its elements.
[[nodiscard, gnu::always_inline]] inline bool takesNumberInPlace(const listPayload &list,
                                                                 const value &val) {
    if (val.tp() != valueType::typeNumber && val.tp() != valueType::typeBool) return false;
    return list.refs == 1 && list.run->refs == 1 && !list.extras;
}
// Puts such a value into slot k of such a list, as an assignment through an index term would: a
// number is its own slot, the commonest case; a boolean is held as its word.
[[gnu::always_inline]] inline void putNumberInSlot(const listPayload &list, std::size_t k,
                                                   const value &val) {
    list.run->slots[list.from + k] = elementOf(val);
}
// What an assignment through one index term does to the list value held in list: the list with
// element k replaced, changed in place when nothing else holds it.
[[nodiscard]] value replacedAt(value &list, std::size_t k, value element);
// Room for the positions of a path: most paths are short enough for them to need no allocation.
class positionsRoom {
  public:
    explicit positionsRoom(std::size_t count) : positions_(few_.data(), count) {
        if (count > few_.size()) {
            many_.resize(count);
            positions_ = many_;
        }
    }
    positionsRoom(const positionsRoom &) = delete;
    positionsRoom &operator=(const positionsRoom &) = delete;
    [[nodiscard]] std::span<std::size_t> all() const { return positions_; }

  private:
    std::array<std::size_t, 8> few_{};
    std::vector<std::size_t> many_;
    std::span<std::size_t> positions_;
};
// The same through a path of positions, each one of an element that is a list value but the
// last: the lists on the path that nothing else holds, an outer part of it, change in place.
[[nodiscard]] value replacedAlong(value &list, std::span<const std::size_t> positions,
                                  value element);
lookup setValue(std::string_view text, value val, const envs &chain);
lookup setValue(const value &target, value val, const envs &chain);
// The name that assignAtOnce of target binds directly, as a typed value is given to a plain name
// that is not reserved; null in every other case. The path is the one decoded and kept on target.
[[nodiscard]] const nameEntry *plainTarget(const value &target);
// What make does: setValue of target, whose errors are raised; an assignment of a typed value to
// a plain name, or of a number into a list through one index term, without its general path.
value assignAtOnce(const value &target, value val, const envs &chain);
[[nodiscard]] std::string assign(std::string_view listText, std::span<const std::string> index,
                                 std::string_view element, const envs &chain);

value opMake(const opContext &ctx);
value opThing(const opContext &ctx);
value opErase(const opContext &ctx);
value opExport(const opContext &ctx);
value opErAll(const opContext &ctx);
value opPoAll(const opContext &ctx);
value opSave(const opContext &ctx);
value opLoad(const opContext &ctx);

} // namespace quill

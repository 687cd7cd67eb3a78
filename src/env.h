// Environments: the bindings of interned names to values, and the watch kept on names' bindings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "names.h"
#include "persistentMap.h"
#include "type.h"

namespace quill {

// A name may be watched: then whoever watches hears of every binding that may have made it name
// a function where it named none. That is a function bound to it, a binding of it removed, as
// it may have hidden one, and any environment cleared while some name is watched. Watches of a
// name are counted, so that each watcher lets go of its own.
void watch(const nameEntry *name);
void unwatch(const nameEntry *name);
// What hears of those bindings; one at a time, the last one installed, given back by the next.
using bindingWatcher = void (*)();
bindingWatcher installBindingWatcher(bindingWatcher next);

// One binding of an environment.
struct binding {
    const nameEntry *name = nullptr;
    value val;
};

// Spreads a name's address over 64 bits. Each step of the mix can be undone, so distinct names
// never share a hash, as the persistent map requires.
struct nameHash {
    std::uint64_t operator()(const nameEntry *name) const noexcept {
        auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name));
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9U;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebU;
        return x ^ (x >> 31);
    }
};

// A value bound in a long environment, with its place in the order the bindings were made.
struct placedValue {
    value val;
    std::uint64_t place = 0;
};

// The bindings of an environment that do not fit inside it: while it is short, those past its
// inline ones, in the order they were made; once it is long, all of them, with their places.
// A long environment keeps them in a flat table of its own. Copying it moves them to a persistent
// map that the copy shares, so a copy costs the same at any size and no later change shows
// through it; after as many changes as it holds bindings, the map gives way to a table again.
// Copies and changes in turn then cost what the map costs, and an environment copied once long
// ago what a table costs.
struct spilledBindings {
    enum class form : std::uint8_t { listed, table, map };
    std::vector<binding> rest;
    std::unordered_map<const nameEntry *, placedValue, nameHash> table;
    persistentMap<const nameEntry *, placedValue, nameHash> map;
    std::uint64_t nextPlace = 0;  // the place of the next new binding in table or map
    std::size_t changesInMap = 0; // the changes made to map since it was made
    form is = form::listed;
};
// Lets go of spilled bindings: they are emptied and kept for the next environment that spills,
// so a call that binds more names than it has room for inside allocates nothing of its own.
struct keepSpilled {
    void operator()(spilledBindings *spill) const;
};
using spillRef = std::unique_ptr<spilledBindings, keepSpilled>;

// Bindings of interned names to typed values, in the order they were made. The first ones live
// inside the environment, their names kept by number apart from their values, in as many slots
// as it was made with: a call's environment is made with room for the names it binds, as a deep
// recursion holds one on every level. Past its slots the bindings spill to a list, and past
// listedSize all of them move to a flat table, or to a persistent map while copies share them,
// so that a function value captures a long environment by sharing it.
struct environ : counted {
    explicit environ(std::size_t slots);
    environ(const environ &) = delete;
    environ &operator=(const environ &) = delete;
    ~environ();

    // The most slots an environment is made with, and the slots of one made for no call.
    static constexpr std::size_t mostSlots = 8, defaultSlots = 4;
    // The bytes of an environment with the slots.
    [[nodiscard]] static constexpr std::size_t bytesFor(std::size_t slots) {
        return valuesOffset(slots) + slots * sizeof(value);
    }
    [[nodiscard]] std::size_t slots() const { return slots_; }

    [[nodiscard, gnu::always_inline]] const value *find(const nameEntry *name) const {
        // a call's environment holds a few names: a scan beats hashing
        const std::uint32_t *ids = slotIds();
        if (ids[0] == name->id) return slotValues();
        if (ids[1] == name->id) return slotValues() + 1;
        for (std::size_t k = scannedIds; k < used_; ++k)
            if (ids[k] == name->id) return slotValues() + k;
        return spill_ ? findSpilled(name) : nullptr;
    }
    // The same, looking first at the slot where hint says it was found before, and noting its
    // slot there when it is found in another: a token that reads a name in a deep slot again
    // and again finds it at once.
    [[nodiscard, gnu::always_inline]] const value *find(const nameEntry *name,
                                                        std::uint8_t &hint) const {
        const std::uint32_t *ids = slotIds();
        if (hint < used_ && ids[hint] == name->id) return slotValues() + hint;
        for (std::size_t k = 0; k < used_; ++k)
            if (ids[k] == name->id) {
                hint = static_cast<std::uint8_t>(k);
                return slotValues() + k;
            }
        return spill_ ? findSpilled(name) : nullptr;
    }
    [[nodiscard]] const value *find(std::string_view name) const;
    // The same, to give the value away, in an environment whose bindings all fit in its slots;
    // null in one that spills, whose spilled bindings may share their storage with its copies.
    [[nodiscard]] value *slotValueOf(const nameEntry *name, std::uint8_t &hint) {
        return spill_ ? nullptr : const_cast<value *>(find(name, hint));
    }
    void set(const nameEntry *name, value val) {
        // the common case inline: no spilled bindings and a name nothing watches
        if (!spill_ && !name->watches && setInSlots(name, val)) return;
        setAnyway(name, std::move(val));
    }
    void set(std::string_view name, value val) { set(intern(name), std::move(val)); }
    // The same as set for the first binding of an environment that holds none.
    void setFirst(const nameEntry *name, value val) {
        if (name->watches) return set(name, std::move(val));
        pushAt(0, name, std::move(val));
    }
    // The same as setFirst of name, then set of each parameter to its argument, when the
    // parameters are distinct and none is name, as a call binds them: no binding needs a search.
    void setCall(const nameEntry *name, value func, std::span<const nameEntry *const> params,
                 std::span<value> args);
    // Removes the binding of name and gives its value, or nothing when there is none.
    std::optional<value> take(const nameEntry *name);
    // Makes the binding of name the last one made, as taking it and binding it again would, and
    // gives its value to change in place; null when there is none, or when the environment is
    // long, where take and set serve.
    value *moveToEnd(const nameEntry *name);
    // The same, given the value of name that find gave.
    value *moveToEnd(const nameEntry *name, const value *bound) {
        if (spill_) return moveToEnd(name);
        auto k = static_cast<std::size_t>(bound - slotValues());
        if (k + 1 == used_ && !name->watches) return slotValues() + k;
        return moveBindingToEnd(name, k);
    }
    // Removes every binding (erall).
    void clear();
    // The same for an environment that no chain holds, whose bindings no watcher needs to hear of.
    void empty();
    [[nodiscard]] std::size_t size() const {
        if (!spill_) return used_;
        switch (spill_->is) {
        case spilledBindings::form::listed:
            break;
        case spilledBindings::form::table:
            return spill_->table.size();
        case spilledBindings::form::map:
            return spill_->map.size();
        }
        return used_ + spill_->rest.size();
    }
    // Calls visit with each binding, in the order they were made.
    template <typename visitor> void forEach(visitor visit) const {
        if (!isLong()) {
            for (std::size_t k = 0, n = size(); k < n; ++k)
                visit(binding{nameAt(k), valueAt(k)});
            return;
        }
        for (const binding &b : longInOrder())
            visit(b);
    }
    // A copy of every binding, as a function value captures it, with room for them inside it.
    // A long environment's copy shares its map, so this costs the same at any size; the first
    // copy of one that keeps a table moves its bindings to the map.
    [[nodiscard]] envRef copy();

  private:
    // Past this many bindings an environment moves them from its list to its table.
    static constexpr std::size_t listedSize = 16;
    // The ids a lookup looks at first, without a loop; there is room for them in every
    // environment, as the bytes of one slot's id hold two. Those of no slot in use hold noName
    // (the others past the slots in use need not).
    static constexpr std::size_t scannedIds = 2;
    static constexpr std::uint32_t noName = UINT32_MAX;
    static_assert(mostSlots < listedSize);

    // The slots follow the environment's own bytes: first the numbers of their names, where a
    // lookup finds them without reading how many there are, then their values. The slots in
    // use come first, and only they hold a value; the list spills only once all are in use.
    [[nodiscard]] static constexpr std::size_t valuesOffset(std::size_t slots) {
        std::size_t ids = (slots > scannedIds ? slots : scannedIds) * sizeof(std::uint32_t);
        return sizeof(environ) + (ids + alignof(value) - 1) / alignof(value) * alignof(value);
    }
    [[nodiscard]] const std::uint32_t *slotIds() const {
        return reinterpret_cast<const std::uint32_t *>(reinterpret_cast<const std::byte *>(this) +
                                                       sizeof(environ));
    }
    [[nodiscard]] const value *slotValues() const {
        return reinterpret_cast<const value *>(reinterpret_cast<const std::byte *>(this) +
                                               valuesAt_);
    }
    [[nodiscard]] value *slotValues() {
        return const_cast<value *>(std::as_const(*this).slotValues());
    }
    [[nodiscard]] std::uint32_t *slotIds() {
        return const_cast<std::uint32_t *>(std::as_const(*this).slotIds());
    }
    [[nodiscard]] bool isLong() const {
        return spill_ && spill_->is != spilledBindings::form::listed;
    }

    // The list of a short environment: binding k, its name and value, and where name is
    // (size() when it is not there).
    [[nodiscard]] const nameEntry *nameAt(std::size_t k) const {
        return k < slots_ ? internedName(slotIds()[k]) : spill_->rest[k - slots_].name;
    }
    [[nodiscard]] const value &valueAt(std::size_t k) const {
        return k < slots_ ? slotValues()[k] : spill_->rest[k - slots_].val;
    }
    [[nodiscard]] value &valueAt(std::size_t k) {
        return const_cast<value &>(std::as_const(*this).valueAt(k));
    }
    void setNameAt(std::size_t k, const nameEntry *name) {
        if (k < slots_)
            slotIds()[k] = name->id;
        else
            spill_->rest[k - slots_].name = name;
    }
    [[nodiscard]] std::size_t indexOf(const nameEntry *name) const;
    // Binds name in its slot when it has one or a slot is free; false, with val left as it was,
    // when every slot holds another name.
    bool setInSlots(const nameEntry *name, value &val) {
        std::uint32_t *ids = slotIds();
        for (std::size_t k = 0; k < used_; ++k)
            if (ids[k] == name->id) {
                slotValues()[k] = std::move(val);
                return true;
            }
        if (used_ == slots_) return false;
        pushAt(used_, name, std::move(val));
        return true;
    }
    // Binds name in the list when it is there already or the list has room; false, with val
    // left as it was, when the list is full.
    bool setInList(const nameEntry *name, value &val);
    // Adds binding k to a short list that holds k bindings.
    void pushAt(std::size_t k, const nameEntry *name, value &&val) {
        if (k >= slots_) return spillAt(name, std::move(val));
        slotIds()[k] = name->id;
        new (slotValues() + k) value(std::move(val));
        ++used_;
    }
    void spillAt(const nameEntry *name, value &&val);
    // Removes binding k of the list, or makes it the last one; those after it move up one place.
    void eraseAt(std::size_t k);
    void moveToEndAt(std::size_t k);
    // moveToEnd of name, which is binding k.
    value *moveBindingToEnd(const nameEntry *name, std::size_t k);
    [[nodiscard]] spilledBindings &spill();
    // never inlined, so the scan of the slots stays as small as it is
    [[nodiscard, gnu::noinline]] const value *findSpilled(const nameEntry *name) const;
    // The same in a long environment; apart, so that a short one's list is scanned at once.
    [[nodiscard, gnu::noinline]] const value *findLong(const nameEntry *name) const;
    void setAnyway(const nameEntry *name, value val);
    void moveListToTable();
    void moveTableToMap();
    // Counts a change of a long environment's map, which then gives way to a table when due.
    void noteChangeInMap();
    // A long environment's bindings sorted by place: only save and poall walk an environment, so
    // they pay for the order rather than every binding made.
    [[nodiscard]] std::vector<binding> longInOrder() const;

    std::uint8_t slots_;
    std::uint8_t used_ = 0; // the slots in use
    std::uint8_t valuesAt_; // valuesOffset(slots_), kept for the lookups
    spillRef spill_;        // null while every binding fits in the slots, as in most environments
};
static_assert(sizeof(environ) % alignof(value) == 0 && alignof(environ) >= alignof(value));
// a deep recursion of one parameter holds one per level
static_assert(environ::bytesFor(2) <= 40);
// A new empty environment with the slots (at most mostSlots).
[[nodiscard]] envRef newEnvironment(std::size_t slots = environ::defaultSlots);

} // namespace quill

// Environments: the bindings of interned names to values, and the watch kept on names' bindings.
#include "env.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "slabs.h"

namespace quill {

namespace {

// Environments are cut from slabs, one cutter for each number of slots, and kept for the next
// call when freed, so a call's local environment costs no allocation of its own; the most ever in
// use at once stay allocated. A freed one is linked to the next through its own bytes: a
// recursion unwinding a million levels needs no list of them beside the slabs.
struct spareEnvironment {
    spareEnvironment *next;
};
static_assert(sizeof(spareEnvironment) <= environ::bytesFor(0) &&
              alignof(spareEnvironment) <= alignof(environ));

// an environment is made in its bytes when it is handed out, and unmade when freed
struct environmentStore {
    std::array<spareEnvironment *, environ::mostSlots + 1> spare{}; // by number of slots
    std::array<slabCutter, environ::mostSlots + 1> fresh;
};

environmentStore &environments() {
    // never destroyed: an environment may be freed while the process exits
    static auto *store = new environmentStore;
    return *store;
}

// Spilled bindings let go of wait here for the next environment that spills. A deep recursion
// may let go of one per level; past this many they are freed, so it leaves little behind.
constexpr std::size_t sparesKept = 1024;

std::vector<std::unique_ptr<spilledBindings>> &spareSpills() {
    // never destroyed: an environment may be freed while the process exits
    static auto *spares = new std::vector<std::unique_ptr<spilledBindings>>;
    return *spares;
}

} // namespace

void keepSpilled::operator()(spilledBindings *spill) const {
    std::unique_ptr<spilledBindings> kept(spill);
    // the values go first: releasing one may free an environment that lets go of its own
    kept->rest.clear();
    if (kept->is == spilledBindings::form::table) kept->table = {};
    if (kept->is == spilledBindings::form::map) kept->map = {};
    kept->nextPlace = 0;
    kept->changesInMap = 0;
    kept->is = spilledBindings::form::listed;
    auto &spares = spareSpills();
    if (spares.size() < sparesKept) spares.push_back(std::move(kept));
}

namespace {

spillRef spareSpill() {
    auto &spares = spareSpills();
    if (spares.empty()) return spillRef(new spilledBindings);
    spillRef spill(spares.back().release());
    spares.pop_back();
    return spill;
}

// the names watched, each counted once for each of its watches
std::size_t watchedNames = 0;

void hearNothing() {}
bindingWatcher watcher = hearNothing;

} // namespace

void watch(const nameEntry *name) {
    ++name->watches;
    ++watchedNames;
}

void unwatch(const nameEntry *name) {
    --name->watches;
    --watchedNames;
}

bindingWatcher installBindingWatcher(bindingWatcher next) { return std::exchange(watcher, next); }

environ::environ(std::size_t slots)
    : slots_(static_cast<std::uint8_t>(slots)),
      valuesAt_(static_cast<std::uint8_t>(valuesOffset(slots))) {
    static_assert(scannedIds == 2);
    slotIds()[0] = slotIds()[1] = noName;
}

environ::~environ() { std::destroy_n(slotValues(), used_); }

const value *environ::find(std::string_view name) const { return find(intern(name)); }

std::size_t environ::indexOf(const nameEntry *name) const {
    for (std::size_t k = 0; k < used_; ++k)
        if (slotIds()[k] == name->id) return k;
    if (spill_)
        for (std::size_t k = 0; k < spill_->rest.size(); ++k)
            if (spill_->rest[k].name == name) return slots_ + k;
    return size();
}

spilledBindings &environ::spill() {
    if (!spill_) spill_ = spareSpill();
    return *spill_;
}

const value *environ::findSpilled(const nameEntry *name) const {
    if (isLong()) return findLong(name);
    for (const binding &b : spill_->rest)
        if (b.name == name) return &b.val;
    return nullptr;
}

const value *environ::findLong(const nameEntry *name) const {
    if (spill_->is == spilledBindings::form::table) {
        auto found = spill_->table.find(name);
        return found != spill_->table.end() ? &found->second.val : nullptr;
    }
    const placedValue *found = spill_->map.find(name);
    return found ? &found->val : nullptr;
}

bool environ::setInList(const nameEntry *name, value &val) {
    // with bindings spilled every slot is in use, and setInSlots only looks for name
    if (setInSlots(name, val)) return true;
    if (spill_)
        for (binding &b : spill_->rest)
            if (b.name == name) {
                b.val = std::move(val);
                return true;
            }
    // every slot is in use
    std::size_t n = size();
    if (n >= listedSize) return false;
    pushAt(n, name, std::move(val));
    return true;
}

void environ::spillAt(const nameEntry *name, value &&val) {
    spill().rest.push_back({name, std::move(val)});
}

void environ::eraseAt(std::size_t k) {
    std::size_t n = size();
    moveToEndAt(k);
    if (n > slots_) {
        spill_->rest.pop_back();
        if (spill_->rest.empty()) spill_.reset();
    } else {
        slotIds()[--used_] = noName;
        std::destroy_at(slotValues() + used_);
    }
}

void environ::moveToEndAt(std::size_t k) {
    std::size_t last = size() - 1;
    if (k == last) return;
    if (!spill_) {
        // every binding in the slots: those after k move up one slot, by number and value
        // a value holds no pointer into itself, so its bytes move as they are: no count changes
        std::uint32_t *ids = slotIds();
        std::rotate(ids + k, ids + k + 1, ids + last + 1);
        auto *bytes = reinterpret_cast<std::byte *>(slotValues());
        std::array<std::byte, sizeof(value)> moved;
        std::memcpy(moved.data(), bytes + k * sizeof(value), sizeof(value));
        // a few slots: copies of their bytes in turn cost less than a call of memmove
        for (std::size_t i = k; i < last; ++i)
            std::memcpy(bytes + i * sizeof(value), bytes + (i + 1) * sizeof(value), sizeof(value));
        std::memcpy(bytes + last * sizeof(value), moved.data(), sizeof(value));
        return;
    }
    const nameEntry *name = nameAt(k);
    value val = std::move(valueAt(k));
    for (std::size_t i = k; i < last; ++i) {
        valueAt(i) = std::move(valueAt(i + 1));
        setNameAt(i, nameAt(i + 1));
    }
    valueAt(last) = std::move(val);
    setNameAt(last, name);
}

void environ::setAnyway(const nameEntry *name, value val) {
    if (name->watches && isFunction(val)) watcher();
    if (!isLong()) {
        if (setInList(name, val)) return;
        moveListToTable();
    }
    if (spill_->is == spilledBindings::form::map) noteChangeInMap();
    // a replaced binding keeps its place
    spilledBindings &all = *spill_;
    if (all.is == spilledBindings::form::table) {
        auto [at, isNew] = all.table.try_emplace(name);
        if (isNew) at->second.place = all.nextPlace++;
        at->second.val = std::move(val);
        return;
    }
    const placedValue *old = all.map.find(name);
    std::uint64_t place = old ? old->place : all.nextPlace++;
    all.map.set(name, {std::move(val), place});
}

void environ::setCall(const nameEntry *name, value func, std::span<const nameEntry *const> params,
                      std::span<value> args) {
    // each name is binding k when it is new and fits the list, as set would make it
    if (name->watches)
        set(name, std::move(func));
    else
        pushAt(0, name, std::move(func));
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (params[k]->watches || k + 1 >= listedSize)
            set(params[k], std::move(args[k]));
        else
            pushAt(k + 1, params[k], std::move(args[k]));
    }
}

void environ::moveListToTable() {
    spilledBindings &all = spill();
    std::size_t n = size();
    all.table.reserve(n + 1);
    for (std::size_t k = 0; k < n; ++k)
        all.table.emplace(nameAt(k), placedValue{std::move(valueAt(k)), all.nextPlace++});
    // the values are moved out already
    std::destroy_n(slotValues(), used_);
    slotIds()[0] = slotIds()[1] = noName;
    used_ = 0;
    all.rest.clear();
    all.is = spilledBindings::form::table;
}

void environ::moveTableToMap() {
    spilledBindings &all = *spill_;
    for (auto &[name, placed] : all.table)
        all.map.set(name, std::move(placed));
    all.table = {};
    all.changesInMap = 0;
    all.is = spilledBindings::form::map;
}

void environ::noteChangeInMap() {
    spilledBindings &all = *spill_;
    // moving the bindings back costs as much as the changes made meanwhile
    if (++all.changesInMap <= all.map.size()) return;
    all.table.reserve(all.map.size());
    all.map.forEach([&all](const auto &e) { all.table.emplace(e.k, e.m); });
    all.map = {};
    all.is = spilledBindings::form::table;
}

std::vector<binding> environ::longInOrder() const {
    std::vector<std::pair<std::uint64_t, binding>> placed;
    placed.reserve(size());
    auto note = [&placed](const nameEntry *name, const placedValue &p) {
        placed.push_back({p.place, binding{name, p.val}});
    };
    if (spill_->is == spilledBindings::form::table)
        for (const auto &[name, p] : spill_->table)
            note(name, p);
    else
        spill_->map.forEach([&note](const auto &e) { note(e.k, e.m); });
    std::sort(placed.begin(), placed.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<binding> ordered;
    ordered.reserve(placed.size());
    for (auto &[place, b] : placed)
        ordered.push_back(std::move(b));
    return ordered;
}

std::optional<value> environ::take(const nameEntry *name) {
    std::optional<value> taken;
    if (isLong()) {
        if (spill_->is == spilledBindings::form::map) noteChangeInMap();
        spilledBindings &all = *spill_;
        if (all.is == spilledBindings::form::table) {
            if (auto found = all.table.find(name); found != all.table.end()) {
                taken = std::move(found->second.val);
                all.table.erase(found);
            }
        } else if (std::optional<placedValue> placed = all.map.take(name)) {
            taken = std::move(placed->val);
        }
        // an environment emptied leaves it short again
        if (size() == 0) spill_.reset();
    } else if (std::size_t k = indexOf(name); k < size()) {
        taken = std::move(valueAt(k));
        // the order of the others is kept: save and poall show them in the order they were made
        eraseAt(k);
    }
    // a removed binding may have hidden a function
    if (taken && name->watches) watcher();
    return taken;
}

value *environ::moveBindingToEnd(const nameEntry *name, std::size_t k) {
    // as when it is taken out: a removed binding may have hidden a function
    if (name->watches) watcher();
    moveToEndAt(k);
    return &valueAt(size() - 1);
}

value *environ::moveToEnd(const nameEntry *name) {
    if (isLong()) return nullptr;
    std::size_t k = indexOf(name);
    if (k == size()) return nullptr;
    return moveBindingToEnd(name, k);
}

void environ::clear() {
    if (watchedNames) watcher();
    empty();
}

envRef environ::copy() {
    if (isLong()) {
        // the copy shares every node of the map until one side changes
        if (spill_->is == spilledBindings::form::table) moveTableToMap();
        envRef copied = newEnvironment(0);
        spilledBindings &all = copied->spill();
        all.map = spill_->map;
        all.nextPlace = spill_->nextPlace;
        all.is = spilledBindings::form::map;
        return copied;
    }
    std::size_t n = size();
    envRef copied = newEnvironment(std::clamp<std::size_t>(n, 1, mostSlots));
    for (std::size_t k = 0; k < n; ++k)
        copied->pushAt(k, nameAt(k), value(valueAt(k)));
    return copied;
}

void environ::empty() {
    // a value released may free what frees another environment, never this one, which is held
    std::size_t n = used_;
    used_ = 0;
    slotIds()[0] = slotIds()[1] = noName;
    std::destroy_n(slotValues(), n);
    spill_.reset();
}

namespace {

void recycle(environ *env) {
    // no chain holds it any more, so no lookup can see it go
    std::size_t slots = env->slots();
    env->~environ();
    spareEnvironment *&spare = environments().spare[slots];
    spare = new (env) spareEnvironment{spare};
}

} // namespace

void dropRef(environ *env) { freeFlat<recycle>(env); }

envRef newEnvironment(std::size_t slots) {
    slots = std::min(slots, environ::mostSlots);
    environmentStore &store = environments();
    void *bytes = store.spare[slots];
    if (bytes)
        store.spare[slots] = store.spare[slots]->next;
    else
        bytes = store.fresh[slots].cut(environ::bytesFor(slots));
    return envRef(new (bytes) environ(slots));
}

void captureCopy(envRef &into, const envRef &from) {
    into = from ? from->copy() : newEnvironment();
}

listExtras::listExtras() = default;
listExtras::~listExtras() = default;

} // namespace quill

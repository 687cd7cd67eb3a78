// What a whole call of slot code does beyond its slots, and how giving the call up undoes it.
#include "slotEffects.h"

#include <utility>

#include "output.h"

namespace quill {

std::size_t slotOfName(const slotCode &code, const nameEntry *name) {
    std::size_t k = 0;
    // A body with slots for a and b gives 0 for a, 1 for b and 2 for any other name, so callers
    // compare the result with code.slots before they index by it.
    while (k < code.slots && code.names[k] != name)
        ++k;
    return k;
}

wholeCallEffects::wholeCallEffects(environ *global, std::mt19937_64 &random)
    : global_(global), random_(random), writesBefore_(outputWrites()),
      failedBefore_(outputFailed()) {}

// Walks back from the end, so it finds bindings only while those of frame come last: with entries
// of frames 0, 0, 2 it gives 2 for frame 2, but 3, the end, for frame 0.
std::size_t wholeCallEffects::firstOf(std::uint32_t frame) const {
    std::size_t k = computed_.size();
    while (k > 0 && computed_[k - 1].frame == frame)
        --k;
    return k;
}

// The pointer is into computed_, so it holds only until a binding is added or dropped.
const value *wholeCallEffects::computedIn(std::uint32_t frame, const nameEntry *name) const {
    for (std::size_t k = firstOf(frame); k < computed_.size(); ++k)
        if (computed_[k].name == name) return &computed_[k].val;
    return nullptr;
}

void wholeCallEffects::bindComputed(std::uint32_t frame, const nameEntry *name, const value &val) {
    for (std::size_t k = firstOf(frame); k < computed_.size(); ++k)
        if (computed_[k].name == name) {
            // A name bound again keeps its place, so each name stands once per frame.
            computed_[k].val = val;
            return;
        }
    computed_.push_back({frame, name, val});
}

void wholeCallEffects::endCallsFrom(std::uint32_t frame) {
    // Entries of frames 0, 1, 1 ended from 1 leave only the first.
    while (!computed_.empty() && computed_.back().frame >= frame)
        computed_.pop_back();
}

const value *wholeCallEffects::ownBinding(const slotFrame &f, std::uint32_t frame,
                                          const value *slots, const nameEntry *name) const {
    std::size_t k = slotOfName(*f.code, name);
    // A slot still unset does not count as a binding.
    if (k < f.code->slots && slots[k].tp() != valueType::typeUnknown) return &slots[k];
    return computedIn(frame, name);
}

envRef wholeCallEffects::bindingsOf(const slotFrame &f, std::uint32_t frame,
                                    const value *slots) const {
    envRef env = newEnvironment(toCallSlots(f.func));
    env->setFirst(f.own, f.func);
    const slotCode &code = *f.code;
    // a value of no type in a slot is a name the body makes, before its make
    for (std::size_t k = 0; k < code.slots; ++k)
        if (slots[k].tp() != valueType::typeUnknown) env->set(code.names[k], slots[k]);
    forEachComputedIn(frame,
                      [&env](const nameEntry *name, const value &val) { env->set(name, val); });
    return env;
}

void wholeCallEffects::exportBinding(const nameEntry *name, const value &val) {
    // Copied before the set below, which may overwrite what before points to; no value notes that
    // the name was unbound, so undo takes it out again.
    const value *before = global_->find(name);
    exported_.push_back({name, before ? std::optional<value>(*before) : std::nullopt});
    global_->set(name, val);
}

// The writes to pass over are a difference of counts: 5 at the start and 8 now give 3.
void wholeCallEffects::undo() {
    computed_.clear();
    // With x at 1, exports of 2 and then 3 note 1 and then 2; going backwards ends at 1.
    for (auto undo = exported_.rbegin(); undo != exported_.rend(); ++undo) {
        if (undo->before)
            global_->set(undo->name, std::move(*undo->before));
        else
            (void)global_->take(undo->name);
    }
    exported_.clear();
    if (generatorBefore_) random_ = *generatorBefore_;
    // the passes write the same again: a write that failed raises its error there
    passOverWrites(outputWrites() - writesBefore_, outputFailed() && !failedBefore_);
}

} // namespace quill

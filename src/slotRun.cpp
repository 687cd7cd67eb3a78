// The slot code runner: a whole call and the calls it makes, on slots and frames of its own, to
// its result; or nothing done, when it meets what only the passes can do exactly.
#include <new>
#include <utility>

#include "bind.h"
#include "compile.h"
#include "error.h"
#include "evaluate.h"
#include "interp.h"
#include "interrupt.h"
#include "slotCode.h"

namespace quill {

namespace {

// A value of no type in a slot: a name the body makes, before its make.
[[nodiscard]] bool unset(const value &v) { return v.tp() == valueType::typeUnknown; }

// Where a name beyond the body's own slots stands: its own name for the function, else the
// chain the function captured, then the global one, as a call's chain has them.
[[nodiscard, gnu::always_inline]] inline const value *
bindingBeyond(const slotFrame &f, const nameEntry *name, const environ *global) {
    if (name == f.own) return f.func;
    if (const environ *captured = toCaptured(*f.func).get())
        if (const value *found = captured->find(name)) return found;
    return global ? global->find(name) : nullptr;
}

// Gives a value its type as the passes would where it is used: false where its conversion would
// capture an environment, or where the passes offer a bare name to the call rule (callRule).
[[nodiscard]] bool settle(value &v, bool callRule) {
    if (v.tp() != valueType::typeUnknown) return true;
    if (callRule && isBareName(v.word())) return false;
    value typed = toValue(std::move(v), nullptr);
    if (isFunction(typed)) return false;
    v = std::move(typed);
    return true;
}

// The position an index term names in a list value, or false where the passes decide.
[[nodiscard]] bool positionOf(const value &list, const slotStep &s, const value *slots,
                              std::size_t &k) {
    if (list.tp() != valueType::typeList) return false;
    std::int64_t at = s.term;
    if (s.termIsSlot && !integralTerm(&slots[s.term], at)) return false;
    if (at < 0 || static_cast<std::uint64_t>(at) >= toElements(list).size()) return false;
    k = static_cast<std::size_t>(at);
    return true;
}

// How a run of slot code ends when it cannot go on: refused, the body it stands in is left to
// the passes from now on, as the same would happen again.
enum class stop : std::uint8_t { done, giveUp, refuse };

class slotRunner {
  public:
    slotRunner(machine &m, const environ *global)
        : m_(m), values_(m.slotValues), frames_(m.slotFrames), global_(global) {}

    stop run(value &result) {
        using does = slotStep::does;
        slotFrame *f = &frames_.back();
        const slotStep *steps = f->code->steps.data();
        std::uint32_t pc = 0;
        for (;;) {
            const slotStep &s = steps[pc++];
            switch (s.what) {
            case does::constant:
                values_.push_back(s.val);
                break;
            case does::slot: {
                // taken first, as pushing may move the slots
                value v = values_[f->base + s.slot];
                if (unset(v)) return stop::refuse;
                values_.push_back(std::move(v));
                break;
            }
            case does::moveSlot: {
                value v = std::move(values_[f->base + s.slot]);
                if (unset(v)) return stop::refuse;
                values_.push_back(std::move(v));
                break;
            }
            case does::outer: {
                const value *found = bindingBeyond(*f, s.name, global_);
                if (!found) return stop::giveUp;
                values_.push_back(*found);
                break;
            }
            case does::element: {
                const value *slots = &values_[f->base];
                std::size_t k = 0;
                if (!positionOf(slots[s.slot], s, slots, k)) return stop::giveUp;
                const value &element = toElements(slots[s.slot])[k];
                value v = standsAsItIs(element) ? element : elementValue(element);
                if (!settle(v, false)) return stop::refuse;
                values_.push_back(std::move(v));
                break;
            }
            case does::word: {
                const value *found = bindingBeyond(*f, s.name, global_);
                if (found && isFunction(*found)) return stop::refuse;
                values_.push_back(s.val);
                break;
            }
            case does::op:
                if (stop why = operate(s); why != stop::done) return why;
                break;
            case does::call:
            case does::tailCall: {
                const value *callee = bindingBeyond(*f, s.name, global_);
                if (!callee || !isFunction(*callee) || arityOf(*callee) != s.argc)
                    return stop::refuse;
                const slotCode *next =
                    slotCodeOf(*callee, s.name, toCaptured(*callee).get(), global_);
                if (!next) return stop::refuse;
                if (interruptRequested()) return stop::giveUp;
                std::uint32_t first = static_cast<std::uint32_t>(values_.size()) - s.argc;
                if (s.what == does::tailCall) {
                    for (std::uint32_t k = 0; k < s.argc; ++k)
                        values_[f->base + k] = std::move(values_[first + k]);
                    dropTo(f->base + s.argc);
                } else {
                    std::uint32_t depth = f->depth + 1 + s.extraDepth;
                    if (m_.nestedRuns + depth > maxNestedRuns) return stop::giveUp;
                    frames_.push_back({next, callee, s.name, pc, first, depth});
                    f = &frames_.back();
                }
                f->code = next;
                f->func = callee;
                f->own = s.name;
                while (values_.size() < f->base + next->slots)
                    values_.emplace_back();
                steps = next->steps.data();
                pc = 0;
                break;
            }
            case does::store: {
                value &slot = values_[f->base + s.slot];
                if (s.keep) {
                    slot = values_.back();
                } else {
                    slot = std::move(values_.back());
                    values_.pop_back();
                }
                break;
            }
            case does::storeElement:
                if (stop why = storeElement(*f, s); why != stop::done) return why;
                break;
            case does::pop:
                values_.pop_back();
                break;
            case does::jumpUnless: {
                bool chosen = toBool(values_.back());
                values_.pop_back();
                if (!chosen) pc = s.target;
                break;
            }
            case does::jump:
                pc = s.target;
                break;
            case does::ret: {
                value v = std::move(values_.back());
                dropTo(f->base);
                std::uint32_t back = f->back;
                frames_.pop_back();
                if (frames_.empty()) {
                    result = std::move(v);
                    return stop::done;
                }
                values_.push_back(std::move(v));
                f = &frames_.back();
                steps = f->code->steps.data();
                pc = back;
                break;
            }
            }
        }
    }

    // Ends every call under way; refused, the body of the innermost is left to the passes.
    void abandon(stop why) {
        if (why == stop::refuse && !frames_.empty())
            frames_.back().code->parts->slotsRefused = true;
        frames_.clear();
        dropTo(0);
    }

  private:
    void dropTo(std::size_t n) {
        while (values_.size() > n)
            values_.pop_back();
    }

    // An operation on the values on top: numbers without a call, anything else by its handler,
    // which reads nothing but its arguments.
    stop operate(const slotStep &s) {
        std::span<value> args(values_.data() + values_.size() - s.argc, s.argc);
        value v = numberFastPath(s.fast, args);
        if (v.tp() == valueType::typeUnknown) {
            bool returned = false;
            envs none;
            v = reserved[static_cast<std::size_t>(s.row)].fn(
                opContext{args, m_.noSource, none, returned, m_, m_.nested});
            if (!settle(v, true)) return stop::refuse;
        }
        dropTo(values_.size() - s.argc);
        values_.push_back(std::move(v));
        return stop::done;
    }

    // What make does with an element through one index term of a list the body binds.
    stop storeElement(const slotFrame &f, const slotStep &s) {
        value *slots = &values_[f.base];
        std::size_t k = 0;
        if (!positionOf(slots[s.slot], s, slots, k)) return stop::giveUp;
        value element = elementOf(values_.back());
        // an element that nests only through its text takes the general assignment
        if (!nestsAsElement(element)) return stop::refuse;
        value changed = replacedAt(slots[s.slot], k, std::move(element));
        if (changed.tp() != valueType::typeList) return stop::refuse;
        values_.pop_back();
        if (s.keep) {
            slots[s.slot] = changed;
            values_.push_back(std::move(changed));
        } else {
            slots[s.slot] = std::move(changed);
        }
        return stop::done;
    }

    machine &m_;
    itemStack &values_;
    std::vector<slotFrame> &frames_;
    const environ *global_;
};

} // namespace

bool callWhole(machine &m, const value &func, const nameEntry *name, std::span<const value> args,
               const envs &chain, value &result) {
    if (passesOnly || detail::generalPathsOnly || m.depth > m.slotCodeOffPast) return false;
    m.slotCodeOffPast = SIZE_MAX; // any call given up before has been made again
    const environ *global = chain[2].get();
    const slotCode *code = slotCodeOf(func, name, toCaptured(func).get(), global);
    if (!code || m.nestedRuns >= maxNestedRuns) return false;
    for (const value &arg : args)
        if (arg.tp() == valueType::typeUnknown) return false;
    slotRunner runner(m, global);
    for (const value &arg : args)
        m.slotValues.push_back(arg);
    while (m.slotValues.size() < code->slots)
        m.slotValues.emplace_back();
    m.slotFrames.push_back({code, &func, name, 0, 0, 1});
    stop why = stop::giveUp;
    try {
        why = runner.run(result);
    } catch (const error &) {
    } catch (const std::bad_alloc &) {
    }
    if (why == stop::done) return true;
    runner.abandon(why);
    m.slotCodeOffPast = m.depth;
    return false;
}

} // namespace quill

// The slot code runner: a whole call and the calls it makes, on slots and frames of its own, to
// its result; or, when it meets what only the passes can do exactly, the call given back as if it
// had not begun.
#include <bit>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "bind.h"
#include "error.h"
#include "interp.h"
#include "interrupt.h"
#include "slotCode.h"
#include "slotEffects.h"

namespace quill {

namespace {

// A value of no type in a slot: a name the body makes, before its make.
[[nodiscard]] bool unset(const value &v) { return v.tp() == valueType::typeUnknown; }

// Where a name beyond the body's own slots stands: its own name for the function, else the
// chain the function captured, then the global one, as a call's chain has them.
[[nodiscard, gnu::always_inline]] inline const value *
bindingBeyond(const slotFrame &f, const nameEntry *name, const environ *global) {
    if (name == f.own) return &f.func;
    if (const environ *captured = toCaptured(f.func).get())
        if (const value *found = captured->find(name)) return found;
    return global ? global->find(name) : nullptr;
}

// The same, kept on the step for the rest of the run.
[[nodiscard, gnu::always_inline]] inline const value *
bindingBeyond(const slotFrame &f, const slotStep &s, const environ *global, std::uint64_t run) {
    if (s.name == f.own) return &f.func;
    const listPayload *func = f.func.listPart();
    if (s.foundInRun == run && s.foundFor == func && s.foundUnder == f.own) return s.found;
    s.found = bindingBeyond(f, s.name, global);
    s.foundFor = func;
    s.foundUnder = f.own;
    s.foundInRun = run;
    return s.found;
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

// Pushing and popping on a stack whose top a loop keeps: inlined, as nearly every step does them.
[[gnu::always_inline]] inline void pushOn(value *&top, const value &v) { new (top++) value(v); }
[[gnu::always_inline]] inline void pushOn(value *&top, value &&v) {
    new (top++) value(std::move(v));
}
[[gnu::always_inline]] inline void popOff(value *&top) { (--top)->~value(); }

// A number: a value of the type, never one unset.
[[nodiscard, gnu::always_inline]] inline bool holdsNumber(const value &v) {
    return v.tp() == valueType::typeNumber;
}

// A body's slots, count of them, made ready for the body to run again on the argc arguments
// just above them: the parameters take the arguments, the names the body makes are unset again,
// and the arguments, given up where they stood, need no letting go. The top of the stack is then
// past the slots.
[[nodiscard, gnu::always_inline]] inline value *restartIn(value *slots, std::uint32_t count,
                                                          value *args, std::uint32_t argc) {
    for (std::uint32_t k = 0; k < argc; ++k)
        slots[k].takeOver(args[k]);
    for (std::uint32_t k = argc; k < count; ++k)
        slots[k] = value();
    return args;
}

// The same for a tail call that starts its own body again, which pushed only the arguments it
// does not keep in their slots: each goes to the position its plan gives.
[[nodiscard, gnu::always_inline]] inline value *restartFrom(value *slots, const slotCode &code,
                                                            value *pushed, const slotStep &call) {
    value *from = pushed;
    for (std::uint32_t moved = call.restartMoves; moved != 0; moved &= moved - 1)
        slots[std::countr_zero(moved)].takeOver(*from++);
    if (call.restartUnsets) [[unlikely]]
        for (std::uint32_t k = code.params; k < code.slots; ++k)
            slots[k] = value();
    return pushed;
}

// The arguments of a tail call that keeps some in their slots, all on the stack in their order, as
// a call of another body takes them: the pushed ones move up to their places and the kept ones
// are copied there, up to top. The room for them was made with the frame's. Gives where they
// begin. (The stack's top is passed by value here and in the steps' other helpers, as a top
// whose address is taken lives in memory for every step.)
[[gnu::noinline]] value *spreadKeptArgs(const slotStep &call, const value *slots, value *top) {
    value *args = top - call.pushed;
    value *end = args + call.argc;
    for (value *p = top; p < end; ++p)
        new (p) value();
    std::uint32_t from = call.pushed;
    for (std::uint32_t k = call.argc; k-- > 0;) {
        if (call.keptArgs & (std::uint32_t{1} << k))
            args[k] = slots[k];
        else
            args[k] = std::move(args[--from]);
    }
    return args;
}

// The list that a list value holds, with the position its index term names in it; null where the
// passes decide.
[[nodiscard, gnu::always_inline]] inline const listPayload *
positionOf(const value &list, const slotStep &s, const value *slots, std::size_t &k) {
    if (list.tp() != valueType::typeList) return nullptr;
    const listPayload *p = list.listPart();
    std::int64_t at = s.term;
    if (s.termIsSlot && !integralTerm(&slots[s.term], at)) return nullptr;
    if (at < 0 || static_cast<std::uint64_t>(at) >= p->to - p->from) return nullptr;
    k = static_cast<std::size_t>(at);
    return p;
}

// The whole calls begun in the process, counted: a lookup kept on a step holds for one.
std::uint64_t wholeCalls = 0;

// The name a word's text is, when it is a plain name that is not reserved: the one name that
// make binds directly and thing and export read, which slot code does itself.
[[nodiscard]] const nameEntry *plainNameIn(const value &word) {
    keepDecodedPath(word);
    return plainTarget(word);
}

// How a run of slot code ends when it cannot go on: refused, the body it stands in is left to
// the passes from now on, as the same would happen again.
enum class stop : std::uint8_t { done, giveUp, refuse };

// The element at the end of the index path of the name val of step s, of single terms, each
// digits or a slot, through the list in its slot, with the positions it takes on the way
// when there is room for them; null where a list on the way is not one or a term names no
// position in it.
const value *alongPath(const slotFrame &f, const value *slots, const slotStep &s,
                       std::span<std::size_t> positions) {
    wordPath path = pathOfWord(s.val);
    const value *along = &slots[s.slot];
    for (std::size_t k = 0; k < path.groups.size(); ++k) {
        const pathTerm &term = path.groups[k].left;
        std::int64_t at = term.number;
        if (term.name) {
            // the compiler found a slot for each name of the path's terms
            std::size_t held = slotOfName(*f.code, term.name);
            if (held >= f.code->slots || !integralTerm(&slots[held], at)) return nullptr;
        }
        if (along->tp() != valueType::typeList) return nullptr;
        const listPayload *p = along->listPart();
        if (at < 0 || static_cast<std::uint64_t>(at) >= p->to - p->from) return nullptr;
        if (!positions.empty()) positions[k] = static_cast<std::size_t>(at);
        along = &p->run->slots[p->from + static_cast<std::size_t>(at)];
    }
    return along;
}

// make through an index path of single terms on the list in the step's slot, each term digits
// or a slot: the element at the path's end replaced by val, the lists on the way that nothing
// else holds changed in place. Any list the path does not lead through, or a position it does
// not name, is left to the passes.
[[gnu::noinline]] stop putAlongPath(const slotFrame &f, value *slots, const slotStep &s,
                                    const value &val) {
    wordPath path = pathOfWord(s.val);
    value &list = slots[s.slot];
    positionsRoom room(path.groups.size());
    std::span<std::size_t> positions = room.all();
    if (!alongPath(f, slots, s, positions)) return stop::giveUp;
    value element = elementOf(val);
    // an element that nests only through its text takes the general assignment
    if (!nestsAsElement(element)) return stop::refuse;
    value changed = replacedAlong(list, positions, std::move(element));
    if (changed.tp() != valueType::typeList) return stop::refuse;
    list = std::move(changed);
    return stop::done;
}

// What a run of slot code holds beside its steps: the frames and values of the calls under way,
// what they did beyond them, to be undone, the calls waiting in their frames' places, and the
// helpers of the steps that are not in the loop.
class slotRunState {
  public:
    slotRunState(machine &m, environ *global)
        : m_(m), values_(m.slotValues), frames_(m.slotFrames), global_(global),
          effects_(global, m.random), run_(++wholeCalls) {}

    // Ends every call under way and undoes what they bound in the global environment, latest
    // first, and what they drew from the generator; refused, the body of the innermost is left
    // to the passes.
    void abandon(stop why) {
        if (why == stop::refuse && !frames_.empty())
            frames_.back().code->parts->slotsRefused = true;
        frames_.clear();
        dropTo(0);
        waiting_.clear();
        effects_.undo();
    }

  protected:
    // thing: the binding of the name that named gives, which takes its place. Out of the loop,
    // as are the other steps on computed names, which the calls that compute do not run.
    [[gnu::noinline]] bool readNamed(const slotFrame &f, value *slots, value &named) const {
        const nameEntry *name = plainNameIn(named);
        if (!name) return false;
        const value *found = effects_.ownBinding(f, innermost(), slots, name);
        if (!found) found = bindingBeyond(f, name, global_);
        if (!found) return false;
        named = *found;
        return true;
    }

    // make of a computed name: the name below the top value is bound to it, which takes the
    // name's place; the top, moved out, is left to be popped.
    [[gnu::noinline]] stop bindNamed(const slotFrame &f, value *slots, value *top) {
        const nameEntry *name = plainNameIn(top[-2]);
        if (!name) return stop::giveUp;
        // a name bound to a function may make a plain name that waits callable
        if (isFunction(top[-1])) return stop::refuse;
        if (std::size_t k = slotOfName(*f.code, name); k < f.code->slots) {
            slots[k] = top[-1];
        } else {
            // the function's own name, bound in its call, would stand for something else
            if (name == f.own) return stop::giveUp;
            effects_.bindComputed(innermost(), name, top[-1]);
        }
        top[-2] = std::move(top[-1]);
        return stop::done;
    }

    // export: the binding the call holds for the name that named gives, which takes its place,
    // is bound in the global environment too.
    [[gnu::noinline]] stop exportNamed(const slotFrame &f, value *slots, value &named) {
        const nameEntry *name = plainNameIn(named);
        const value *found = name ? effects_.ownBinding(f, innermost(), slots, name) : nullptr;
        if (name && !found && name == f.own) found = &f.func;
        if (!found) return stop::giveUp;
        // a name bound to a function may make a plain name that waits callable
        if (isFunction(*found)) return stop::refuse;
        named = *found;
        // inside a loaded file there is no global environment to write into
        if (global_) {
            effects_.exportBinding(name, named);
            // a lookup kept on a step may have found the binding this replaces
            run_ = ++wholeCalls;
        }
        return stop::done;
    }

    // A colon token of a name with index path other than one term on a slot's list: read as a
    // lookup reads it in the call's chain, which is made for it, into top.
    [[gnu::noinline]] bool pushPath(const slotFrame &f, const value *slots, const value &path,
                                    value *top) const {
        envs chain{effects_.bindingsOf(f, innermost(), slots), toCaptured(f.func), envRef(global_)};
        lookup found = getValue(path, chain);
        if (!found.error.empty() || !settle(found.val, false)) return false;
        pushOn(top, std::move(found.val));
        return true;
    }

    // A name beyond the body's own slots, where a computed name of the frame's comes first.
    [[gnu::always_inline]] const value *beyond(const slotFrame &f, const slotStep &s) {
        if (effects_.anyComputed()) [[unlikely]]
            if (const value *found = effects_.computedIn(innermost(), s.name)) return found;
        return bindingBeyond(f, s, global_, run_);
    }

    // Ctrl-C, or in a fuzzing build a spent budget, stops a whole call at its next call, where
    // the passes, which make it again, notice it too.
    [[nodiscard]] bool stopsBeforeCall() {
#ifdef QUILL_STEP_BUDGET
        if (++m_.steps > QUILL_STEP_BUDGET) return true;
#endif
        return interruptRequested();
    }

    // The innermost frame waits for a call of its own body, which runs in its place, to return to
    // the step at resume of its code. Its return point says so until no call waits there.
    void waitInPlace(std::uint32_t resume) {
        slotFrame &f = frames_.back();
        if (f.back == waitsInPlace) {
            waitingCall &last = waiting_.back();
            if (last.resume == resume && last.code == f.code) {
                ++last.count;
                return;
            }
        }
        waiting_.push_back({f.back, resume, f.code, 1});
        f.back = waitsInPlace;
    }

    // The position of the innermost frame, whose call the computed names it binds belong to.
    [[nodiscard]] std::uint32_t innermost() const {
        return static_cast<std::uint32_t>(frames_.size() - 1);
    }

    // The nested runs the passes would count for a call step: the call's own and those of the
    // ifs around it.
    static std::size_t callDepth(const slotStep &call) { return 1 + call.extraDepth; }

    void dropTo(std::size_t n) {
        while (values_.size() > n)
            values_.pop_back();
    }

    machine &m_;
    itemStack &values_;
    std::vector<slotFrame> &frames_;
    environ *global_;
    wholeCallEffects effects_;
    // Calls waiting in their frame's place for calls of the same body, latest last: the frame's
    // return point before, the step its code goes on at, and how many wait there one inside the
    // other. Only the innermost frame can wait so, as a call from it starts a frame of its own.
    static constexpr std::uint32_t waitsInPlace = UINT32_MAX;
    struct waitingCall {
        std::uint32_t back = 0;
        std::uint32_t resume = 0;
        const slotCode *code = nullptr;
        std::uint64_t count = 0;
    };
    std::vector<waitingCall> waiting_;
    std::uint64_t run_; // the lookups kept on steps hold in this run
    // the nested runs the passes would have counted up to the innermost call, at most
    std::size_t depth_ = 1;
    // What the operations slot code runs are given: no chain, as they read none, and no source
    // nor nested run, as they ask for none; the arguments change from call to call.
    envs noChain_;
    bool returned_ = false;
    opContext context_{{}, m_.noSource, noChain_, returned_, m_, m_.nested};
};

// The loop over the steps of the calls under way.
class slotRunner : public slotRunState {
  public:
    using slotRunState::slotRunState;

    // The steps from the first of the innermost frame's code on.
    stop run(value &result) { return steps(result); }

  private:
    // The values are worked on through top, kept where the processor keeps it best, which
    // values_ learns again before anything that may throw or move them, and when the run stops.
    stop steps(value &result) {
        using does = slotStep::does;
        slotFrame *f = &frames_.back();
        const slotStep *steps = f->code->steps.data();
        value *slots = values_.data() + f->base;
        value *top = values_.end();
        // how the run stops when it cannot go on
        stop why = stop::giveUp;
        // Each step ends by going to the next one's own code: a jump from every step, rather than
        // one for all, lets the processor guess from where it stands.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#define unlabelled(shape) &&refused
#define numberLabels(shape)                                                                        \
    &&shape##_add, &&shape##_sub, &&shape##_mul, &&shape##_lt, &&shape##_gt, &&shape##_eq,         \
        &&shape##_ltBranches, &&shape##_gtBranches, &&shape##_eqBranches
        static constexpr void *code[] = {
            &&at_constant, &&at_slot, &&at_moveSlot, &&at_outer, &&at_capture, &&at_element,
            &&at_path, &&at_elementAlong, &&at_word, &&at_op, &&at_opOnSlot,
            // number steps go to labels of their own
            unlabelled(SlotSlot), unlabelled(SlotConstant), unlabelled(ConstantSlot),
            unlabelled(StackSlot), unlabelled(StackConstant), unlabelled(ConstantStack),
            unlabelled(StackStack), unlabelled(SlotSlotInto), unlabelled(SlotConstantInto),
            unlabelled(ConstantSlotInto), unlabelled(StackSlotInto), unlabelled(StackConstantInto),
            unlabelled(ConstantStackInto), unlabelled(StackStackInto), &&at_call, &&at_tailCall,
            &&at_store, &&at_storeElement, &&at_storePath, &&at_thing, &&at_makeNamed,
            &&at_exportName, &&at_pop, &&at_jumpUnless, &&at_jump, &&at_ret, numberLabels(SlotSlot),
            numberLabels(SlotConstant), numberLabels(ConstantSlot), numberLabels(StackSlot),
            numberLabels(StackConstant), numberLabels(ConstantStack), numberLabels(StackStack),
            numberLabels(SlotSlotInto), numberLabels(SlotConstantInto),
            numberLabels(ConstantSlotInto), numberLabels(StackSlotInto),
            numberLabels(StackConstantInto), numberLabels(ConstantStackInto),
            numberLabels(StackStackInto), &&at_restartInPlace};
#undef unlabelled
#undef numberLabels
        static_assert(std::size(code) == allLabels);
        // the step under way
        const slotStep *s = steps;
        // where a number step's arguments stand, and how many of them on the stack
        const value *left = nullptr, *right = nullptr;
        std::size_t stacked = 0;
#define goTo(step)                                                                                 \
    do {                                                                                           \
        s = (step);                                                                                \
        goto *code[s->label];                                                                      \
    } while (false)
#define nextStep() goTo(s + 1)
        goTo(s);

    at_constant:
        pushOn(top, s->val);
        nextStep();
    at_slot:
        if (unset(slots[s->slot])) goto refused;
        pushOn(top, slots[s->slot]);
        nextStep();
    at_moveSlot:
        if (unset(slots[s->slot])) goto refused;
        pushOn(top, std::move(slots[s->slot]));
        nextStep();
    at_outer : {
        const value *found = beyond(*f, *s);
        if (!found) goto givenUp;
        pushOn(top, *found);
        nextStep();
    }
    at_element : {
        values_.setTop(top);
        std::size_t k = 0;
        const listPayload *list = positionOf(slots[s->slot], *s, slots, k);
        if (!list) goto givenUp;
        {
            const value &element = list->run->slots[list->from + k];
            value v = standsAsItIs(element) ? element : elementValue(element);
            if (!settle(v, false)) goto refused;
            pushOn(top, std::move(v));
        }
        nextStep();
    }
    at_path:
        values_.setTop(top);
        if (!pushPath(*f, slots, s->val, top)) goto givenUp;
        ++top;
        nextStep();
    at_elementAlong:
        values_.setTop(top);
        if (const value *element = alongPath(*f, slots, *s, {})) {
            value v = standsAsItIs(*element) ? *element : elementValue(*element);
            if (!settle(v, false)) goto refused;
            pushOn(top, std::move(v));
        } else {
            // what the path does not lead to, the general reading finds, or its error
            if (!pushPath(*f, slots, s->val, top)) goto givenUp;
            ++top;
        }
        nextStep();
    at_capture:
        values_.setTop(top);
        pushOn(top, toValue(s->val, effects_.bindingsOf(*f, innermost(), slots)));
        // a function made now may take the place of one let go, and so may its
        // environment: no lookup kept on a step holds past it
        run_ = ++wholeCalls;
        nextStep();
    at_word : {
        const value *found = beyond(*f, *s);
        if (found && isFunction(*found)) goto refused;
        pushOn(top, s->val);
        nextStep();
    }
    // The number steps read their arguments where they stand: left and right, the values on
    // the stack among them, stacked, on top. Each kind of them and what it does with two numbers
    // has code of its own, so that the processor guesses each jump from its own and the numbers
    // stay where they were read.
#define pushed(v) pushOn(top, v)
// a number or truth value, made in the slot it takes over, with no value between
#define bound(v) (slots[s->slot].~value(), new (&slots[s->slot]) value(v))
#define numbersThen(leftAt, rightAt, onStack, then)                                                \
    do {                                                                                           \
        left = (leftAt);                                                                           \
        right = (rightAt);                                                                         \
        stacked = (onStack);                                                                       \
        if (!holdsNumber(*left) || !holdsNumber(*right)) goto notNumbers;                          \
        double a = left->heldNumber(), b = right->heldNumber();                                    \
        /* the argument on the stack, a number, has nothing to let go */                           \
        top -= stacked;                                                                            \
        then;                                                                                      \
        nextStep();                                                                                \
    } while (false)
#define numberSteps(shape, leftAt, rightAt, onStack, give)                                         \
    shape##_add : numbersThen(leftAt, rightAt, onStack, give(numberValue(a + b)));                 \
    shape##_sub : numbersThen(leftAt, rightAt, onStack, give(numberValue(a - b)));                 \
    shape##_mul : numbersThen(leftAt, rightAt, onStack, give(numberValue((a) * (b))));             \
    shape##_lt : numbersThen(leftAt, rightAt, onStack, give(boolValue(a < b)));                    \
    shape##_gt : numbersThen(leftAt, rightAt, onStack, give(boolValue(a > b)));                    \
    shape##_eq : numbersThen(leftAt, rightAt, onStack, give(boolValue(a == b)));                   \
    shape##_ltBranches                                                                             \
        : numbersThen(leftAt, rightAt, onStack, if ((a < b) == s->negated) goTo(s->to));           \
    shape##_gtBranches                                                                             \
        : numbersThen(leftAt, rightAt, onStack, if ((a > b) == s->negated) goTo(s->to));           \
    shape##_eqBranches                                                                             \
        : numbersThen(leftAt, rightAt, onStack, if ((a == b) == s->negated) goTo(s->to))
        {
            numberSteps(SlotSlot, &slots[s->leftSlot], &slots[s->rightSlot], 0, pushed);
            numberSteps(SlotConstant, &slots[s->leftSlot], &s->val, 0, pushed);
            numberSteps(ConstantSlot, &s->val, &slots[s->rightSlot], 0, pushed);
            numberSteps(StackSlot, top - 1, &slots[s->rightSlot], 1, pushed);
            numberSteps(StackConstant, top - 1, &s->val, 1, pushed);
            numberSteps(ConstantStack, &s->val, top - 1, 1, pushed);
            numberSteps(StackStack, top - 2, top - 1, 2, pushed);
            numberSteps(SlotSlotInto, &slots[s->leftSlot], &slots[s->rightSlot], 0, bound);
            numberSteps(SlotConstantInto, &slots[s->leftSlot], &s->val, 0, bound);
            numberSteps(ConstantSlotInto, &s->val, &slots[s->rightSlot], 0, bound);
            numberSteps(StackSlotInto, top - 1, &slots[s->rightSlot], 1, bound);
            numberSteps(StackConstantInto, top - 1, &s->val, 1, bound);
            numberSteps(ConstantStackInto, &s->val, top - 1, 1, bound);
            numberSteps(StackStackInto, top - 2, top - 1, 2, bound);
#undef numberSteps
#undef numbersThen
#undef pushed
#undef bound
        notNumbers:
            // anything else is the handler's, which takes both from the stack in their order
            if (stacked == 2) goto handler;
            if (unset(*left) || unset(*right)) goto refused;
            if (stacked == 0) {
                pushOn(top, *left);
                pushOn(top, *right);
            } else if (left == top - 1) {
                pushOn(top, *right);
            } else {
                pushOn(top, std::move(top[-1]));
                top[-2] = *left;
            }
            goto handler;
        }
    at_opOnSlot:
        if (unset(slots[s->slot])) goto refused;
        values_.setTop(top);
        if (s->draws) effects_.beforeDraw();
        {
            context_.arg = std::span<value>(&slots[s->slot], 1);
            value v = reserved[static_cast<std::size_t>(s->row)].fn(context_);
            if (!settle(v, true)) goto refused;
            if (!s->branches) {
                pushOn(top, std::move(v));
            } else if ((v.tp() == valueType::typeBool ? v.b() : toBool(v)) == s->negated) {
                // an if reads the result: it goes to the other list, which follows the step
                // before it
                s = s->to - 1;
            }
        }
        nextStep();
    at_op:
    handler:
        // each value made here is let go before the next step, to which no destructor follows
        {
            values_.setTop(top);
            if (s->draws) effects_.beforeDraw();
            context_.arg = std::span<value>(top - s->argc, s->argc);
            value v = reserved[static_cast<std::size_t>(s->row)].fn(context_);
            if (!settle(v, true)) goto refused;
            for (std::size_t k = 0; k < s->argc; ++k)
                popOff(top);
            pushOn(top, std::move(v));
        }
        if (s->branches) goto at_jumpUnless;
        if (bindsItsResult(s->what)) goto at_store;
        nextStep();
    at_restartInPlace:
        if (s->name == f->own) [[likely]] {
            // the same body again, its arguments in their slots already
            if (stopsBeforeCall()) goto givenUp;
            if (effects_.anyComputed()) [[unlikely]]
                effects_.endCallsFrom(innermost());
            goTo(s->to);
        }
        goto at_call;
    at_tailCall:
        if (s->restarts && s->name == f->own) [[likely]] {
            // the same body again, with nothing held beyond its slots but the arguments, in a new
            // call whose environment holds none of the names the frame computed; the kept
            // arguments stay
            if (stopsBeforeCall()) goto givenUp;
            if (effects_.anyComputed()) [[unlikely]]
                effects_.endCallsFrom(innermost());
            top = restartFrom(slots, *f->code, top - s->pushed, *s);
            goTo(s->to);
        }
    at_call : {
        value *args = top - s->pushed;
        if (s->keptArgs) [[unlikely]] {
            args = spreadKeptArgs(*s, slots, top);
            top = args + s->argc;
        }
        const value *callee = nullptr;
        const slotCode *next = nullptr;
        if (!s->viaSlot && s->name == f->own) {
            // the function the frame runs, by its own name: its code is at hand
            next = f->code;
            if (s->argc != next->params) goto refused;
            if (stopsBeforeCall()) goto givenUp;
            callee = &f->func;
        } else {
            values_.setTop(top); // for the compiler, which may throw
            callee = s->viaSlot ? &slots[s->slot] : beyond(*f, *s);
            if (!callee || !isFunction(*callee) || arityOf(*callee) != s->argc) goto refused;
            next =
                slotCodeOf(*callee, s->name, {args, s->argc}, toCaptured(*callee).get(), global_);
            if (!next) goto refused;
            if (stopsBeforeCall()) goto givenUp;
        }
        // the frame holds the function, as the slots or the frames may move
        if (s->what == does::tailCall) {
            // the call's environment is a new one
            if (effects_.anyComputed()) [[unlikely]]
                effects_.endCallsFrom(innermost());
            if (callee != &f->func) f->func = *callee;
            f->own = s->name;
            if (next == f->code && args == slots + next->slots) {
                // the same body again, with nothing held beyond its slots
                top = restartIn(slots, next->slots, args, s->argc);
                goTo(steps);
            }
            for (std::uint32_t k = 0; k < s->argc; ++k)
                slots[k] = std::move(args[k]);
            while (top > slots + s->argc)
                popOff(top);
            if (next == f->code) {
                // the same body again, in the room its frame made when it began
                while (top < slots + next->slots)
                    pushOn(top, value());
                goTo(steps);
            }
            f->code = next;
        } else {
            std::size_t depth = depth_ + callDepth(*s);
            if (m_.nestedRuns + depth > maxNestedRuns) goto givenUp;
            depth_ = depth;
            if (s->leavesFrameUnread && callee == &f->func && args == slots + next->slots) {
                // the frame waits as a count, and the call runs in its place: a new call, whose
                // environment holds none of the names the frame computed
                if (effects_.anyComputed()) [[unlikely]]
                    effects_.endCallsFrom(innermost());
                waitInPlace(static_cast<std::uint32_t>(s + 1 - steps));
                top = restartIn(slots, next->slots, args, s->argc);
                goTo(steps);
            }
            auto base = static_cast<std::uint32_t>(args - values_.data());
            auto back = static_cast<std::uint32_t>(s + 1 - steps);
            // the function is counted once; copied first, as callee may be in a frame that the
            // frames move when they grow
            value func = *callee;
            f = &frames_.emplace_back();
            f->code = next;
            f->func = std::move(func);
            f->own = s->name;
            f->back = back;
            f->base = base;
        }
        // room for the frame, which may move the values
        values_.setTop(top);
        values_.makeRoom(next->slots + mostHeldValues);
        slots = values_.data() + f->base;
        top = values_.end();
        while (top < slots + next->slots)
            pushOn(top, value());
        steps = next->steps.data();
        goTo(steps);
    }
    at_store:
        if (s->keep) {
            slots[s->slot] = top[-1];
        } else {
            slots[s->slot] = std::move(top[-1]);
            popOff(top);
        }
        nextStep();
    at_storeElement : {
        values_.setTop(top);
        std::size_t k = 0;
        const listPayload *list = positionOf(slots[s->slot], *s, slots, k);
        if (!list) goto givenUp;
        if (takesNumberInPlace(*list, top[-1])) {
            putNumberInSlot(*list, k, top[-1]);
            popOff(top);
            if (s->keep) pushOn(top, slots[s->slot]);
            nextStep();
        }
        {
            value element = elementOf(top[-1]);
            // an element that nests only through its text takes the general assignment
            if (!nestsAsElement(element)) goto refused;
            value changed = replacedAt(slots[s->slot], k, std::move(element));
            if (changed.tp() != valueType::typeList) goto refused;
            popOff(top);
            if (s->keep) pushOn(top, changed);
            slots[s->slot] = std::move(changed);
        }
        nextStep();
    }
    at_storePath:
        values_.setTop(top);
        why = putAlongPath(*f, slots, *s, top[-1]);
        if (why != stop::done) goto stops;
        popOff(top);
        if (s->keep) pushOn(top, slots[s->slot]);
        nextStep();
    at_thing:
        values_.setTop(top);
        if (!readNamed(*f, slots, top[-1])) goto givenUp;
        nextStep();
    at_makeNamed : {
        values_.setTop(top);
        why = bindNamed(*f, slots, top);
        if (why != stop::done) goto stops;
        popOff(top);
        nextStep();
    }
    at_exportName : {
        values_.setTop(top);
        why = exportNamed(*f, slots, top[-1]);
        if (why != stop::done) goto stops;
        nextStep();
    }
    at_pop:
        popOff(top);
        nextStep();
    at_jumpUnless : {
        bool chosen = false;
        if (top[-1].tp() == valueType::typeBool) {
            chosen = top[-1].b();
        } else {
            values_.setTop(top);
            chosen = toBool(top[-1]);
        }
        popOff(top);
        if (chosen == s->negated) goTo(s->to);
        nextStep();
    }
    at_jump:
        goTo(s->to);
    at_ret : {
        {
            value v = std::move(top[-1]);
            while (top > slots)
                popOff(top);
            std::uint32_t back = f->back;
            if (back == waitsInPlace) [[unlikely]] {
                // a call that ran in its frame's place returns to what its frame does after it
                waitingCall &w = waiting_.back();
                steps = w.code->steps.data();
                s = steps + w.resume - 1;
                depth_ -= callDepth(*s);
                if (--w.count == 0) {
                    f->back = w.back;
                    waiting_.pop_back();
                }
                pushOn(top, std::move(v));
                goto resumed;
            }
            frames_.pop_back();
            if (effects_.anyComputed()) [[unlikely]]
                effects_.endCallsFrom(static_cast<std::uint32_t>(frames_.size()));
            if (frames_.empty()) {
                values_.setTop(top);
                result = std::move(v);
                return stop::done;
            }
            f = &frames_.back();
            slots = values_.data() + f->base;
            steps = f->code->steps.data();
            s = steps + back - 1;
            depth_ -= callDepth(*s);
            pushOn(top, std::move(v));
        }
    resumed:
        nextStep();
    }
    refused:
        why = stop::refuse;
        goto stops;
    givenUp:
        why = stop::giveUp;
    stops:
        values_.setTop(top);
        return why;
#undef nextStep
#undef goTo
#pragma GCC diagnostic pop
    }
};

} // namespace

bool callWhole(machine &m, const value &func, const nameEntry *name, std::span<const value> args,
               const envs &chain, value &result) {
    if (passesOnly || detail::generalPathsOnly || m.depth > m.slotCodeOffPast) return false;
    m.slotCodeOffPast = SIZE_MAX; // any call given up before has been made again
    environ *global = chain[2].get();
    const slotCode *code = slotCodeOf(func, name, args, toCaptured(func).get(), global);
    if (!code || m.nestedRuns >= maxNestedRuns) return false;
    for (const value &arg : args)
        if (arg.tp() == valueType::typeUnknown) return false;
    slotRunner runner(m, global);
    m.slotValues.makeRoom(code->slots + mostHeldValues);
    for (const value &arg : args)
        m.slotValues.push_back(arg);
    while (m.slotValues.size() < code->slots)
        m.slotValues.emplace_back();
    m.slotFrames.push_back({code, func, name, 0, 0});
    stop why = stop::giveUp;
    try {
        why = runner.run(result);
    } catch (const error &) {
    } catch (const std::bad_alloc &) {
    } catch (...) {
        runner.abandon(stop::giveUp);
        throw;
    }
    if (why == stop::done) return true;
    runner.abandon(why);
    m.slotCodeOffPast = m.depth;
    return false;
}

} // namespace quill

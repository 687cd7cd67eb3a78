// Slot code: a function body compiled to steps on slots, for a call that runs whole to its result
// without frames, environments or named items. Its rule: such a call gives the same result as
// the passes would, or hands the call back to them as if it had not begun: what it bound in the
// global environment is undone, and the passes pass over what it wrote when they make it again.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "machine.h"
#include "opTable.h"
#include "type.h"

namespace quill {

// Built with QUILL_PASSES_ONLY, no call runs as slot code: the reduction passes do all the work,
// so that comparing this build with the usual one on any program checks that slot code gives
// what the passes would.
#ifdef QUILL_PASSES_ONLY
inline constexpr bool passesOnly = true;
#else
inline constexpr bool passesOnly = false;
#endif

// The same choice made at start-up: --trace and --profile see every call only where each one
// goes through the passes and has a frame of its own.
namespace detail {
inline bool generalPathsOnly = passesOnly;
} // namespace detail
inline void useGeneralPathsOnly() { detail::generalPathsOnly = true; }

// A body runs as slot code only when all it does before its result can be undone or passed over:
// its statements are return, make of its own names (a plain name, or an element through one index
// term) or of a name it computes, if between literal lists, and expressions of the operations that
// read and change no binding nor anything outside their arguments, print, thing, export, and calls
// of functions of the same kind. Its parameters, the names it makes and its temporaries live in
// slots, and a computed name that is none of them in bindings of its frame; its own name stands
// for the function; any other name is read where its chain has it. Whatever it cannot finish
// exactly (an error, a name that stands for something else, a value whose conversion would capture
// its environment, a depth the passes might refuse, an interrupt) abandons the whole call: the
// passes then make it from its start, and find the same error or do what the slot code cannot.

struct slotStep {
    enum class does : std::uint8_t {
        constant,     // pushes value
        slot,         // pushes a copy of slot
        moveSlot,     // pushes slot itself: its last read before a make binds its name again
        outer,        // pushes the binding of name in the chain beyond the body's own names
        capture,      // pushes a list of function shape, val, that captures the body's bindings
        element,      // pushes element term of the list in slot
        path,         // pushes what the name with index path val reads in the body's bindings
        elementAlong, // the same through the list in slot, each term digits or a slot
        word,         // pushes value, a truth value of a plain name that stands for no function
        op,           // applies the operation of row to the argc values on top
        opOnSlot,     // applies the operation of row, one that keeps its argument, to slot itself
        // an operation with a number fast path whose arguments are read where they stand, left
        // then right: in slots, as constants or on top of the stack
        numberSlotSlot,
        numberSlotConstant,
        numberConstantSlot,
        numberStackSlot,
        numberStackConstant,
        numberConstantStack,
        numberStackStack,
        // the same, whose result is bound to slot rather than pushed, for a make of the body's
        // own name or a tail call's argument for the parameter of its position
        numberSlotSlotInto,
        numberSlotConstantInto,
        numberConstantSlotInto,
        numberStackSlotInto,
        numberStackConstantInto,
        numberConstantStackInto,
        numberStackStackInto,
        call,         // calls the function name stands for with the argc values on top, or that
                      // of slot when viaSlot
        tailCall,     // the same as the body's last act: its slots take the arguments
        store,        // binds slot to the top value, which stays
        storeElement, // puts the top value in as element term of the list in slot
        storePath,    // puts the top value in at the end of the index path of the name val
        thing,        // the binding of the name the top value gives, in its place
        makeNamed,    // binds the name below the top value to it, which takes the name's place
        exportName,   // binds the name the top value gives in the global environment too
        pop,
        jumpUnless, // pops a truth value; goes to target when it is false
        jump,
        ret, // the top value is the body's result
    };
    does what = does::ret;
    bool keep = false; // store, storeElement: the value stays as the statement's value
    bool viaSlot = false;
    bool draws = false; // op: it draws from the generator of random numbers
    // op with a number fast path: where its two arguments are read, the right one on the stack
    // only when the left one is too or is a constant; a constant is val
    enum class from : std::uint8_t { stack, slot, constant } left = from::stack, right = from::stack;
    std::uint32_t leftSlot = 0, rightSlot = 0;
    // op of a comparison that an if reads: it goes to target when false, as jumpUnless would,
    // instead of pushing its truth value
    bool branches = false;
    // branches, jumpUnless: the truth value is read negated, as a not around it gives it
    bool negated = false;
    std::uint8_t argc = 0;
    // call, tailCall: the arguments pushed, those but the kept ones
    std::uint8_t pushed = 0;
    // tailCall: the arguments, by position, that are the parameter of the same position, read
    // as the call is made rather than pushed: a call of the same body leaves them in their slots
    std::uint32_t keptArgs = 0;
    // tailCall: it may start its own body again, as it passes its parameters' count of
    // arguments (at most 32), not through a slot, where the stack holds only the ones it pushed:
    // the name it calls by being the frame's own is then all it takes. Those go to the positions
    // of restartMoves, and restartUnsets when the body makes names of its own beyond its
    // parameters, unset again.
    bool restarts = false;
    bool restartUnsets = false;
    std::uint32_t restartMoves = 0;
    // The runner's code for the step (runLabel), which the code's steps are given when complete
    std::uint8_t label = 0;
    numberOp fast = numberOp::none;
    // number steps: what they do with two numbers, the fast path and whether it branches, in
    // the order of the runner's table of them
    enum class onTwoNumbers : std::uint8_t {
        add,
        sub,
        mul,
        lt,
        gt,
        eq,
        ltBranches,
        gtBranches,
        eqBranches
    } numbers = onTwoNumbers::add;
    std::int16_t row = 0;
    std::uint32_t slot = 0;
    // jumpUnless, jump, branches: the step to go to, target of the code's steps, where a tail
    // call's is the first
    std::uint32_t target = 0;
    const slotStep *to = nullptr;
    // call: the nested runs the passes would count for the ifs around it in its body, beyond the
    // call's own
    std::uint32_t extraDepth = 0;
    // call: what its body does after it reads none of the frame's bindings and holds nothing but
    // its result, so a call of the same body may run in the frame's own place, the frame waiting
    // only as a count of such calls
    bool leavesFrameUnread = false;
    // element, storeElement: the index term, digits or the slot of a name
    bool termIsSlot = false;
    std::int64_t term = 0;
    const nameEntry *name = nullptr;
    value val;
    // outer, word, call: where name was found last, in which run and for which function under
    // which name; nothing binds a name while slot code runs
    mutable const value *found = nullptr;
    mutable const listPayload *foundFor = nullptr;
    mutable const nameEntry *foundUnder = nullptr;
    mutable std::uint64_t foundInRun = 0;
};

// Whether a step is a number step, and one that binds its result to its slot.
[[nodiscard]] constexpr bool isNumberStep(slotStep::does what) {
    return what >= slotStep::does::numberSlotSlot && what <= slotStep::does::numberStackStackInto;
}
[[nodiscard]] constexpr bool bindsItsResult(slotStep::does what) {
    return what >= slotStep::does::numberSlotSlotInto &&
           what <= slotStep::does::numberStackStackInto;
}

// The runner's code for a step: what it does, but for a number step, which has code of its own
// for each of the kinds and what it does with two numbers, after those of the others; and last,
// a tail call that starts its body again with all its arguments in their slots already, which
// then has nothing to move.
inline constexpr std::size_t numberOps =
    static_cast<std::size_t>(slotStep::onTwoNumbers::eqBranches) + 1;
inline constexpr std::size_t numberKinds =
    static_cast<std::size_t>(slotStep::does::numberStackStackInto) -
    static_cast<std::size_t>(slotStep::does::numberSlotSlot) + 1;
inline constexpr std::size_t restartInPlaceLabel =
    static_cast<std::size_t>(slotStep::does::ret) + 1 + numberKinds * numberOps;
inline constexpr std::size_t allLabels = restartInPlaceLabel + 1;
static_assert(allLabels <= 256);
[[nodiscard]] constexpr std::uint8_t runLabel(const slotStep &s) {
    if (s.what == slotStep::does::tailCall && s.restarts && s.restartMoves == 0 && !s.restartUnsets)
        return static_cast<std::uint8_t>(restartInPlaceLabel);
    if (!isNumberStep(s.what)) return static_cast<std::uint8_t>(s.what);
    std::size_t kind =
        static_cast<std::size_t>(s.what) - static_cast<std::size_t>(slotStep::does::numberSlotSlot);
    return static_cast<std::uint8_t>(static_cast<std::size_t>(slotStep::does::ret) + 1 +
                                     kind * numberOps + static_cast<std::size_t>(s.numbers));
}

struct slotCode {
    std::vector<slotStep> steps;
    std::uint32_t params = 0, slots = 0;  // the parameters come first among the slots
    std::vector<const nameEntry *> names; // by slot
    // room for the slots and for the values the steps hold at once
    // the function's parts, whose code is refused for good when an assumption fails
    const functionParts *parts = nullptr;
};

// Calls func, named name, on args as a whole: true with its result in result, or false with
// nothing done, so that the passes make the call. chain is the caller's.
bool callWhole(machine &m, const value &func, const nameEntry *name, std::span<const value> args,
               const envs &chain, value &result);

// Compiles the slot code of a function's body, called under name on args; null when it has
// none, which is then noted. captured and global are where the names beyond its own are read;
// args give a function that a parameter holds its arity.
const slotCode *compileSlotCode(const functionParts &parts, const value &func,
                                const nameEntry *name, std::span<const value> args,
                                const environ *captured, const environ *global);

// The slot code of a function's body, compiled on the first call that asks, called under name
// on args; null when it has none.
[[nodiscard, gnu::always_inline]] inline const slotCode *
slotCodeOf(const value &func, const nameEntry *name, std::span<const value> args,
           const environ *captured, const environ *global) {
    const functionParts &parts = *func.listPart()->extras->func;
    if (parts.slotsRefused) return nullptr;
    if (parts.compiled) return parts.compiled.get();
    return compileSlotCode(parts, func, name, args, captured, global);
}

// The most values a body's statements hold at once beyond its slots: each frame makes room for
// them when it starts, so that a step never moves the values it reads.
constexpr std::size_t mostHeldValues = 256;

} // namespace quill

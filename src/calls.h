// Calls of functions, and the nested runs of run and if: frames pushed, taken over or none.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "compile.h"
#include "ctrl.h"
#include "evaluate.h"
#include "machine.h"
#include "trace.h"

namespace quill {

// An expression at position pos of f has asked for a nested run: it starts as startFromStep
// starts it, and an error starting it is placed at pos.
void startFromStepAt(machine &m, frame &f, std::size_t pos);

// An expression's run or if has asked for a nested run: as when the passes reduce it, its
// result takes its place, and the pass that reduced it goes on below it afterwards.
void startFromStep(machine &m, frame &f);

// Puts item on top of f, in the place of a result to come, with a pass under way that goes
// on below it: where the passes would stand after reducing an operation there. Gives its
// position.
std::size_t passBelowTop(machine &m, frame &f, value item);

// Whether nothing is left for list frame f to do once what stands at i gives its result, which
// is then the frame's: every token is read, and nothing of the frame waits below i, neither an
// item nor a named item nor a name set aside. A run or if there takes the frame over; a call
// there runs in it, a tail call, unless the frame passes its return flag on, as the callee's
// frame would not.
[[gnu::always_inline]] inline bool nothingLeftBelow(const machine &m, const frame &f,
                                                    std::size_t i) {
    return i == f.itemBase && f.pos == f.end && m.names.size() == f.nameBase &&
           m.aside.size() == f.asideBase;
}

// An if between two plain list literals at position pos of f: its condition, converted,
// chooses the list to run, as its handler would choose it. A list that needs no frame gives
// its result here, as it would when run in place after the handler; one that does takes f
// over at once when the if is the last thing f does.
[[gnu::always_inline]] inline bool chooseAtOnce(machine &m, frame &f, const cell &c,
                                                std::size_t pos, bool quiet);

// Runs the list that nested_ asks for in place when it needs no frame; the result then takes
// the place of position i of the top frame.
bool runInPlace(machine &m, std::size_t i);

// The run or if at position i has handed the loop a list to run in its caller's chain: it
// starts above i, and its result and return flag take the place of i when it ends.
void startNested(machine &m, std::size_t i);

// The call of func at position i of the top frame, in its local environment, the one func
// captured, then the caller's global one. The return flag of the body stops at the call.
// True when the body ran in place and its result has taken the place of i.
bool startCall(machine &m, std::size_t i, value func, envRef local, bool tail);

// Counts the nested run of the call at position i of caller; an error there is placed at the
// call site.
void countCallAt(machine &m, const frame &caller, std::size_t i);

// Looks for Ctrl-C at the call at position i of caller, a call in the caller's place; an
// interrupt is placed at the call site.
void checkInterruptAt(machine &m, const frame &caller, std::size_t i);

// f is to run a tail call in place of what it had left to do: its items and names go.
void clearForTailCall(machine &m, frame &f);

// The call at position i is the last thing a function's frame does: all that waits below it
// is a return as the frame's lowest item, and no token follows. The frame would end with the
// call's result, and the return flag stops at a call either way.
bool endsWithTheCall(const machine &m, const frame &f, std::size_t i);

// Points f at the start of a list's tokens; holder keeps them alive.
void enter(frame &f, const tokenList &tokens, const decodedTokens &code, value holder);

// A run or if that is the last token of its list and the lowest item of its frame leaves
// that frame nothing to do but end with the same result and flag, so the frame runs the
// list itself. It still counts as one more nested run.
bool runInFrame(machine &m, std::size_t i);

// f, with nothing left to do, runs the list that nested_ asks for itself.
void takeOver(machine &m, frame &f);

// f, with nothing left to do, runs the tokens of a list itself; holder keeps them alive.
void runListInFrame(frame &f, const tokenList &tokens, value holder);

// A run that waits for its result counts toward the depth limit while it runs. One in its
// caller's place (a tail call, or a last run or if that its frame takes over) leaves nothing
// waiting and does not count, so a loop of them runs as long as its data lasts.
void countNestedRun(machine &m);

// Every endless evaluation is a recursion, nested or in place, so Ctrl-C is noticed here.
void checkInterrupt();

[[gnu::always_inline]] inline bool chooseAtOnce(machine &m, frame &f, const cell &c,
                                                std::size_t pos, bool quiet) {
    const expression &e = *c.expr;
    place here{f.chain, f.list(), f.returned};
    const value *chosen = nullptr;
    const decodedTokens *code = nullptr;
    try {
        const expression::argument &branch = chosenBranch(m, here, e);
        chosen = &branch.leaf->literal;
        if (!branch.decoded) branch.decoded = &decodedOf(*toTokens(*chosen), f.chain);
        code = branch.decoded;
        bool valueLetGo = letGo(f, c, quiet);
        if (valueLetGo && code->whole == decodedTokens::shape::empty) return true;
        if (valueLetGo && code->whole == decodedTokens::shape::statements) {
            (void)statementsInPlace(m, place{f.chain, *code->tokens, f.returned}, *code, false);
            return true;
        }
        if (code->whole != decodedTokens::shape::frame) {
            value result = resultInPlace(m, *code->tokens, *code, f.chain, f.returned);
            if (!letGo(f, c, quiet)) m.items.push_back(std::move(result));
            return true;
        }
    } catch (error &err) {
        placeError(err, tokenLocation(f.list(), e.at));
        throw;
    }
    if (nothingLeftBelow(m, f, m.items.size())) {
        try {
            runListInFrame(f, *code->tokens, *chosen);
        } catch (error &err) {
            placeError(err, tokenLocation(f.list(), pos));
            throw;
        }
        return true;
    }
    (void)runList(*chosen, m.nested);
    startFromStepAt(m, f, pos);
    return true;
}

} // namespace quill

// Calls of functions, and the nested runs of run and if: frames pushed or taken over.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "ctrl.h"
#include "decode.h"
#include "machine.h"
#include "trace.h"

namespace quill {

// The run or if at position i has handed the loop a list to run in its caller's chain: it
// starts above i, and its result and return flag take the place of i when it ends.
void startNested(machine &m, std::size_t i);

// The call of func at position i of the top frame, in its local environment, the one func
// captured, then the caller's global one. The return flag of the body stops at the call.
void startCall(machine &m, std::size_t i, value func, envRef local, bool tail);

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

// A run that waits for its result counts toward the depth limit while it runs. One in its
// caller's place (a tail call, or a last run or if that its frame takes over) leaves nothing
// waiting and does not count, so a loop of them runs as long as its data lasts.
void countNestedRun(machine &m);

// Every endless evaluation is a recursion, nested or in place, so Ctrl-C is noticed here.
void checkInterrupt();

} // namespace quill

// The program runner: the steps of a compiled statement, and the hand-over to the passes when a
// name stands for something else by the time its step runs.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "compile.h"
#include "machine.h"

namespace quill {

// Runs a program of f from the step at: until its end, or until a call starts a frame, when
// f.pc tells where it goes on, or until it hands over to the passes.
void runFrom(machine &m, frame &f, const instruction *at);

// The value of the colon leaf c of a lastRead step, read as the loop reads it: moved out of its
// binding when that is in a slot of a call's own environment, which then keeps an empty value
// until the statement's make binds it again, so the callee that takes it can change it in place.
[[gnu::noinline]] value lastReadOf(const place &at, const cell &c, std::size_t pos);

// The name of the call opened at step s stands for a function of the arity it was compiled
// with, as the passes would find when they look it up there.
bool callable(const frame &f, const instruction &s);

// The plain name of step s stands for a function, of any arity, and so is no word to convert.
bool namesFunction(const frame &f, const instruction &s);

// Applies the operation of step s as a pass would; false when the program has handed over.
bool reduceStep(machine &m, frame &f, const instruction &s);

// Calls the function of step s as a pass would; false when the program has stopped: the
// call started a frame, or the name stands for something else now and the passes take over.
bool callStep(machine &m, frame &f, const instruction &s);

// A tail call of func, the function that f runs, by the call step call with args: the callee
// runs in f's place, and f's environment, which nothing else holds, takes the call's bindings
// (each argument in the slot of the parameter it replaces, when they fit) rather than one made
// and the old one let go. An interrupt is placed at the call.
void callAgainInFrame(machine &m, frame &f, const value &func, const instruction &call,
                      std::span<value> args);

// The program prog of f, one that returnsPlainCall, as its steps would run it when it calls
// the function f runs again in f: its arguments are evaluated straight into their places, and
// the call goes on as callAgainInFrame. False, with nothing done, when the steps must run it.
bool callAgainAtOnce(machine &m, frame &f, const program &prog);

// The program of f hands over to the passes before step done: its open operations and calls
// become named items, where the passes would have them, and the frame goes on after the
// tokens read so far.
[[gnu::noinline]] void fallBack(machine &m, frame &f, const instruction *done);

// The same, when a name stands for something other than what the program was built on: the
// program is built again where the loop reaches its statement next.
[[gnu::noinline]] void handOverChanged(machine &m, frame &f, const instruction *done);

} // namespace quill

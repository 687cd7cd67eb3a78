// The reduction passes: a reserved name whose arguments all lie above it is reduced, a name
// bound to a function is called, and a name that stands for none is set aside.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "machine.h"
#include "opTable.h"

namespace quill {

// A pass that starts at an operation or function still short of arguments stops there at
// once; with no binding made since the last pass, it would find nothing else either.
bool passWouldWait(const machine &m, const frame &f);

void convertAbove(machine &m, const frame &f, std::size_t i);

// Converts item k of f; an error is placed at the token it came from, which the item,
// kept until then, tells.
[[gnu::noinline]] void convertItem(machine &m, const frame &f, std::size_t k);

// Takes the plain name at the top of names_, which names no function now, off the passes.
void setAside(machine &m, const frame &f);

// Once a binding may have made a set-aside name callable, the names that now stand for a
// function go back to the passes; those the pass under way has yet to reach are visited by
// it. The others stay aside, as a pass reaching them would set them aside again.
void wake(machine &m, frame &f);

// Puts result at position i in place of the operation and everything above it.
void replace(machine &m, frame &f, std::size_t i, value result);

// Calls the handler of an operation of the top frame. A list source hands the handler its
// tokens from where the frame stands, and the frame goes on after what the handler read.
value callHandler(machine &m, const opInfo &op, std::span<value> args);

// Runs reduction passes over the named items of the top frame from the top down; stops
// early when an operation starts a nested run, and goes on where it stopped when it is
// called again after that run.
void reduce(machine &m);

// With no named item left in f, nothing can take the items below its top as arguments
// again, so only the top is kept: a long script does not keep every statement's result.
void collapse(machine &m, frame &f);

[[gnu::noinline]] void keepTop(machine &m, frame &f);

} // namespace quill

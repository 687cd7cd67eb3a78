// Error locations, call traces and the warning of what still waits for arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "machine.h"

namespace quill {

// Where the token that the item at position k of f came from was read, when that is known:
// a stream frame notes it for the items that can be shown; a list frame's item shares its
// payload with the cell of its token, when it is a token's own value.
std::optional<location> itemLocation(const machine &m, const frame &f, std::size_t k);

std::optional<location> valueLocation(const frame &f, const value &item);

// The function called from position i of a frame, by its name, and where that was read: its item
// is the name the passes called, which the call's result replaces.
struct callSite {
    std::string name;
    std::optional<location> where;
};

callSite callSiteAt(const machine &m, const frame &caller, std::size_t i);

// The top frame has just started to run a list that a run or if standing at where handed it:
// when the list was built by operations, it is noted as where that list stands.
void noteBuiltListStart(machine &m, const std::optional<location> &where);

// A stream frame's item just pushed was read at offset.
void noteStreamOffset(machine &m, textOffset offset);

// Where the top frame stood when an error left it: the operation its pass was reducing, or
// the token it read last; for a list that kept no locations, where its run was started.
std::optional<location> whereTopStood(const machine &m);

// Gives an error leaving the runs from floor up its location, when it has none, and the
// calls of those runs, innermost first: the functions, and the loads of files.
void trace(const machine &m, error &e, std::size_t floor);

// At the end of f's input, the operation or function on top of its named items is still
// short of arguments, and so is everything waiting below it.
[[gnu::noinline]] void warnWaiting(machine &m, const frame &f);

} // namespace quill

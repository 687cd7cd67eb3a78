// Warnings of how the loop read a program: a word left on the stack that nothing called, and an
// argument taken from a later line than the name that took it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "machine.h"

namespace quill {

// The item at position pos of the top frame begins a line, read at where, while a name of the
// frame waits.
void noteLineStart(machine &m, std::size_t pos, std::optional<location> where);

// A list frame reads the token at pos, which begins a line, with a name waiting.
[[gnu::noinline]] void noteListLineStart(machine &m, const frame &f, std::size_t pos);

// The operation or function taker of f takes the arity items above it, and line starts are
// noted: one of them among its arguments is warned of at its name. Those above it then go with
// the arguments.
[[gnu::noinline]] void warnArgumentFromLaterLine(machine &m, const frame &f, const namedItem &taker,
                                                 std::size_t arity);

// f ends with named items still on the stack or set aside: what still waits for arguments, and
// each plain name that no function was bound to and nothing called, with the names it may have
// meant. The frame's result is no leftover: it is a value given on, or, at the script's own top
// level, converted there, where a plain name fails with its own error.
[[gnu::noinline]] void warnNamesLeft(machine &m, const frame &f);

// The hint for a leftover word read at where when a quoted word stands just before it on its
// line, as in make "title "Good morning: empty when none does.
[[nodiscard]] std::string quotedWordHint(const std::optional<location> &where,
                                         std::string_view name);

} // namespace quill

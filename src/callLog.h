// --trace and --profile: the calls of user functions, written to standard error as they happen,
// and a table of their cost at exit.
#pragma once

#include <cstddef>
#include <span>

#include "machine.h"

namespace quill {

namespace detail {
inline bool loggingCalls = false;
} // namespace detail

// Whether --trace or --profile was given. Read only where a call starts through the passes;
// with either option the loop takes the general paths alone, so that every call does.
[[nodiscard]] inline bool loggingCalls() { return detail::loggingCalls; }

// Turns the options on, before the program is read; the profile is written at exit, also after
// a panic, and when a signal ends the run.
void logCalls(bool trace, bool profile);

// The function at position i of caller is called with args; tail: in the caller's place.
void logCall(machine &m, const frame &caller, std::size_t i, std::span<const value> args,
             bool tail);

// The frame of the innermost logged call has ended with result.
void logReturn(const value &result);

} // namespace quill

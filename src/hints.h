// Hints: the lines after an error's location that name the mistake. They are worked out only
// when an error is raised, from what its raiser and the chain it was raised in know, so a run
// without errors pays nothing for them.
#pragma once

#include <span>
#include <string_view>

#include "error.h"
#include "type.h"

namespace quill {

// The operation named op failed with a type error on its arguments: the hint names the argument
// at fault and its value, or all of them when no one is at fault alone. Only the innermost
// operation of an error that has not left its run gives one.
void hintOperands(error &e, std::string_view op, std::span<const value> args);

// Calls f, an operation's handler, with a hint for a type error it raises.
template <typename handlerCall>
[[gnu::always_inline]] inline value withOperandHint(std::string_view op, std::span<value> args,
                                                    handlerCall f) {
    try {
        return f();
    } catch (error &e) {
        hintOperands(e, op, args);
        throw;
    }
}

// The hints that need the chain the error was raised in: for a word that is no value, a name
// not found and a comment line. Worked out once, by the innermost place that knows the chain.
void hintInChain(error &e, const envs &chain);

} // namespace quill

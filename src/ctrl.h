// Calls of user-defined functions, run and if.
#pragma once

#include <span>

#include "type.h"

namespace quill {

// The local environment of a call of func, written under name, with its converted arguments.
// The body runs in it, then in the environment func captured, then in the caller's global one.
// It is made afresh, or is emptied when that was made for a call of func and is empty now.
envRef bindCall(const value &func, const nameEntry *name, std::span<value> args,
                environ *emptied = nullptr);

// Asks for the run of a list's tokens without its outer brackets, in the caller's chain.
value runList(const value &list, nestedRun &nested);

value opRun(const opContext &ctx);
value opIf(const opContext &ctx);

} // namespace quill

// Calls of user-defined functions, run and if.
#pragma once

#include <span>

#include "type.h"

namespace quill {

// Asks for the nested run of a call of func, written under name, with its converted arguments:
// the body in a new local environment, then the captured one, then the caller's global one. The
// return flag of the body stops at the call.
void callFunction(const value &func, const nameEntry *name, std::span<value> args,
                  const envs &chain, nestedRun &nested);

// Raises an error when the running thread's stack has too little room left for one more level
// of what still recurses in C++ (load, assignment through an index path).
void checkStackRoom();

value opRun(const opContext &ctx);
value opIf(const opContext &ctx);

} // namespace quill

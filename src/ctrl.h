// Calls of user-defined functions, run and if.
#pragma once

#include <span>
#include <string_view>

#include "type.h"

namespace quill {

// Calls func, written under name, with its converted arguments; the return flag of the body
// stops at the call.
[[nodiscard]] value callFunction(const value &func, std::string_view name, std::span<value> args,
                                 const envs &chain);

// Raises an error when the running thread's stack has too little room left for one more nested
// run of the loop; the loop calls it each time it is entered.
void checkStackRoom();

value opRun(const opContext &ctx);
value opIf(const opContext &ctx);

} // namespace quill

// Calls of user-defined functions, run and if.
#include "ctrl.h"

#include <algorithm>

#include "env.h"
#include "error.h"

namespace quill {

value runList(const value &list, nestedRun &nested) {
    if (!isList(list)) raise(msg::run, {msg::listExpected});
    nested.tokens = toTokens(list).get();
    nested.holder = list;
    return value();
}

envRef bindCall(const value &func, const nameEntry *name, std::span<value> args, environ *emptied) {
    envRef local = emptied ? envRef(emptied) : newEnvironment(toCallSlots(func));
    auto params = toParamNames(func);
    // whether the parameters are distinct is worked out once per function; only the name it is
    // called under can differ from call to call
    if (hasDistinctParams(func) && std::find(params.begin(), params.end(), name) == params.end()) {
        local->setCall(name, func, params, args);
        return local;
    }
    // the function's own name first, so a parameter of the same name replaces it
    local->setFirst(name, func);
    for (std::size_t k = 0; k < args.size(); ++k)
        local->set(params[k], std::move(args[k]));
    return local;
}

value opRun(const opContext &ctx) { return runList(ctx.arg[0], ctx.nested); }

value opIf(const opContext &ctx) {
    return runList(toBool(ctx.arg[0]) ? ctx.arg[1] : ctx.arg[2], ctx.nested);
}

} // namespace quill

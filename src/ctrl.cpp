// Calls of user-defined functions, run and if.
#include "ctrl.h"

#include <algorithm>
#include <cstdint>
#include <pthread.h>

#include "error.h"

namespace quill {

namespace {

// Room kept below the deepest recursion: enough for the steps between two checks and for
// unwinding the error.
constexpr std::size_t stackReserve = std::size_t{1} << 20;

// The lowest address the running thread's stack may reach before a nested level is refused.
std::uintptr_t stackFloor() {
    thread_local const std::uintptr_t floor = [] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::uintptr_t{0};
        void *low = nullptr;
        std::size_t size = 0;
        int failed = pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
        return failed ? std::uintptr_t{0} : reinterpret_cast<std::uintptr_t>(low) + stackReserve;
    }();
    return floor;
}

} // namespace

value runList(const value &list, nestedRun &nested) {
    if (!isList(list)) raise(msg::run, {msg::listExpected});
    nested.tokens = toTokens(list).get();
    nested.holder = list;
    return value();
}

void checkStackRoom() {
    // the frame address is on the real stack even where a sanitizer moves locals elsewhere
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here < stackFloor()) raise(msg::stack, {msg::nestingTooDeep});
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

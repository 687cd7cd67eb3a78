// Calls of user-defined functions, run and if.
#include "ctrl.h"

#include <cstdint>
#include <pthread.h>

#include "error.h"
#include "interp.h"
#include "scan.h"

namespace quill {

namespace {

// Room kept below the deepest nested run: enough for the steps between two checks and for
// unwinding the error.
constexpr std::size_t stackReserve = std::size_t{1} << 20;

// The lowest address the running thread's stack may reach before a nested run is refused.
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

// Evaluates the tokens of a list without its outer brackets, in the given chain.
runResult runTokens(const texts &tokens, envs &chain) {
    std::size_t last = tokens->empty() ? 0 : tokens->size() - 1;
    scanProvider source = scanProvider::overList(tokens, 1, last);
    return interpret(source, chain);
}

runResult runList(const value &list, envs &chain) {
    if (!isList(list)) raise(msg::run, {msg::listExpected});
    return runTokens(list.split, chain);
}

} // namespace

void checkStackRoom() {
    // the frame address is on the real stack even where a sanitizer moves locals elsewhere
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here < stackFloor()) raise(msg::stack, {msg::nestingTooDeep});
}

value callFunction(const value &func, std::string_view name, std::span<value> args,
                   const envs &chain) {
    auto local = std::make_shared<environ>();
    // the function's own name first, so a parameter of the same name replaces it
    local->bindings.insert_or_assign(std::string(name), func);
    for (std::size_t k = 0; k < args.size(); ++k)
        local->bindings.insert_or_assign((*func.param)[k], args[k]);
    envs callChain{local, func.env, chain[2]};
    // a return in the body ends only this call
    return runTokens(func.body, callChain).val;
}

value opRun(const opContext &ctx) {
    runResult inner = runList(ctx.arg[0], ctx.chain);
    ctx.returned = inner.returned;
    return std::move(inner.val);
}

value opIf(const opContext &ctx) {
    const value &branch = toBool(ctx.arg[0]) ? ctx.arg[1] : ctx.arg[2];
    runResult inner = runList(branch, ctx.chain);
    ctx.returned = inner.returned;
    return std::move(inner.val);
}

} // namespace quill

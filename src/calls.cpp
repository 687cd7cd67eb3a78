// Calls of functions, and the nested runs of run and if: frames pushed, taken over or none.
#include "calls.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "bind.h"
#include "ctrl.h"
#include "error.h"
#include "hints.h"
#include "interp.h"
#include "interrupt.h"
#include "opTable.h"
#include "passes.h"
#include "runner.h"

namespace quill {

namespace {

// Out of line, so that the check on every nested run stays small.
[[noreturn, gnu::cold, gnu::noinline]] void stopOnInterrupt() {
    raise(msg::interrupt, {msg::evaluationStopped});
}

} // namespace

void startFromStepAt(machine &m, frame &f, std::size_t pos) {
    // a list built by operations shows the run that started it
    std::optional<location> builtFrom;
    if (m.nested.tokens->offsets.empty()) builtFrom = tokenLocation(f.list(), pos);
    try {
        startFromStep(m, f);
    } catch (error &e) {
        placeError(e, tokenLocation(f.list(), pos));
        throw;
    }
    if (builtFrom) noteBuiltListStart(m, builtFrom);
}

void startFromStep(machine &m, frame &f) {
    if (nothingLeftBelow(m, f, m.items.size()) &&
        decodedOf(*m.nested.tokens, f.chain).whole == decodedTokens::shape::frame)
        return takeOver(m, f);
    std::size_t i = passBelowTop(m, f, value());
    if (runInPlace(m, i) || runInFrame(m, i)) return;
    startNested(m, i);
}

std::size_t passBelowTop(machine &m, frame &f, value item) {
    std::size_t i = m.items.size();
    m.items.push_back(std::move(item));
    m.passFrom(f, i);
    return i;
}

bool runInPlace(machine &m, std::size_t i) {
    frame &f = m.top();
    const tokenList &tokens = *m.nested.tokens;
    const decodedTokens &code = decodedOf(tokens, f.chain);
    if (code.whole == decodedTokens::shape::frame) return false;
    bool returned = false;
    value result = resultInPlace(m, tokens, code, f.chain, returned);
    m.nested.tokens = nullptr;
    m.nested.holder = value();
    f.returned = returned; // as the end of a frame of its own would pass it on
    replace(m, f, i, std::move(result));
    return true;
}

void startNested(machine &m, std::size_t i) {
    countNestedRun(m);
    m.cutTo(i);
    frame &caller = m.top();
    frame &child = m.pushFrame();
    child.chain = caller.chain;
    child.passesFlag = true;
    const tokenList &tokens = *m.nested.tokens;
    m.nested.tokens = nullptr;
    enter(child, tokens, decodedOf(tokens, child.chain), std::move(m.nested.holder));
}

bool startCall(machine &m, std::size_t i, value func, envRef local, bool tail) {
    frame &caller = m.top();
    envs chain{std::move(local), toCaptured(func), caller.chain[2]};
    const tokenList &body = *toBody(func);
    const decodedTokens &code = decodedOf(body, chain);
    if (code.whole != decodedTokens::shape::frame) {
        bool returned = false;
        value result;
        try {
            result = resultInPlace(m, body, code, chain, returned);
        } catch (error &e) {
            // a call without a frame of its own is traced here
            callSite site = callSiteAt(m, caller, i);
            placeError(e, site.where);
            hintInChain(e, chain);
            addCall(e, site.name, site.where);
            throw;
        }
        replace(m, caller, i, std::move(result));
        return true;
    }
    if (tail) {
        // the callee runs in the caller's frame, whose result it then gives
        checkInterruptAt(m, caller, i);
        clearForTailCall(m, caller);
        caller.chain = std::move(chain);
        enter(caller, body, code, std::move(func));
        return false;
    }
    countCallAt(m, caller, i);
    m.cutTo(i);
    frame &child = m.pushFrame();
    child.chain = std::move(chain);
    enter(child, body, code, std::move(func));
    return false;
}

void countCallAt(machine &m, const frame &caller, std::size_t i) {
    try {
        countNestedRun(m);
    } catch (error &e) {
        placeError(e, callSiteAt(m, caller, i).where);
        throw;
    }
}

void checkInterruptAt(machine &m, const frame &caller, std::size_t i) {
    try {
        checkInterrupt();
    } catch (error &e) {
        placeError(e, callSiteAt(m, caller, i).where);
        throw;
    }
}

void clearForTailCall(machine &m, frame &f) {
    m.dropItemsTo(f.itemBase);
    m.dropLineStarts(f.itemBase);
    if (m.names.size() > f.nameBase) m.names.resize(f.nameBase);
    f.tailCalled = true;
    f.returned = f.inPass = f.morePasses = f.namedResult = false;
    f.epochSeen = wakeEpoch();
}

bool endsWithTheCall(const machine &m, const frame &f, std::size_t i) {
    if (f.streamed || f.passesFlag || f.pos != f.end || i != f.itemBase + 1) return false;
    // a pass still holds the call's own name at i, which a call made at once never noted
    std::size_t names = m.names.size();
    if (names > f.nameBase && m.names[names - 1].pos == i) --names;
    if (names != f.nameBase + 1 || m.aside.size() != f.asideBase) return false;
    const namedItem &below = m.names[names - 1];
    return below.pos == f.itemBase && below.isOperation() && !reserved[below.row()].fn;
}

void enter(frame &f, const tokenList &tokens, const decodedTokens &code, value holder) {
    f.pos = 1;
    f.pc = nullptr;
    f.code = &code;
    f.end = tokens.tokens.empty() ? 0 : static_cast<std::uint32_t>(tokens.tokens.size() - 1);
    f.holder = ref<const listPayload>(holder.listPart());
}

bool runInFrame(machine &m, std::size_t i) {
    frame &f = m.top();
    if (f.streamed || f.pos != f.end || i != f.itemBase) return false;
    m.cutTo(i);
    if (m.names.size() != f.nameBase || m.aside.size() != f.asideBase) return false;
    // a list built by operations shows the run that started it
    std::optional<location> builtFrom;
    if (m.nested.tokens->offsets.empty()) builtFrom = itemLocation(m, f, i);
    m.items.pop_back();
    takeOver(m, f);
    if (builtFrom) noteBuiltListStart(m, builtFrom);
    return true;
}

void takeOver(machine &m, frame &f) {
    const tokenList &tokens = *m.nested.tokens;
    m.nested.tokens = nullptr;
    runListInFrame(f, tokens, std::move(m.nested.holder));
}

void runListInFrame(frame &f, const tokenList &tokens, value holder) {
    checkInterrupt();
    f.returned = f.inPass = f.morePasses = f.namedResult = false;
    enter(f, tokens, decodedOf(tokens, f.chain), std::move(holder));
}

void countNestedRun(machine &m) {
    if (m.nestedRuns >= maxNestedRuns) raise(msg::stack, {msg::nestingTooDeep});
    checkInterrupt();
    ++m.nestedRuns;
}

void checkInterrupt() {
    if (interruptRequested()) [[unlikely]]
        stopOnInterrupt();
}

} // namespace quill

// Calls of functions, and the nested runs of run and if: frames pushed or taken over.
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

namespace quill {

namespace {

// Out of line, so that the check on every nested run stays small.
[[noreturn, gnu::cold, gnu::noinline]] void stopOnInterrupt() {
    raise(msg::interrupt, {msg::evaluationStopped});
}

} // namespace

// The count comes first because it may raise, and then no item has been cut and no frame pushed.
void startNested(machine &m, std::size_t i) {
    countNestedRun(m);
    m.cutTo(i);
    frame &caller = m.top();
    frame &child = m.pushFrame();
    child.chain = caller.chain;
    // This flag marks a frame whose return must travel on to the caller; endsWithTheCall refuses
    // such a frame.
    child.passesFlag = true;
    const tokenList &tokens = *m.nested.tokens;
    // Clearing the pointer takes the request; the reference above stays usable because the holder
    // goes into the child frame.
    m.nested.tokens = nullptr;
    enter(child, tokens, decodedOf(tokens), std::move(m.nested.holder));
}

void startCall(machine &m, std::size_t i, value func, envRef local, bool tail) {
    frame &caller = m.top();
    // Built before anything is overwritten: in a tail call the global environment is read from the
    // very chain that this one replaces.
    envs chain{std::move(local), toCaptured(func), caller.chain[2]};
    const tokenList &body = *toBody(func);
    const decodedTokens &code = decodedOf(body);
    if (tail) {
        // the callee runs in the caller's frame, whose result it then gives
        checkInterruptAt(m, caller, i);
        clearForTailCall(m, caller);
        caller.chain = std::move(chain);
        enter(caller, body, code, std::move(func));
        return;
    }
    // Counted before the cut, so a call refused for depth leaves the caller's items as they were
    // and pushes no frame.
    countCallAt(m, caller, i);
    m.cutTo(i);
    frame &child = m.pushFrame();
    child.chain = std::move(chain);
    enter(child, body, code, std::move(func));
}

void countCallAt(machine &m, const frame &caller, std::size_t i) {
    try {
        countNestedRun(m);
    } catch (error &e) {
        // Both the depth error and an interrupt pass here; the place is added to the caught error
        // itself, which the bare throw sends on.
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
    // Names below nameBase belong to outer frames, so the list is only ever shortened.
    if (m.names.size() > f.nameBase) m.names.resize(f.nameBase);
    f.tailCalled = true;
    f.returned = f.inPass = f.morePasses = f.namedResult = false;
    f.epochSeen = wakeEpoch();
}

bool endsWithTheCall(const machine &m, const frame &f, std::size_t i) {
    if (f.streamed || f.passesFlag || f.pos != f.end || i != f.itemBase + 1) return false;
    // the pass still holds the call's own name at i
    std::size_t names = m.names.size();
    // With itemBase 4, nameBase 2 and i 5, four names whose last is at 5 count as three, leaving
    // one name, which must be an operation at item 4 without a function in the table.
    if (names > f.nameBase && m.names[names - 1].pos == i) --names;
    if (names != f.nameBase + 1 || m.aside.size() != f.asideBase) return false;
    const namedItem &below = m.names[names - 1];
    return below.pos == f.itemBase && below.isOperation() && !reserved[below.row()].fn;
}

void enter(frame &f, const tokenList &tokens, const decodedTokens &code, value holder) {
    f.pos = 1;
    f.code = &code;
    // The first and last tokens are not run: five tokens give pos 1 and end 4, so 1 to 3 run. The
    // test for empty keeps the subtraction from wrapping.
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
    // Read now, since the item is popped and the token pointer cleared below.
    if (m.nested.tokens->offsets.empty()) builtFrom = itemLocation(m, f, i);
    m.items.pop_back();
    takeOver(m, f);
    if (builtFrom) noteBuiltListStart(m, builtFrom);
    return true;
}

void takeOver(machine &m, frame &f) {
    const tokenList &tokens = *m.nested.tokens;
    // The chain is left alone, so the list runs in the frame's own environments.
    m.nested.tokens = nullptr;
    checkInterrupt();
    f.returned = f.inPass = f.morePasses = f.namedResult = false;
    enter(f, tokens, decodedOf(tokens), std::move(m.nested.holder));
}

void countNestedRun(machine &m) {
    // Both checks precede the increment, so a raise leaves the count unchanged.
    if (m.nestedRuns >= maxNestedRuns) raise(msg::stack, {msg::nestingTooDeep});
    checkInterrupt();
    ++m.nestedRuns;
}

void checkInterrupt() {
    if (interruptRequested()) [[unlikely]]
        stopOnInterrupt();
}

} // namespace quill

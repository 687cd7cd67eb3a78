// The executor loop: it steps through the frames, pushes items, and ends frames with results.
#include "loop.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include "bind.h"
#include "callLog.h"
#include "ctrl.h"
#include "error.h"
#include "interp.h"
#include "opTable.h"
#include "output.h"
#include "stackRoom.h"

namespace quill {

runResult runUntil(machine &m, std::size_t floor) {
    for (;;) {
#ifdef QUILL_STEP_BUDGET
        // a fuzzed program that runs long ends early instead of timing out
        if (++m.steps > QUILL_STEP_BUDGET) raise(msg::stack, {msg::stepBudgetSpent});
#endif
        frame &f = m.top();
        if (f.inPass) {
            reduce(m);
            continue;
        }
        if (!f.returned && step(m, f)) {
            // a nested run started, or a pass is under way
            if (&m.top() != &f || f.inPass) continue;
            if (m.names.size() == f.nameBase && m.aside.size() == f.asideBase) {
                // what a pass over no named items does
                f.epochSeen = wakeEpoch();
                collapse(m, f);
                continue;
            }
            if (passWouldWait(m, f)) continue;
            f.morePasses = true;
            reduce(m);
            continue;
        }
        // the frame has ended: its top item, converted, is its result
        if (namesWait(m, f)) [[unlikely]]
            warnNamesLeft(m, f);
        value result = m.items.size() > f.itemBase ? std::move(m.items.back()) : emptyListValue();
        if (result.tp() == valueType::typeUnknown) result = frameResult(f, std::move(result));
        // --trace and --profile hear of each function's frame that ends
        if (loggingCalls()) [[unlikely]]
            if (!f.passesFlag && !f.streamed) logReturn(result);
        bool returned = f.returned, passesFlag = f.passesFlag;
        m.dropItemsTo(f.itemBase);
        m.names.resize(f.nameBase);
        m.dropAside(f.asideBase);
        for (envRef &env : f.chain)
            env.reset();
        f.holder.reset();
        --m.nestedRuns;
        --m.depth;
        m.topFrame = m.depth > 0 ? &m.frameAt(m.depth - 1) : nullptr;
        if (m.depth == floor) return {std::move(result), returned};
        frame &parent = m.top();
        m.items.back() = std::move(result);
        if (passesFlag) parent.returned = returned;
    }
}

void dropEarlierResults(machine &m, const frame &f) {
    if (m.items.size() > f.itemBase && m.names.size() == f.nameBase &&
        m.aside.size() == f.asideBase)
        m.dropItemsTo(f.itemBase);
}

void answerStatements(machine &m, const frame &f, std::string_view next) {
    if (m.unfinished()) return;
    std::size_t &shown = m.answers.shownUpTo;
    shown = std::clamp<std::size_t>(shown, f.itemBase, m.items.size());
    if (m.answers.wanted) {
        // a name set aside is no value, and a later binding may still call it with the values
        // above it as arguments: it is not shown, and they stay, shown once
        auto aside = m.aside.begin() + static_cast<std::ptrdiff_t>(f.asideBase);
        for (std::size_t k = shown; k < m.items.size(); ++k) {
            while (aside != m.aside.end() && aside->pos < k)
                ++aside;
            if (aside != m.aside.end() && aside->pos == k) continue;
            if (m.items[k].tp() == valueType::typeUnknown) convertItem(m, f, k);
            m.answers.show(m.items[k]);
        }
    }
    shown = m.items.size();
    if (m.aside.size() == f.asideBase) {
        m.dropItemsTo(f.itemBase);
        shown = f.itemBase;
    }
    if (next == "\n") return;
    int row = reservedRow(next);
    m.answers.wanted = row < 0 || !reserved[static_cast<std::size_t>(row)].is.givesTypedValue;
}

[[gnu::noinline]] void noteStreamLineStart(machine &m, const frame &f) {
    m.lineStartDue = false;
    std::optional<location> where = f.stream->where();
    if (where) where->offset = f.stream->streamOffset();
    noteLineStart(m, m.items.size() - 1, std::move(where));
}

void pushNamed(machine &m, const cell &c) {
    m.names.push_back({static_cast<std::uint32_t>(m.items.size()), c.row, c.name});
    m.items.push_back(c.item);
}

void push(machine &m, frame &f, const cell &c, std::string_view token) {
    switch (c.kind) {
    case cellKind::skip:
        return;
    case cellKind::named:
        return pushNamed(m, c);
    case cellKind::colonName:
        if (const value *found = findBinding(c.name, f.chain)) {
            m.items.push_back(*found);
            return;
        }
        m.items.push_back(colonLookup(f.chain, c, token)); // gives the lookup's error
        return;
    case cellKind::colon:
        if (c.indexed)
            if (const value *found = elementInPlace(c.item, c.single, f.chain)) {
                m.items.push_back(*found);
                return;
            }
        m.items.push_back(colonLookup(f.chain, c, token));
        return;
    case cellKind::literal:
        m.items.push_back(literalAt(m, f, c, token));
        return;
    case cellKind::item:
        m.items.push_back(c.item);
        return;
    }
}

value colonLookup(const envs &chain, const cell &c, std::string_view token) {
    std::size_t colons = token.find_first_not_of(':');
    if (colons == std::string_view::npos) colons = token.size();
    value current = c.kind == cellKind::colon ? c.item : firstLookupOf(token);
    for (std::size_t k = 0; k < colons; ++k) {
        lookup found = getValue(current, chain);
        if (!found.error.empty()) throw error{std::move(found.error)};
        current = toValue(std::move(found.val), chain[0]);
    }
    return current;
}

[[gnu::noinline]] value streamLiteral(machine &m, const frame &f, std::string_view token) {
    m.assemblingLiteral = true;
    literalText text = assembleList(token, f.stream->where(), *f.stream);
    m.assemblingLiteral = false;
    return literalValue(std::move(text));
}

value literalAt(machine &m, frame &f, const cell &c, std::string_view token) {
    if (f.streamed) return streamLiteral(m, f, token);
    std::size_t start = f.pos - 1;
    assembleAt(f.list(), c, start, f.end);
    f.pos = start + c.extent;
    return c.literal;
}

[[gnu::noinline]] value frameResult(const frame &f, value result) {
    try {
        return toValue(result, f.chain[0]);
    } catch (error &e) {
        placeError(e, valueLocation(f, result));
        throw;
    }
}

runResult machine::interpret(scanProvider &source, envs &chain) {
    checkStackRoom(); // load nests on the C++ stack
    std::size_t floor = depth;
    countNestedRun(*this);
    frame &f = pushFrame();
    f.stream = &source;
    f.streamed = true;
    f.chain = chain;
    lineStartDue = false; // a line end that ended the stream of a load starts no line here
    try {
        return runUntil(*this, floor);
    } catch (error &e) {
        // a call given up by slot code that was being made again ends here too
        stopPassingOver();
        trace(*this, e, floor);
        throw;
    }
}

namespace {

// A machine's first run, over the program's text, with the generator seeded.
runResult interpretProgram(machine &state, scanProvider &source, envs &chain) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    state.random.seed(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    return state.interpret(source, chain);
}

} // namespace

runResult interpret(scanProvider &source, envs &chain) {
    machine state;
    source.askUnfinished([&state] { return state.unfinished(); });
    return interpretProgram(state, source, chain);
}

runResult interpretAnswering(scanProvider &source, envs &chain, void (*show)(const value &)) {
    machine state;
    state.answers = {&source, show};
    // the line is used up, its line end too when readlist took it: its statements are answered
    // before the next line is asked for
    source.askUnfinished([&state] {
        answerStatements(state, state.frameAt(0), "\n");
        return state.unfinished();
    });
    return interpretProgram(state, source, chain);
}

} // namespace quill

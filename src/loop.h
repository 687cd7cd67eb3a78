// The executor loop: it steps through the frames, pushes items, and ends frames with results.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "calls.h"
#include "evalWarnings.h"
#include "machine.h"
#include "passes.h"
#include "trace.h"

namespace quill {

runResult runUntil(machine &m, std::size_t floor);

// Reads the next token of f and pushes its item; false at the end of the source.
[[gnu::always_inline]] inline bool step(machine &m, frame &f);

// The step of a list frame; quiet: no named item of f waits.
[[gnu::always_inline]] inline bool stepInList(machine &m, frame &f, bool quiet);

// With no named item in f, nothing can take its items as arguments, and the next token
// gives a new top item, the frame's result should it end then: the items there are results
// nothing will read again. Letting them go at once lets the values they hold be changed in
// place by the next statement, and lets a last run or if take the frame over.
void dropEarlierResults(machine &m, const frame &f);

// The top level of a session, before each of its tokens and before it reads its next line
// (next is then a line end): where no operation or function waits for arguments, the statements
// before next are finished, and the values they left are shown unless the statement was a
// print or a make; next, unless a line end, starts the next statement.
[[gnu::noinline]] void answerStatements(machine &m, const frame &f, std::string_view next);

// Whether a named item of f waits, which may take what the frame reads next as an argument.
inline bool namesWait(const machine &m, const frame &f) {
    return m.names.size() != f.nameBase || m.aside.size() != f.asideBase;
}

// The item a stream frame has just pushed begins a line, with a name waiting.
[[gnu::noinline]] void noteStreamLineStart(machine &m, const frame &f);

// A name is pushed raw and noted for the passes.
void pushNamed(machine &m, const cell &c);

// The lookups of a colon token, one per colon; a plain name comes here only to fail.
value colonLookup(const envs &chain, const cell &c, std::string_view token);

void push(machine &m, frame &f, const cell &c, std::string_view token);

// A session shows its continuation prompt while the literal is open. Out of line, to keep
// the common path of pushing an item small.
[[gnu::noinline]] value streamLiteral(machine &m, const frame &f, std::string_view token);

// A literal from a list source is assembled once and kept in its cell; one from a stream
// is assembled as it comes.
value literalAt(machine &m, frame &f, const cell &c, std::string_view token);

// The top item of a frame that has ended, converted; an error is placed at its token.
[[gnu::noinline]] value frameResult(const frame &f, value result);

[[gnu::always_inline]] inline bool step(machine &m, frame &f) {
    // only a script's top level and load read a stream; every call, run and if is a list
    if (f.streamed) [[unlikely]] {
        scanProvider &source = *f.stream;
        if (!source.Scan()) return false;
        std::string_view token = source.Text();
        if (&source == m.answers.source) [[unlikely]]
            answerStatements(m, f, token);
        if (token.empty()) return true;
        if (token == "\n") {
            // a session asks for the rest of a statement on the next line: no warning there
            m.lineStartDue = m.lineStartDue || (namesWait(m, f) && !source.readsLines());
            return true;
        }
        dropEarlierResults(m, f);
        const cell &c = m.streamCell(token);
        push(m, f, c, token);
        if (c.shown) noteStreamOffset(m, source.streamOffset());
        if (m.lineStartDue) [[unlikely]]
            noteStreamLineStart(m, f);
        return true;
    }
    // no named item of f waits: what the checks of every step would find (quiet)
    bool quiet = m.names.size() == f.nameBase && m.aside.size() == f.asideBase;
    for (;; quiet = true) {
        if (!stepInList(m, f, quiet)) return false;
        // what the loop does next when the step left f on top with no named item: it goes
        // on here, without the loop's round
        if (&m.top() != &f || f.inPass || m.names.size() != f.nameBase ||
            m.aside.size() != f.asideBase || f.returned)
            return true;
        f.epochSeen = wakeEpoch();
        // with no named item, nothing takes the items below the top as arguments again
        if (m.items.size() > f.itemBase + 1) keepTop(m, f);
#ifdef QUILL_STEP_BUDGET
        if (++m.steps > QUILL_STEP_BUDGET) raise(msg::stack, {msg::stepBudgetSpent});
#endif
    }
}

[[gnu::always_inline]] inline bool stepInList(machine &m, frame &f, bool quiet) {
    std::size_t pos = f.pos;
    if (pos >= f.end) return false;
    const cell &c = f.code->cells[pos];
    // with no named item, the results before this token are read by nothing again
    if (quiet) {
        if (c.kind != cellKind::skip) m.dropItemsTo(f.itemBase);
    } else if (c.beginsLine) [[unlikely]] {
        noteListLineStart(m, f, pos);
    }
    f.pos = pos + 1;
    // the commonest token pushed here is a name: it goes without push's call
    if (c.kind == cellKind::named)
        pushNamed(m, c);
    else
        push(m, f, c, f.list().tokens[pos]);
    return true;
}

} // namespace quill

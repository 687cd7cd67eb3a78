// Warnings of how the loop read a program: a word left on the stack that nothing called, and an
// argument taken from a later line than the name that took it.
#include "evalWarnings.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "bind.h"
#include "error.h"
#include "opTable.h"
#include "suggest.h"
#include "trace.h"

namespace quill {

namespace {

std::string_view ordinal(std::size_t j) {
    constexpr std::array<std::string_view, 3> words{"first", "second", "third"};
    return j < words.size() ? words[j] : "last";
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Whether a leftover name of f is one to warn of: a plain name that no function is bound to.
bool isLeftover(const namedItem &item, const frame &f) {
    return !item.isOperation() && !functionNamed(item.name(), f.chain);
}

} // namespace

void noteLineStart(machine &m, std::size_t pos, std::optional<location> where) {
    // a blank line after a line end notes the same item again
    if (!m.lineStarts.empty() && m.lineStarts.back().pos == pos) m.lineStarts.pop_back();
    m.lineStarts.push_back({static_cast<std::uint32_t>(pos), std::move(where)});
}

[[gnu::noinline]] void noteListLineStart(machine &m, const frame &f, std::size_t pos) {
    noteLineStart(m, m.items.size(), tokenLocation(f.list(), pos));
}

[[gnu::noinline]] void warnArgumentFromLaterLine(machine &m, const frame &f, const namedItem &taker,
                                                 std::size_t arity) {
    std::size_t i = taker.pos;
    auto above = std::upper_bound(
        m.lineStarts.begin(), m.lineStarts.end(), i,
        [](std::size_t pos, const machine::lineStart &start) { return pos < start.pos; });
    if (above != m.lineStarts.end() && above->pos <= i + arity && above->where) {
        std::size_t j = above->pos - i - 1;
        std::optional<sourceLine> line = above->where->source->lineAt(above->where->offset);
        std::string text;
        std::optional<location> where;
        if (taker.isOperation()) {
            const opInfo &op = reserved[taker.row()];
            text = std::string(op.name) + " took its ";
            if (op.is.choosesList && j == 2)
                text += "else branch";
            else if (arity == 1)
                text += "argument";
            else
                text += std::string(ordinal(j)) + " argument";
            where = itemLocation(m, f, i);
        } else {
            callSite site = callSiteAt(m, f, i);
            // the name is called, so it stands for a function
            const value *found = functionNamed(taker.name(), f.chain);
            text = site.name + " took its argument " + toParams(*found)[j];
            where = site.where;
        }
        if (line) text += " from line " + std::to_string(line->number);
        if (taker.isOperation() && reserved[taker.row()].is.choosesList && j == 2)
            text += "; write [] for an empty one";
        if (line && where) warnAtToken(where, text);
    }
    m.dropLineStarts(i + 1);
}

[[gnu::noinline]] void warnNamesLeft(machine &m, const frame &f) {
    if (!f.returned && m.names.size() > f.nameBase) warnWaiting(m, f);
    std::size_t result = m.items.size() > f.itemBase ? m.items.size() - 1 : SIZE_MAX;
    auto warnOf = [&](const namedItem &item) {
        if (!isLeftover(item, f) || item.pos == result) return;
        std::string_view name = item.name()->text;
        std::optional<location> where = itemLocation(m, f, item.pos);
        // a name bound to a value that is no function (make "h [[1x] [...]]) means none
        bool bound = findBinding(item.name(), f.chain) != nullptr;
        std::string text =
            std::string(name) + " was never called: " +
            (bound ? "it names a value, not a function"
                   : "no operation or function of that name" + didYouMean(name, f.chain)) +
            quotedWordHint(where, name);
        warnAtToken(where, text);
    };
    for (std::size_t k = f.nameBase; k < m.names.size(); ++k)
        warnOf(m.names[k]);
    for (std::size_t k = f.asideBase; k < m.aside.size(); ++k)
        warnOf(m.aside[k]);
    m.dropLineStarts(f.itemBase);
}

std::string quotedWordHint(const std::optional<location> &where, std::string_view name) {
    if (!where) return {};
    std::optional<sourceLine> line = where->source->lineAt(where->offset);
    if (!line) return {};
    std::string_view before = std::string_view(line->text).substr(0, line->column);
    while (!before.empty() && isBlank(before.back()))
        before.remove_suffix(1);
    std::size_t start = before.size();
    while (start > 0 && !isBlank(before[start - 1]))
        --start;
    std::string_view quoted = before.substr(start);
    if (quoted.size() < 2 || quoted[0] != '"' || quoted[1] == '[') return {};
    return "; a quoted word ends at a space; for several words write [" +
           std::string(quoted.substr(1)) + " " + std::string(name) + "]";
}

} // namespace quill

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
#include "trace.h"

namespace quill {

namespace {

// Infix arithmetic and comparison signs are plain names: print :x * 2 prints :x and leaves *.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> signs{{
    {"+", "add"},
    {"-", "sub"},
    {"*", "mul"},
    {"/", "div"},
    {"=", "eq"},
    {"<", "lt"},
    {">", "gt"},
}};

constexpr std::size_t mostSuggestions = 3;
constexpr std::size_t farthestSuggestion = 2;

// Edits that turn a into b: a character put in, taken out, changed, or two neighbours swapped.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t changed = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, changed});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// "a", "a or b", "a, b or c".
std::string alternatives(const std::vector<std::string> &names) {
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) text += k + 1 == names.size() ? " or " : ", ";
        text += names[k];
    }
    return text;
}

std::string_view ordinal(std::size_t j) {
    constexpr std::array<std::string_view, 3> words{"first", "second", "third"};
    return j < words.size() ? words[j] : "last";
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Whether a leftover name of f is one to warn of: a plain name that no function is bound to.
bool isLeftover(const namedItem &item, const frame &f) {
    if (item.isOperation()) return false;
    const value *found = findBinding(item.name(), f.chain);
    return !found || !isFunction(*found);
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
            const value *found = findBinding(taker.name(), f.chain);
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
                   : "no operation or function of that name" + suggestionsFor(name, f.chain)) +
            quotedWordHint(where, name);
        warnAtToken(where, text);
    };
    for (std::size_t k = f.nameBase; k < m.names.size(); ++k)
        warnOf(m.names[k]);
    for (std::size_t k = f.asideBase; k < m.aside.size(); ++k)
        warnOf(m.aside[k]);
    m.dropLineStarts(f.itemBase);
}

std::string suggestionsFor(std::string_view name, const envs &chain) {
    for (const auto &[sign, operation] : signs)
        if (name == sign) return " (did you mean " + std::string(operation) + "?)";
    std::vector<std::pair<std::size_t, std::string>> near;
    auto consider = [&near, name](std::string_view candidate) {
        if (candidate == name) return;
        std::size_t d = editDistance(name, candidate);
        if (d > farthestSuggestion || 2 * d >= name.size()) return;
        std::pair<std::size_t, std::string> entry{d, std::string(candidate)};
        if (std::find(near.begin(), near.end(), entry) == near.end()) near.push_back(entry);
    };
    for (const opInfo &op : reserved)
        consider(op.name);
    for (const envRef &env : chain)
        if (env) env->forEach([&consider](const binding &b) { consider(b.name->text); });
    if (near.empty()) return {};
    std::sort(near.begin(), near.end());
    std::vector<std::string> names;
    for (std::size_t k = 0; k < near.size() && k < mostSuggestions; ++k)
        names.push_back(near[k].second);
    return " (did you mean " + alternatives(names) + "?)";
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

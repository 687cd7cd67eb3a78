// Hints that name the mistake of an error, worked out when it is raised.
#include "hints.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bind.h"
#include "decode.h"
#include "io.h"
#include "opTable.h"
#include "reservedNames.h"
#include "suggest.h"

namespace quill {

namespace {

void addHint(error &e, std::string_view text) {
    e.detail += "  hint: ";
    e.detail += text;
    e.detail += "\n";
}

// A value in a hint is cut to this many characters, so that a long list stays one short line.
constexpr std::size_t mostShownCharacters = 40;

std::string cutShort(std::string text) {
    std::size_t characters = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if ((static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) continue;
        if (characters++ == mostShownCharacters) return text.substr(0, k) + "...";
    }
    return text;
}

// A value as a hint names it: its kind, then its text as print writes it.
std::string shownValue(const value &val) {
    switch (val.tp()) {
    case valueType::typeNumber:
        return "the number " + printedText(val);
    case valueType::typeWord:
        if (wordChars(val).empty()) return "the empty word";
        return "the word " + cutShort(printedText(val));
    case valueType::typeList:
        return "the list " + cutShort(printedText(val));
    case valueType::typeBool:
        return "the boolean " + printedText(val);
    case valueType::typeUnknown:
        break;
    }
    return "the text " + cutShort(std::string(val.word()));
}

// What a type error says was expected, without its subject and its detail.
std::string_view messageOf(std::string_view text) {
    std::size_t colon = text.find(": ");
    if (colon != std::string_view::npos) text.remove_prefix(colon + 2);
    return text.substr(0, text.find(" ("));
}

bool isInteger(const value &val) {
    if (!isNumber(val)) return false;
    double num = toNumber(val);
    return num == static_cast<double>(static_cast<std::int64_t>(num));
}

// The test an argument fails for the type error of message; null for one that is about no
// argument alone, or no type error.
using argumentTest = bool (*)(const value &);
std::optional<argumentTest> faultTest(std::string_view message) {
    if (message == msg::illegalOperandType) return nullptr;
    if (message == msg::invalidNumber) return [](const value &v) { return isNumber(v); };
    if (message == msg::invalidInteger) return isInteger;
    if (message == msg::invalidBool) return [](const value &v) { return isBool(v); };
    if (message == msg::invalidName) return isName;
    if (message == msg::wordExpected) return [](const value &v) { return isWord(v); };
    if (message == msg::listExpected) return [](const value &v) { return isList(v); };
    if (message == msg::wordOrListExpected)
        return [](const value &v) { return isWord(v) || isList(v); };
    return std::nullopt;
}

std::string_view ordinal(std::size_t k) {
    constexpr std::array<std::string_view, 3> ordinals{"first", "second", "third"};
    return k < ordinals.size() ? ordinals[k] : "last";
}

// "A", "A and B", "A, B and C"
std::string listed(const std::vector<std::string> &items, std::string_view last) {
    std::string out;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) out += k + 1 == items.size() ? last : ", ";
        out += items[k];
    }
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The language has no comments: a line that starts as one in another language runs.
bool startsAsComment(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && isBlank(line[first]))
        ++first;
    line.remove_prefix(first);
    return line.starts_with('#') || line.starts_with(';') || line.starts_with("//");
}

// The whitespace-separated words of a text, each with its offset.
struct sourceWord {
    std::string_view text;
    std::size_t offset;
};
std::vector<sourceWord> wordsOf(std::string_view text) {
    std::vector<sourceWord> words;
    std::size_t k = 0;
    while (k < text.size()) {
        while (k < text.size() && (isBlank(text[k]) || text[k] == '\n'))
            ++k;
        std::size_t from = k;
        while (k < text.size() && !isBlank(text[k]) && text[k] != '\n')
            ++k;
        if (k > from) words.push_back({text.substr(from, k - from), from});
    }
    return words;
}

// A token without the brackets of the lists it opens or closes.
std::string_view withoutBrackets(std::string_view token) {
    while (token.starts_with('['))
        token.remove_prefix(1);
    while (token.ends_with(']') && !token.ends_with("\\]"))
        token.remove_suffix(1);
    return token;
}

// Operations that take the name of a variable as their argument.
bool takesName(std::string_view op) {
    return op == "make" || op == "thing" || op == "export" || op == "erase";
}

// The word before the one at column of line, when that one is word.
std::string_view wordBefore(const sourceLine &line, std::string_view word) {
    std::string_view text = line.text;
    std::string_view at = text.substr(line.column);
    if (!at.starts_with(word) || (at.size() > word.size() && !isBlank(at[word.size()]))) return {};
    std::vector<sourceWord> before = wordsOf(text.substr(0, line.column));
    return before.empty() ? std::string_view() : withoutBrackets(before.back().text);
}

// Where, after offset, the source makes name a function: make "name [[...
std::optional<location> madeLater(const location &where, std::string_view name) {
    std::optional<std::string> text = where.source->wholeText();
    if (!text) return std::nullopt;
    std::vector<sourceWord> words = wordsOf(*text);
    for (std::size_t k = 0; k + 2 < words.size(); ++k)
        if (words[k].offset > where.offset && words[k].text == "make" &&
            words[k + 1].text.size() == name.size() + 1 && words[k + 1].text.starts_with('"') &&
            words[k + 1].text.substr(1) == name && words[k + 2].text.starts_with("[["))
            return location{where.source, words[k].offset, 0};
    return std::nullopt;
}

// Calls visit with each binding of the chain, innermost environment first.
template <typename visitor> void forEachBinding(const envs &chain, visitor visit) {
    for (const envRef &env : chain)
        if (env) env->forEach(visit);
}

// A word that is no value: what it may have been meant as.
void hintWord(error &e, const envs &chain, const std::optional<sourceLine> &line) {
    const std::string &word = e.subject;
    if (!isBareName(word) && !isInfixSign(word)) return;
    if (line && takesName(wordBefore(*line, word)))
        return addHint(e, fillMessage(msg::nameArgumentHint, {word, word}));
    if (const value *found = findBinding(word, chain); found && !isFunction(*found))
        return addHint(e, fillMessage(msg::variableHint, {word, word}));
    if (e.where)
        if (std::optional<location> made = madeLater(*e.where, word))
            return addHint(e, fillMessage(msg::madeLaterHint, {word, placeText(*made)}));
    addHint(e, fillMessage(msg::notAValueHint, {word}) + didYouMean(word, chain));
}

// The name of a "name not found (NAME)" error of subject (get or set); empty for another one.
std::string_view notFoundName(std::string_view text, std::string_view subject) {
    std::string prefix = fillMessage("%s: %s (", {subject, msg::nameNotFound});
    if (!text.starts_with(prefix) || !text.ends_with(')')) return {};
    return text.substr(prefix.size(), text.size() - prefix.size() - 1);
}

// Whether a function's body makes name with make, and does not export it.
bool bodyMakes(const value &func, std::string_view name) {
    bool makes = false;
    std::string_view before;
    for (const std::string &token : toBody(func)->tokens) {
        std::string_view word = withoutBrackets(token);
        bool names =
            word.size() == name.size() + 1 && word.starts_with('"') && word.substr(1) == name;
        if (names && before == "export") return false;
        if (names && before == "make") makes = true;
        before = word;
    }
    return makes;
}

// A name read where it is not bound, which a function makes for its call alone.
void hintMadeInside(error &e, const envs &chain, std::string_view name) {
    std::optional<std::string> hint;
    forEachBinding(chain, [&](const binding &b) {
        if (hint || !isFunction(b.val) || !bodyMakes(b.val, name)) return;
        std::optional<location> at = tokenLocation(*toBody(b.val), 0);
        hint = fillMessage(msg::madeInsideHint,
                           {name, b.name->text, at ? placeText(*at) : "a list", name});
    });
    if (hint) addHint(e, *hint);
}

} // namespace

void hintOperands(error &e, std::string_view op, std::span<const value> args) {
    if (e.hinted || e.tracedDownTo != SIZE_MAX) return;
    std::optional<argumentTest> test = faultTest(messageOf(e.text));
    if (!test || args.empty()) return;
    e.hinted = true; // the innermost operation's hint is the one
    // an operation that chooses a list of its arguments by the first needs only that one a list
    int row = reservedRow(op);
    if (*test && row >= 0 && reserved[static_cast<std::size_t>(row)].is.choosesList &&
        args.size() == 3 && args[0].tp() == valueType::typeBool) {
        bool otherwise = !args[0].b();
        return addHint(e, fillMessage(msg::branchHint, {op, otherwise ? "else" : "then",
                                                        shownValue(args[otherwise ? 2 : 1])}));
    }
    if (*test)
        for (std::size_t k = 0; k < args.size(); ++k)
            if (!(*test)(args[k])) {
                if (args.size() == 1)
                    return addHint(e, fillMessage(msg::onlyOperandHint, {op, shownValue(args[k])}));
                return addHint(
                    e, fillMessage(msg::operandHint, {op, ordinal(k), shownValue(args[k])}));
            }
    std::vector<std::string> shown;
    for (const value &arg : args)
        shown.push_back(shownValue(arg));
    addHint(e, fillMessage(msg::operandsHint, {op, listed(shown, " and ")}));
}

void hintInChain(error &e, const envs &chain) {
    if (e.hinted) return;
    e.hinted = true;
    std::optional<sourceLine> line;
    if (e.where) line = e.where->source->lineAt(e.where->offset);
    if (line && startsAsComment(line->text)) return addHint(e, msg::commentHint);
    if (!e.subject.empty()) return hintWord(e, chain, line);
    if (std::string_view name = notFoundName(e.text, "get"); !name.empty())
        return hintMadeInside(e, chain, name);
    if (std::string_view name = notFoundName(e.text, "set"); !name.empty())
        if (!chain[0]->find(name) && findBinding(name, chain))
            addHint(e, fillMessage(msg::boundOutsideHint, {name, name, name, name}));
}

} // namespace quill

// Decoding: a token to the cell the loop works from, and list literals assembled from tokens.
#include "decode.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "error.h"
#include "names.h"
#include "reservedNames.h"

namespace quill {

// A word text converts the same way in every environment.
value firstLookupOf(std::string_view token) {
    std::size_t colons = token.find_first_not_of(':');
    std::string quoted = "\"";
    if (colons != std::string_view::npos) quoted += token.substr(colons);
    return toValue(rawValue(std::move(quoted)), nullptr);
}

bool isInfixSign(std::string_view token) {
    return token.size() == 1 &&
           std::string_view("+-*/=<>").find(token[0]) != std::string_view::npos;
}

cell decode(std::string_view token) {
    cell c;
    if (token.empty() || token == "\n") return c;
    if (token[0] == ':') {
        std::string_view rest = token.substr(1);
        // a name that reads as a number (:inf) is no name
        bool plain = isBareName(rest) && !parseNumber(rest);
        c.kind = plain ? cellKind::colonName : cellKind::colon;
        if (plain) {
            c.name = intern(rest);
        } else {
            c.item = firstLookupOf(token);
            c.indexed = !rest.starts_with(':') && isNameWithIndex(c.item);
            if (c.indexed) {
                keepDecodedPath(c.item);
                c.single = singleIndexOf(c.item);
            }
        }
        return c;
    }
    if (token[0] == '[') {
        c.kind = cellKind::literal;
        return c;
    }
    // An infix sign (print :x * 2) is no operation; as a name the passes set it aside, so that
    // one left over is warned of with the operation it may have meant. Converted, it fails as
    // the raw text it is.
    if (isBareName(token) || isInfixSign(token)) {
        c.kind = cellKind::named;
        int row = reservedRow(token);
        c.row = row >= 0 ? static_cast<std::int16_t>(row) : plainName;
        c.name = intern(token);
        c.item = rawValue(std::string(token));
        c.shown = true;
        return c;
    }
    c.kind = cellKind::item;
    c.item = rawValue(std::string(token));
    // numbers and words convert the same way wherever they are pushed; anything else stays raw
    // and fails when it is converted
    if (isNumber(c.item) || isWord(c.item))
        c.item = toValue(std::move(c.item), nullptr);
    else
        c.shown = true;
    return c;
}

namespace {

// A token's text without its closing brackets that reads as the start of an index path whose
// last group is still open (:a[1, "a[i][j): its own ] was taken as one that closes the list.
bool isIndexPathCutShort(std::string_view middle) {
    std::size_t at = middle.find_first_not_of(':');
    if (at == 0 && middle.starts_with('"')) at = 1;
    if (at == 0 || at == std::string_view::npos || !isLetter(middle[at])) return false;
    while (at < middle.size() && isWordChar(middle[at]))
        ++at;
    if (at == middle.size() || middle[at] != '[') return false;
    std::int64_t open = 0;
    for (std::size_t k = at; k < middle.size(); ++k) {
        if (middle[k] == '[') ++open;
        if (middle[k] == ']') --open; // an escaped one closes its group too
    }
    return open > 0;
}

// The unmatched bracket of a literal, with a hint when a token in it looks like an index path
// whose final ] closed the list instead.
[[noreturn]] void raiseUnmatched(std::string_view cutShort, std::optional<location> where) {
    std::string hint;
    if (!cutShort.empty()) {
        std::string escaped = std::string(cutShort) + "\\]";
        std::string written = std::string(cutShort) + "]";
        hint = fillMessage(msg::indexPathInListHint, {escaped, written});
    }
    error e{fillMessage(msg::list, {msg::unmatchedBracket}), std::move(hint)};
    e.where = std::move(where);
    throw e;
}

} // namespace

literalText assembleList(std::string_view token, std::optional<location> first,
                         scanProvider &source) {
    literalText literal;
    std::string &text = literal.text;
    std::string cutShort; // the first token that looks like a cut-short index path
    std::optional<location> cutShortAt;
    std::int64_t depth = 0;
    std::optional<location> here = first;
    if (here) literal.source = here->source;
    // every piece of a token gets its offset, or no piece any
    bool located = here.has_value();
    textOffset at = 0;
    auto piece = [&](std::string_view p) {
        if (!text.empty()) text += ' ';
        text += p;
        if (located) literal.offsets.push_back(at);
        at += p.size();
    };
    for (;;) {
        located = located && here && here->source == literal.source;
        if (located) at = here->offset;
        std::size_t leading = token.find_first_not_of('[');
        if (leading == std::string_view::npos) leading = token.size();
        std::size_t closing = 0;
        while (closing < token.size() - leading && token[token.size() - 1 - closing] == ']')
            ++closing;
        if (closing > 0) {
            // an odd run of backslashes before the closing brackets escapes the first one
            std::size_t before = token.size() - closing, backslashes = 0;
            while (backslashes < before && token[before - 1 - backslashes] == '\\')
                ++backslashes;
            if (backslashes % 2 == 1) --closing;
        }
        std::string_view middle = token.substr(leading, token.size() - leading - closing);
        if (cutShort.empty() && closing > 0 && isIndexPathCutShort(middle)) {
            cutShort = middle;
            cutShortAt = here;
        }
        for (std::size_t k = 0; k < leading; ++k)
            piece("[");
        if (!middle.empty()) piece(middle);
        for (std::size_t k = 0; k < closing; ++k)
            piece("]");
        depth += static_cast<std::int64_t>(leading) - static_cast<std::int64_t>(closing);
        // too many closing brackets show where they are, too few where the literal began,
        // unless a cut-short index path is the likely cause
        if (depth < 0) raiseUnmatched(cutShort, cutShort.empty() ? here : cutShortAt);
        if (depth == 0) {
            if (!located) literal.offsets.clear();
            if (!cutShort.empty())
                warn(cutShortAt,
                     fillMessage(msg::indexPathClosesList, {cutShort + "]", cutShort + "\\]"}));
            return literal;
        }
        do {
            if (!source.Scan()) raiseUnmatched(cutShort, cutShort.empty() ? first : cutShortAt);
            token = source.Text();
        } while (token == "\n");
        here = source.where();
    }
}

value literalValue(literalText literal) {
    return listLiteral(literal.text, std::move(literal.offsets), std::move(literal.source));
}

void assembleAt(const tokenList &tokens, const cell &c, std::size_t start, std::size_t end) {
    if (c.extent > 0) return;
    scanProvider rest = scanProvider::overTokens(tokens, start + 1, end);
    c.literal =
        literalValue(assembleList(tokens.tokens[start], tokenLocation(tokens, start), rest));
    c.extent = rest.position() - start;
}

// The source is read once, over the span of the tokens.
void markLineStarts(const tokenList &tokens, std::vector<cell> &cells) {
    if (!tokens.source || tokens.offsets.size() != cells.size()) return;
    textOffset first = unknownOffset, last = 0;
    for (textOffset offset : tokens.offsets)
        if (offset != unknownOffset) {
            first = std::min(first, offset);
            last = std::max(last, offset);
        }
    if (first == unknownOffset) return;
    std::optional<std::string> span = tokens.source->bytes(first, last);
    if (!span) return;
    std::optional<textOffset> previous;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        textOffset offset = tokens.offsets[k];
        if (offset == unknownOffset) {
            previous.reset();
            continue;
        }
        if (previous && offset > *previous) {
            std::size_t end = span->find('\n', *previous - first);
            cells[k].beginsLine = end < offset - first;
        }
        previous = offset;
    }
}

const decodedTokens &decodedOf(const tokenList &tokens) {
    if (!tokens.decoded) {
        auto decoded = std::make_shared<decodedTokens>();
        decoded->tokens = &tokens;
        decoded->cells.reserve(tokens.tokens.size());
        for (const std::string &token : tokens.tokens)
            decoded->cells.push_back(decode(token));
        markLineStarts(tokens, decoded->cells);
        tokens.decoded = std::move(decoded);
    }
    return *tokens.decoded;
}

} // namespace quill

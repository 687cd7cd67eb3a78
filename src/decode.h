// Decoding: a token to the cell the loop works from, and list literals assembled from tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bind.h"
#include "location.h"
#include "scan.h"
#include "type.h"

namespace quill {

// How the reduction pass sees a stack item, worked out once when it is stacked.
constexpr std::int16_t notName = -1;   // never reduced or called
constexpr std::int16_t plainName = -2; // offered to the function-call rule

// What a token does when the loop reaches it.
enum class cellKind : std::uint8_t {
    skip,      // a line end, or an empty token: nothing is pushed
    named,     // a reserved name or a plain name: pushed raw and noted for the passes
    colonName, // :x of a plain name, read straight from the chain
    colon,     // any other colon token
    literal,   // a bracket that opens a list literal
    item,      // any other token: its value, or the raw text that fails when converted
};

// One token decoded: the kind, and what the loop would otherwise work out again on every run.
struct cell {
    cellKind kind = cellKind::skip;
    // an operation, a name, or a text that fails when converted: an error or a warning may
    // show where it was read
    bool shown = false;
    // a list's token that begins a line of its source: taken as an argument, it is warned of
    bool beginsLine = false;
    // colon: one colon before a name with index path, whose element may be read in place;
    // single: that path, when it has one term
    bool indexed = false;
    singleIndex single;
    std::int16_t row = notName;      // named: the reserved row, or plainName
    const nameEntry *name = nullptr; // named, colonName: the name
    value item; // named, item: what is pushed; colon: the word its first lookup reads
    // literal: the assembled value and how many tokens it spans, worked out when first reached
    mutable value literal;
    mutable std::size_t extent = 0;
};

// The word the first lookup of a colon token reads: a quote, then the token without its colons.
[[nodiscard]] value firstLookupOf(std::string_view token);

// + - * / = < >, which other languages write between their operands.
[[nodiscard]] bool isInfixSign(std::string_view token);

[[nodiscard]] cell decode(std::string_view token);

// The cells of a list's tokens, one per token.
struct decodedTokens {
    const tokenList *tokens = nullptr; // the list's, which own them
    std::vector<cell> cells;
};

// The cells of a list's tokens, decoded the first time it runs and kept on it.
const decodedTokens &decodedOf(const tokenList &tokens);

// Notes on cells the tokens that begin a line of the source the list was read from: a line end
// stands between them and the token before.
void markLineStarts(const tokenList &tokens, std::vector<cell> &cells);

// A list literal's text, and where each of its tokens was read when that is known.
struct literalText {
    std::string text;
    std::vector<textOffset> offsets;
    sourceRef source;
};

// Collects a bracketed literal that starts with token, read at first, and may run over several
// tokens and lines of source.
literalText assembleList(std::string_view token, std::optional<location> first,
                         scanProvider &source);

[[nodiscard]] value literalValue(literalText literal);

// Assembles the literal that starts at position start of tokens, once, into its cell.
void assembleAt(const tokenList &tokens, const cell &c, std::size_t start, std::size_t end);

} // namespace quill

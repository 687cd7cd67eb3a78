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

struct expression;
struct program;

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
    std::int16_t row = notName;        // named: the reserved row, or plainName
    const nameEntry *name = nullptr;   // named, colonName: the name
    mutable std::uint8_t slotHint = 0; // colonName: where its lookup found it last
    value item; // named, item: what is pushed; colon: the word its first lookup reads
    // literal: the assembled value and how many tokens it spans, worked out when first reached
    mutable value literal;
    mutable std::size_t extent = 0;
    // named: the operation with its arguments, when they can be evaluated at once, and how many
    // tokens they span
    std::shared_ptr<const expression> expr;
    std::size_t exprExtent = 0;
    // named, with an expression: a token other than a line end follows it in the list, so the
    // step there lets its value go when no name waits for it
    bool valueLetGo = false;
    // named: the statement that starts here, when it calls functions, as a program, and how many
    // tokens it spans
    mutable std::shared_ptr<const program> prog;
    mutable std::size_t progExtent = 0;
    // named: the program is to be built again where the loop reaches it next, as one was built
    // on names that have come to stand for something else, or none was built on a plain name
    // that may stand for a function by then; a few times at most. Set with the faster ways of
    // its list, so a list decoded for the general paths alone is run by the passes.
    mutable bool buildDue = false;
    mutable std::uint8_t rebuilds = 0;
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
    // programs built again: a frame may still be running one of them
    mutable std::vector<std::shared_ptr<const program>> retired;
    // A list that is empty, one value or one expression can do nothing but what evaluating
    // that does, so it runs in place, without a frame of its own.
    enum class shape : std::uint8_t {
        frame,
        empty,
        leaf,
        expression,
        returnedLeaf, // an expression that returns a leaf: the commonest branch of all
        statements,   // statements that each give a value of their own (givesItsOwnValue)
    } whole = shape::frame;
};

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

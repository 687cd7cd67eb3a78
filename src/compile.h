// Expressions evaluated at once and the statement programs compiled from a list's cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decode.h"
#include "opTable.h"
#include "type.h"

namespace quill {

// Built with QUILL_PASSES_ONLY, the loop takes none of its faster ways (expressions evaluated at
// once, programs, direct calls, lists run without a frame): the reduction passes do all the work,
// so that comparing this build with the usual one on any program checks that those ways leave
// the stack as the passes would.
#ifdef QUILL_PASSES_ONLY
inline constexpr bool passesOnly = true;
#else
inline constexpr bool passesOnly = false;
#endif

// The same choice made at start-up: --trace and --profile see every call only where each one
// goes through the passes and has a frame of its own. Lists are decoded once, so it is made
// before the first one is.
namespace detail {
inline bool generalPathsOnly = passesOnly;
} // namespace detail
inline void useGeneralPathsOnly() { detail::generalPathsOnly = true; }

// A reserved operation whose arguments all follow it among the tokens of a list, as values,
// colon tokens, list literals or such operations again. Its passes could do nothing but wait
// until its last token arrives and then reduce it from the inside out, so the loop evaluates
// it at once, in the same order.
struct expression {
    struct argument {
        const cell *leaf = nullptr; // null: an inner operation
        std::size_t at = 0;         // the leaf's position among the tokens
        std::unique_ptr<const expression> inner;
        // a list literal that an if runs: its decoded tokens, once it has run
        mutable const decodedTokens *decoded = nullptr;
    };
    std::int16_t row = 0;
    numberOp fast = numberOp::none;
    std::uint32_t at = 0; // the operation's position among the tokens
    // neither it nor an operation inside it binds or removes a name or starts a nested run, so
    // evaluating it cannot change which function a name stands for
    bool keepsBindings = true;
    // it or an operation inside it is return; only ever as the last argument of the operations
    // around it, which the pass that reduces it then reduces too: any other would wait for an
    // argument the loop never reads, as the frame ends once the return flag is set
    bool returns = false;
    // an if whose branches are both plain list literals: only the chosen one matters
    bool choosesLiteral = false;
    // a make whose name is a word among the tokens; makesName: the name, when it is plain;
    // makesElement: the name with its index, when it has one term
    bool makesWord = false;
    const nameEntry *makesName = nullptr;
    singleIndex makesElement;
    std::vector<argument> args;
};

// A step of a program: what the token-by-token loop does with a piece of a statement that calls
// functions, in the same order, so that its items stand where that loop's would.
struct instruction {
    enum class does : std::uint8_t {
        open,      // starts an operation, or a call: checks its name and pushes its place
        leaf,      // pushes a value, a colon lookup or a list literal
        lastRead,  // a leaf read last before its statement's make binds it again (lastReadOf)
        pure,      // pushes what an expression without calls gives
        check,     // the innermost open call's name still stands for a function of its arity
        word,      // pushes a plain name that stands for no function, as a pass sets it aside
        stillWord, // such a name, pushed before, still stands for none after a binding step
        reduce,    // applies the operation opened below its arguments
        call,      // calls the function opened below its arguments
        end,
    };
    does what = does::end;
    bool tail = false; // call: the argument of a return that may end the frame
    // call: an argument may have bound or removed a name, so the function found when the call
    // was opened is looked up again
    bool lookAgain = false;
    // word: the truth value its conversion gives, which its step pushes at once, as nothing
    // reads it before it is converted; none when converting it fails (its error is raised then)
    enum class truth : std::uint8_t { none, no, yes } converted = truth::none;
    numberOp fast = numberOp::none; // reduce
    std::int16_t row = notName;     // open: the reserved row, or plainName; reduce: the row
    std::uint32_t index = 0;        // the place of this step in its program
    std::uint32_t at = 0;           // the token it works on: a name, a leaf, an expression's first
    std::uint32_t next = 0;         // the token after all those read up to here
    std::uint32_t arity = 0;        // open of a call, check, reduce, call
    const cell *c =
        nullptr; // open, check, call, word, stillWord: the name's cell; leaves: the leaf's
    const expression *expr = nullptr; // pure
};

// The most arguments a tail call takes before it falls back (returnsPlainCall).
constexpr std::size_t mostPlainArguments = 8;

// A statement whose operations and calls take their arguments from the tokens after them, as the
// bindings stood when its list was decoded gave the calls their arities and told the plain names
// that stand for no function. It runs as a sequence of steps that needs no named items and no
// passes; a name that stands for something else by then hands the state over to the passes
// (fallBack).
struct program {
    std::vector<instruction> steps;
    // return of a call whose arguments are leaves or arithmetic on them: steps open the return,
    // open the call, push each argument, call and reduce. Evaluating such arguments changes
    // nothing, so a tail call of the running function can take them first and fall back after.
    bool returnsPlainCall = false;
};

// The cells of a list's tokens, decoded the first time it runs, in chain: the functions its
// names stand for there give the arities its programs are compiled with.
const decodedTokens &decodedOf(const tokenList &tokens, const envs &chain);

// Notes on cells the tokens that begin a line of the source the list was read from: a line end
// stands between them and the token before.
void markLineStarts(const tokenList &tokens, std::vector<cell> &cells);

// How often the program of a cell is built again before its statement is left to the passes.
constexpr std::uint8_t mostRebuilds = 8;

// Builds the program of the statement at position k of code again, as the names stand in chain
// now; the old one stays alive for the frames that run it.
void rebuildProgram(const decodedTokens &code, std::size_t k, const envs &chain);

} // namespace quill

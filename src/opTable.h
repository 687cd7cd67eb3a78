// The operation table: each reserved name with its arity, its handler and the properties that the
// loop and the compiler decide by.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "bind.h"
#include "ctrl.h"
#include "io.h"
#include "list.h"
#include "math.h"
#include "reservedNames.h"
#include "type.h"

namespace quill {

// Arithmetic and comparison of two numbers, done without a call: what a handler does when both
// its arguments are numbers.
enum class numberOp : std::uint8_t { none, add, sub, mul, lt, gt, eq };

// What the loop and the compiler need to know of an operation beyond its arity.
struct opProperties {
    // takes tokens from the source after its arguments (read, readlist), so it is reduced only
    // where the source stands
    bool readsSource = false;
    // of two lists, runs the one its condition chooses (if)
    bool choosesList = false;
    // runs the list it is given in the caller's chain (run)
    bool runsList = false;
    // binds the name its first argument gives (make)
    bool assigns = false;
    // gives the binding of the name its argument gives (thing)
    bool readsNamedBinding = false;
    // binds the name its argument gives in the global environment to its binding in the current
    // one (export)
    bool exportsBinding = false;
    // its result always has its type, so as a statement it gives a value of its own
    bool givesTypedValue = false;
    // gives the opposite of the truth value of its one argument (not)
    bool negates = false;
    // reads its arguments and never takes nor changes them, so they may be given where they
    // stand, as a variable's own value
    bool keepsArguments = false;
    // gives its result from its arguments alone and changes nothing, so that a body of such
    // operations runs as slot code
    bool pure = false;
    // gives its argument back and writes its text to standard output, which is all it changes:
    // slot code may run it, as the passes pass over its writes when they make a call again
    bool writesOutput = false;
    // draws from the generator of random numbers, which is all it changes: slot code may run it,
    // as it keeps the generator's state to put back when it gives a call up
    bool drawsRandom = false;
};

struct opInfo {
    std::string_view name;
    int arity;
    handler fn; // null for return, which the loop does itself
    opProperties is = {};
    numberOp onNumbers = numberOp::none;
};

inline constexpr std::array<opInfo, 42> reserved{{
    {"make", 2, opMake, {.assigns = true, .givesTypedValue = true}},
    {"thing", 1, opThing, {.readsNamedBinding = true}},
    {"print", 1, opPrint, {.givesTypedValue = true, .keepsArguments = true, .writesOutput = true}},
    {"read", 0, opRead, {.readsSource = true}},
    {"add", 2, opAdd, {.pure = true}, numberOp::add},
    {"sub", 2, opSub, {.pure = true}, numberOp::sub},
    {"mul", 2, opMul, {.pure = true}, numberOp::mul},
    {"div", 2, opDiv, {.pure = true}},
    {"mod", 2, opMod, {.pure = true}},
    {"erase", 1, opErase},
    {"isname", 1, opIsName},
    {"run", 1, opRun, {.runsList = true}},
    {"eq", 2, opEq, {.pure = true}, numberOp::eq},
    {"gt", 2, opGt, {.pure = true}, numberOp::gt},
    {"lt", 2, opLt, {.pure = true}, numberOp::lt},
    {"and", 2, opAnd, {.pure = true}},
    {"or", 2, opOr, {.pure = true}},
    {"not", 1, opNot, {.negates = true, .keepsArguments = true, .pure = true}},
    {"if", 3, opIf, {.choosesList = true}},
    {"isnumber", 1, opIsNumber, {.keepsArguments = true, .pure = true}},
    {"isword", 1, opIsWord, {.keepsArguments = true, .pure = true}},
    {"islist", 1, opIsList, {.keepsArguments = true, .pure = true}},
    {"isbool", 1, opIsBool, {.keepsArguments = true, .pure = true}},
    {"isempty", 1, opIsEmpty, {.keepsArguments = true, .pure = true}},
    {"return", 1, nullptr},
    {"export", 1, opExport, {.exportsBinding = true}},
    {"readlist", 0, opReadList, {.readsSource = true}},
    {"word", 2, opWord, {.pure = true}},
    {"sentence", 2, opSentence, {.pure = true}},
    {"list", 2, opList, {.pure = true}},
    {"join", 2, opJoin, {.pure = true}},
    {"first", 1, opFirst, {.keepsArguments = true, .pure = true}},
    {"last", 1, opLast, {.keepsArguments = true, .pure = true}},
    {"butfirst", 1, opButFirst, {.pure = true}},
    {"butlast", 1, opButLast, {.pure = true}},
    {"random", 1, opRandom, {.keepsArguments = true, .drawsRandom = true}},
    {"int", 1, opInt, {.keepsArguments = true, .pure = true}},
    {"sqrt", 1, opSqrt, {.keepsArguments = true, .pure = true}},
    {"save", 1, opSave},
    {"load", 1, opLoad},
    {"erall", 0, opErAll},
    {"poall", 0, opPoAll},
}};

// What the number fast path fast gives for the numbers a and b.
[[gnu::always_inline]] inline value onNumbers(numberOp fast, double a, double b) {
    using op = numberOp;
    switch (fast) {
    case op::add:
        return numberValue(a + b);
    case op::sub:
        return numberValue(a - b);
    case op::mul:
        return numberValue(a * b);
    case op::lt:
        return boolValue(a < b);
    case op::gt:
        return boolValue(a > b);
    case op::eq:
        return boolValue(a == b);
    case op::none:
        break;
    }
    return value();
}

// The number fast path of an operation: what it gives for its two arguments when both are numbers,
// computed without calling its handler. A value of no type, "not numbers", when it has no fast
// path or an argument is no number: the handler then decides.
[[gnu::always_inline]] inline value numberFastPath(numberOp fast, std::span<const value> args) {
    if (fast == numberOp::none || args[0].tp() != valueType::typeNumber ||
        args[1].tp() != valueType::typeNumber)
        return value();
    return onNumbers(fast, args[0].num(), args[1].num());
}

// A fast path that gives a truth value.
[[nodiscard]] inline bool comparesNumbers(numberOp fast) {
    return fast == numberOp::lt || fast == numberOp::gt || fast == numberOp::eq;
}

// reservedRow finds a name's row among the names in the same order
static_assert([] {
    for (std::size_t row = 0; row < reserved.size(); ++row)
        if (reserved[row].name != reservedNames[row]) return false;
    return reserved.size() == reservedNames.size();
}());

} // namespace quill

// Error texts of the interpreter and the one way to raise them.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "location.h"

namespace quill {

// One line of an error's calls: a function or load and where it was called, and how many
// calls in a row there were the same.
struct callRun {
    std::string name;
    std::optional<location> site;
    std::size_t times = 1;
};

// The single exception type: nothing in the language catches it, main reports it.
struct error {
    std::string text;
    // lines for standard error after the panic line and its location, each with its line end
    std::string detail = {};
    // Where it was raised and in which calls, worked out as it leaves the evaluation loop: the
    // token that raised it, then the calls, innermost first.
    std::optional<location> where = {};
    std::vector<callRun> calls = {};
    std::size_t callsLeft = 0; // calls beyond the listed ones
    // the frames of the loop at and above this depth have given their calls
    std::size_t tracedDownTo = SIZE_MAX;
    // what a hint is worked out from: the text of the word that is no value
    std::string subject = {};
    bool hinted = false; // the hints that need a chain have been worked out
};

// Calls of an error trace listed before the rest are only counted.
inline constexpr std::size_t mostCallsListed = 10;
// Adds a call to the error's trace: "  in NAME, called at PLACE:COLUMN", one line for a run of
// the same call, or only counts it.
void addCall(error &e, std::string_view name, const std::optional<location> &site);

// One filling of a placeholder: %s takes text, %d an integer, %f a number.
using messageArg = std::variant<std::string_view, std::int64_t, double>;

// Fills each %s, %d and %f of format in order; %% gives a single percent sign.
[[nodiscard]] std::string fillMessage(std::string_view format,
                                      std::initializer_list<messageArg> args);

// Number text of a %f placeholder: six digits after the point, +Inf, -Inf, NaN.
[[nodiscard]] std::string formatFixed(double num);

[[noreturn]] void raise(std::string_view format, std::initializer_list<messageArg> args = {});

// What main reports for anything thrown out of a run: an error's own text, and a message of the
// same form for any other exception.
[[nodiscard]] std::string failureText(const std::exception_ptr &failure);
// The whole report on standard error: the panic line, then an error's lines after it.
[[nodiscard]] std::string failureReport(const std::exception_ptr &failure);

// Warnings wait until the run ends, so that a panic line stays the first line of standard
// error. Each is kept once per location and text: "warning: PLACE: TEXT".
void warn(const std::optional<location> &where, std::string_view text);
// The same, for a warning about one token, whose place then names its column too.
void warnAtToken(const std::optional<location> &where, std::string_view text);
// The warning lines kept so far, each with its line end; they are then forgotten, but the
// locations stay known, so a warning given again stays silent.
[[nodiscard]] std::string takeWarnings();
// No warning is kept from now on.
void silenceWarnings();

// The formats, by subject, and the messages that fill them.
namespace msg {
inline constexpr std::string_view name = "name: %s";
inline constexpr std::string_view number = "number: %s";
inline constexpr std::string_view boolean = "bool: %s";
inline constexpr std::string_view empty = "empty: %s";
inline constexpr std::string_view list = "list: %s";
inline constexpr std::string_view listWithText = "list: %s (%s)";
inline constexpr std::string_view listIndex = "list: %s (%d / %d)";
inline constexpr std::string_view listRange = "list: %s (%d : %d / %d)";
inline constexpr std::string_view listOrder = "list: %s (%d : %d)";
inline constexpr std::string_view value = "value: %s";
inline constexpr std::string_view string = "string: %s";
inline constexpr std::string_view script = "script: %s (%s)";
inline constexpr std::string_view input = "input: %s";
inline constexpr std::string_view interrupt = "interrupt: %s";
inline constexpr std::string_view output = "output: %s";
inline constexpr std::string_view get = "get: %s (%s)";
inline constexpr std::string_view set = "set: %s (%s)";
inline constexpr std::string_view integer = "int: %s";
inline constexpr std::string_view run = "run: %s";
inline constexpr std::string_view stack = "stack: %s";
inline constexpr std::string_view read = "read: %s";
inline constexpr std::string_view erase = "erase: %s (%s)";
inline constexpr std::string_view exportName = "export: %s (%s)";
inline constexpr std::string_view save = "save: %s (%s)";
inline constexpr std::string_view load = "load: %s (%s)";
inline constexpr std::string_view div = "div: %s (%f / %f)";
inline constexpr std::string_view mod = "mod: %s (%f %% %f)";
inline constexpr std::string_view sqrt = "sqrt: %s (%f)";
inline constexpr std::string_view eq = "eq: %s";
inline constexpr std::string_view gt = "gt: %s";
inline constexpr std::string_view lt = "lt: %s";
inline constexpr std::string_view word = "word: %s";
inline constexpr std::string_view join = "join: %s";
inline constexpr std::string_view first = "first: %s";
inline constexpr std::string_view last = "last: %s";
inline constexpr std::string_view butFirst = "butfirst: %s";
inline constexpr std::string_view butLast = "butlast: %s";
inline constexpr std::string_view internal = "internal: %s (%s)";

inline constexpr std::string_view invalidName = "invalid name";
inline constexpr std::string_view invalidNumber = "invalid number";
inline constexpr std::string_view invalidBool = "invalid bool";
inline constexpr std::string_view invalidInteger = "invalid integer";
inline constexpr std::string_view wordOrListExpected = "word or list expected";
inline constexpr std::string_view emptyWordOrList = "empty word or list";
inline constexpr std::string_view listExpected = "list expected";
inline constexpr std::string_view wordExpected = "word expected";
inline constexpr std::string_view valueExpected = "value expected";
inline constexpr std::string_view unmatchedBracket = "unmatched bracket";
// the line after an unmatched bracket whose literal holds a token shaped like an index path
inline constexpr std::string_view indexPathInListHint =
    "  hint: inside a list an index path ends in \\] (%s, not %s)\n";
// hints of the other errors, each a line of its own after "  hint: "
inline constexpr std::string_view notAValueHint = "%s is no operation, function or variable";
inline constexpr std::string_view didYouMean = " (did you mean %s?)";
inline constexpr std::string_view variableHint = "%s is a variable here: write :%s to read it";
inline constexpr std::string_view madeLaterHint = "%s is made at %s, after this line runs";
inline constexpr std::string_view commentHint = "there are no comments; this line runs as program";
inline constexpr std::string_view nameArgumentHint = "write \"%s to name the variable %s";
inline constexpr std::string_view madeInsideHint =
    "%s is made inside %s (%s) and ends with its call; export \"%s keeps it";
inline constexpr std::string_view boundOutsideHint =
    "%s is bound outside this call; make \"%s :%s first to work on a copy, and export \"%s to "
    "keep it";
inline constexpr std::string_view operandsHint = "%s got %s";
inline constexpr std::string_view onlyOperandHint = "%s's argument is %s";
inline constexpr std::string_view operandHint = "%s's %s argument is %s";
inline constexpr std::string_view branchHint = "%s's %s branch is %s, not a list";
// warnings
inline constexpr std::string_view indexPathClosesList =
    "%s inside a list: its ] closes the list; an index path there ends in \\] (%s)";
inline constexpr std::string_view waitingAtEnd = "%s has %d of its %d %s when the input ends";
inline constexpr std::string_view argumentWord = "argument";
inline constexpr std::string_view argumentsWord = "arguments";
inline constexpr std::string_view indexOutOfBound = "index out of bound";
inline constexpr std::string_view illegalRange = "illegal range";
inline constexpr std::string_view fileError = "file error";
inline constexpr std::string_view readError = "read error";
inline constexpr std::string_view writeError = "write error";
inline constexpr std::string_view nameNotFound = "name not found";
inline constexpr std::string_view nameReserved = "name reserved";
inline constexpr std::string_view nestingTooDeep = "nesting too deep";
inline constexpr std::string_view stepBudgetSpent = "step budget spent"; // fuzzing builds only
// Ctrl-C in an interactive session
inline constexpr std::string_view evaluationStopped = "evaluation stopped";
inline constexpr std::string_view unexpectedEnd = "unexpected end of input";
inline constexpr std::string_view divisionByZero = "division by zero";
inline constexpr std::string_view negativeSquareRoot = "negative square root";
inline constexpr std::string_view illegalOperandType = "illegal operand type";
inline constexpr std::string_view outOfMemory = "out of memory";
inline constexpr std::string_view unexpectedException = "unexpected exception";
} // namespace msg

} // namespace quill

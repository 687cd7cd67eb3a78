// Expressions evaluated at once in the place they stand, and lists run without a frame.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "bind.h"
#include "compile.h"
#include "hints.h"
#include "machine.h"
#include "opTable.h"

namespace quill {

// Evaluates an expression of a list frame as its passes would: its arguments in order,
// then their conversions in order, then the operation.
value evaluate(machine &m, const place &at, const expression &e);

// A make whose name is a word among the tokens: the word is the name as it is, with nothing to
// convert.
value makeWord(machine &m, const place &at, const expression &e);

// The same make when nothing reads its value: only the binding is made.
[[gnu::always_inline]] inline void bindAtOnce(machine &m, const place &at, const expression &e);

value evaluateAny(machine &m, const place &at, const expression &e);

template <std::size_t... j>
value evaluateWith(machine &m, const place &at, const expression &e, std::index_sequence<j...>);

// Converts an argument of an expression; an error is placed at the argument.
[[gnu::noinline]] value convertArgument(const place &at, const expression::argument &arg,
                                        value val);

// The number an argument gives when it is a number, a colon lookup of a number, or
// arithmetic on such: found without a copy, and with nothing to undo when it is not one,
// as reading a binding has no effect.
[[gnu::always_inline]] inline bool numberOf(machine &m, const place &at,
                                            const expression::argument &arg, double &out);

[[gnu::noinline]] bool numberOfInner(machine &m, const place &at, const expression &inner,
                                     double &out);

// The branch an if between two literals chooses: a comparison of two numbers decides
// without making a value.
[[gnu::always_inline]] inline const expression::argument &chosenBranch(machine &m, const place &at,
                                                                       const expression &e);

bool comparesNumbers(numberOp fast);

[[gnu::always_inline]] inline value onNumbers(numberOp fast, double a, double b);

// The number fast path of an operation: what it gives for its two arguments when both are numbers,
// computed without calling its handler. A value of no type, "not numbers", when it has no fast
// path or an argument is no number: the handler then decides.
[[gnu::always_inline]] inline value numberFastPath(numberOp fast, std::span<const value> args);

// The same for the two arguments of an expression, each a number as numberOf finds it; in place of
// "not numbers" it gives what notNumbers gives, so that evaluate makes either result where it
// returns it.
template <typename otherwise>
[[gnu::always_inline]] inline value numberFastPath(machine &m, const place &at, const expression &e,
                                                   otherwise notNumbers);

[[gnu::always_inline]] inline value argumentOf(machine &m, const place &at,
                                               const expression::argument &arg);

[[gnu::always_inline]] inline value leafOf(const place &at, const cell &c, std::size_t pos);

// The colon token at position pos, read as the loop reads it; an error is placed there.
[[gnu::noinline]] value lookupAt(const place &at, const cell &c, std::size_t pos);

// The lookups of a colon token, one per colon; a plain name comes here only to fail.
value colonLookup(const envs &chain, const cell &c, std::string_view token);

// What a list that needs no frame gives when it runs in chain, converted as the end of a
// frame would convert it.
value resultInPlace(machine &m, const tokenList &tokens, const decodedTokens &code, envs &chain,
                    bool &returned);

// What a frame would give for a sequence of statements: their values in turn, each let go
// when the next one is there, and the last one kept unless nothing reads it (lastKept).
value statementsInPlace(machine &m, const place &at, const decodedTokens &code,
                        bool lastKept = true);

// What return of a leaf gives: the leaf, converted, with the return flag set.
value returnedLeaf(const place &at, const expression::argument &arg);

[[gnu::always_inline]] inline void bindAtOnce(machine &m, const place &at, const expression &e) {
    try {
        value val = argumentOf(m, at, e.args[1]);
        if (val.tp() == valueType::typeUnknown)
            val = convertArgument(at, e.args[1], std::move(val));
        if (e.makesName)
            at.chain[0]->set(e.makesName, std::move(val));
        else if (!putNumberAt(e.makesElement, val, at.chain))
            (void)assignAtOnce(e.args[0].leaf->item, std::move(val), at.chain);
    } catch (error &err) {
        placeError(err, tokenLocation(at.list, e.at));
        throw;
    }
}

template <std::size_t... j>
value evaluateWith(machine &m, const place &at, const expression &e, std::index_sequence<j...>) {
    const opInfo &op = reserved[static_cast<std::size_t>(e.row)];
    // a braced list is evaluated left to right
    std::array<value, sizeof...(j)> args{argumentOf(m, at, e.args[j])...};
    for (std::size_t k = 0; k < args.size(); ++k)
        if (args[k].tp() == valueType::typeUnknown)
            args[k] = convertArgument(at, e.args[k], std::move(args[k]));
    if (!op.fn) {
        at.returned = true;
        return std::move(args[0]);
    }
    if constexpr (sizeof...(j) == 2) {
        value fast = numberFastPath(e.fast, args);
        if (fast.tp() != valueType::typeUnknown) return fast;
    }
    // these operations neither read the source nor ask for nested runs, but for run and if
    return withOperandHint(op.name, args, [&] {
        return op.fn(
            opContext{std::span<value>(args), m.noSource, at.chain, at.returned, m, m.nested});
    });
}

[[gnu::always_inline]] inline bool numberOf(machine &m, const place &at,
                                            const expression::argument &arg, double &out) {
    if (!arg.leaf) return numberOfInner(m, at, *arg.inner, out);
    const cell &c = *arg.leaf;
    const value *found = nullptr;
    if (c.kind == cellKind::item)
        found = &c.item;
    else if (c.kind == cellKind::colonName)
        found = findBinding(c.name, at.chain, c.slotHint);
    else if (c.indexed)
        found = elementInPlace(c.item, c.single, at.chain);
    if (!found || found->tp() != valueType::typeNumber) return false;
    out = found->num();
    return true;
}

[[gnu::always_inline]] inline const expression::argument &chosenBranch(machine &m, const place &at,
                                                                       const expression &e) {
    const expression::argument &test = e.args[0];
    if (!test.leaf && comparesNumbers(test.inner->fast)) {
        value compared = numberFastPath(m, at, *test.inner, [] { return value(); });
        if (compared.tp() == valueType::typeBool) return compared.b() ? e.args[1] : e.args[2];
    }
    value condition = argumentOf(m, at, test);
    if (condition.tp() == valueType::typeUnknown)
        condition = toValue(std::move(condition), at.chain[0]);
    return toBool(condition) ? e.args[1] : e.args[2];
}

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

[[gnu::always_inline]] inline value numberFastPath(numberOp fast, std::span<const value> args) {
    if (fast == numberOp::none || args[0].tp() != valueType::typeNumber ||
        args[1].tp() != valueType::typeNumber)
        return value();
    return onNumbers(fast, args[0].num(), args[1].num());
}

template <typename otherwise>
[[gnu::always_inline]] inline value numberFastPath(machine &m, const place &at, const expression &e,
                                                   otherwise notNumbers) {
    // read once, before the lookups: a caller's test of the operation (chosenBranch) then settles
    // which of its cases can follow
    numberOp fast = e.fast;
    double a = 0, b = 0;
    if (fast == numberOp::none || !numberOf(m, at, e.args[0], a) || !numberOf(m, at, e.args[1], b))
        return notNumbers();
    return onNumbers(fast, a, b);
}

[[gnu::always_inline]] inline value argumentOf(machine &m, const place &at,
                                               const expression::argument &arg) {
    if (!arg.leaf) return evaluate(m, at, *arg.inner);
    return leafOf(at, *arg.leaf, arg.at);
}

[[gnu::always_inline]] inline value leafOf(const place &at, const cell &c, std::size_t pos) {
    switch (c.kind) {
    case cellKind::colonName:
        if (const value *found = findBinding(c.name, at.chain, c.slotHint)) return *found;
        return lookupAt(at, c, pos);
    case cellKind::colon:
        if (c.indexed)
            if (const value *found = elementInPlace(c.item, c.single, at.chain)) return *found;
        return lookupAt(at, c, pos);
    case cellKind::literal:
        return c.literal;
    case cellKind::item:
    case cellKind::named:
    case cellKind::skip:
        break;
    }
    return c.item;
}

} // namespace quill

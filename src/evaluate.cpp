// Expressions evaluated at once in the place they stand, and lists run without a frame.
#include "evaluate.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "bind.h"
#include "error.h"
#include "opTable.h"

namespace quill {

// Evaluates parsed expressions directly by recursion, and runs short lists without a frame of
// their own. Number arithmetic is tried first; only when it gives no result does evaluation go on
// to the make route or to the general one, which calls the operation's handler. Results, bindings
// and the return flag pass through the shared place. Errors are located on the way out, and the
// innermost location stays, so each outer catch only fills in a missing one.
value evaluate(machine &m, const place &at, const expression &e) {
    return numberFastPath(m, at, e, [&] {
        try {
            return e.makesWord ? makeWord(m, at, e) : evaluateAny(m, at, e);
        } catch (error &err) {
            placeError(err, tokenLocation(at.list, e.at));
            throw;
        }
    });
}

// The argument is evaluated and converted before the name is bound, so an argument that reads the
// same name sees its old value.
value makeWord(machine &m, const place &at, const expression &e) {
    value val = argumentOf(m, at, e.args[1]);
    if (val.tp() == valueType::typeUnknown) val = convertArgument(at, e.args[1], std::move(val));
    if (e.makesName) {
        // Copied, not moved, as the value is also the result.
        at.chain[0]->set(e.makesName, val);
        return val;
    }
    return assignAtOnce(e.args[0].leaf->item, std::move(val), at.chain);
}

// Turns the argument count into a compile-time one, so that the arguments fit a fixed array; three
// arguments take the default case.
value evaluateAny(machine &m, const place &at, const expression &e) {
    switch (e.args.size()) {
    case 0:
        return evaluateWith(m, at, e, std::make_index_sequence<0>{});
    case 1:
        return evaluateWith(m, at, e, std::make_index_sequence<1>{});
    case 2:
        return evaluateWith(m, at, e, std::make_index_sequence<2>{});
    default:
        return evaluateWith(m, at, e, std::make_index_sequence<3>{});
    }
}

[[gnu::noinline]] value convertArgument(const place &at, const expression::argument &arg,
                                        value val) {
    try {
        return toValue(std::move(val), at.chain[0]);
    } catch (error &e) {
        placeError(e, tokenLocation(at.list, arg.at));
        throw;
    }
}

[[gnu::noinline]] bool numberOfInner(machine &m, const place &at, const expression &inner,
                                     double &out) {
    // Recurses through numberOf: for (2 + 3) * 4 the inner sum gives 5, and the outer product is
    // then 20. A comparison gives a boolean, so it counts as no number and out stays untouched.
    value result = numberFastPath(m, at, inner, [] { return value(); });
    if (result.tp() != valueType::typeNumber) return false;
    out = result.num();
    return true;
}

bool comparesNumbers(numberOp fast) {
    using op = numberOp;
    return fast == op::lt || fast == op::gt || fast == op::eq;
}

[[gnu::noinline]] value lookupAt(const place &at, const cell &c, std::size_t pos) {
    try {
        return colonLookup(at.chain, c, at.list.tokens[pos]);
    } catch (error &e) {
        placeError(e, tokenLocation(at.list, pos));
        throw;
    }
}

value colonLookup(const envs &chain, const cell &c, std::string_view token) {
    std::size_t colons = token.find_first_not_of(':');
    // A token of colons alone has one lookup per character.
    if (colons == std::string_view::npos) colons = token.size();
    value current = c.kind == cellKind::colon ? c.item : firstLookupOf(token);
    for (std::size_t k = 0; k < colons; ++k) {
        lookup found = getValue(current, chain);
        if (!found.error.empty()) throw error{std::move(found.error)};
        // Converted before the next round, which looks this result up in turn: ::x takes two
        // rounds.
        current = toValue(std::move(found.val), chain[0]);
    }
    return current;
}

value resultInPlace(machine &m, const tokenList &tokens, const decodedTokens &code, envs &chain,
                    bool &returned) {
    using shape = decodedTokens::shape;
    place at{chain, tokens, returned};
    value result;
    if (code.whole == shape::empty)
        result = emptyListValue();
    else if (code.whole == shape::expression)
        result = evaluate(m, at, *code.cells[1].expr);
    else if (code.whole == shape::returnedLeaf)
        return returnedLeaf(at, code.cells[1].expr->args[0]);
    else if (code.whole == shape::statements)
        return statementsInPlace(m, at, code);
    else
        result = leafOf(at, code.cells[1], 1);
    if (result.tp() == valueType::typeUnknown) result = toValue(std::move(result), chain[0]);
    return result;
}

value statementsInPlace(machine &m, const place &at, const decodedTokens &code, bool lastKept) {
    value result;
    for (std::size_t k = 1, end = code.cells.size() - 1; k < end;) {
        const cell &c = code.cells[k];
        if (c.kind == cellKind::skip) {
            ++k;
            continue;
        }
        // The previous statement's value is released before the next statement runs.
        result = value();
        if ((c.valueLetGo || !lastKept) && c.expr->makesWord)
            bindAtOnce(m, at, *c.expr);
        else
            result = evaluate(m, at, *c.expr);
        // Steps over all the cells of the expression, not just its first.
        k += c.exprExtent;
    }
    return result;
}

value returnedLeaf(const place &at, const expression::argument &arg) {
    value result = leafOf(at, *arg.leaf, arg.at);
    if (result.tp() == valueType::typeUnknown) result = convertArgument(at, arg, std::move(result));
    // Set only after the conversion, so an error there leaves the flag as it was.
    at.returned = true;
    return result;
}

} // namespace quill

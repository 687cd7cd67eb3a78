// Arithmetic, comparison and logic.
#include "math.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "error.h"

namespace quill {

namespace {

struct numberPair {
    double a;
    double b;
};

// The numbers of both arguments, the first converted first.
numberPair numbersOf(const opContext &ctx) {
    double a = toNumber(ctx.arg[0]);
    double b = toNumber(ctx.arg[1]);
    return {a, b};
}

// Compares as numbers, else as booleans, else as words: the first way that fits both operands.
// Numbers come first, so 0 and 1 count as booleans only against a boolean.
template <typename numberTest, typename boolTest, typename textTest>
value compare(const opContext &ctx, std::string_view format, numberTest byNumbers, boolTest byBools,
              textTest byTexts) {
    const value &val1 = ctx.arg[0];
    const value &val2 = ctx.arg[1];
    if (isNumber(val1) && isNumber(val2)) {
        auto [a, b] = numbersOf(ctx);
        return boolValue(byNumbers(a, b));
    }
    if (isBool(val1) && isBool(val2)) return boolValue(byBools(val1, val2));
    if (isWord(val1) && isWord(val2)) {
        // both texts lose the same quote, which leaves their order as it is; string views
        // compare bytes as unsigned values
        std::string scratch1, scratch2;
        return boolValue(byTexts(unescapedChars(val1, scratch1), unescapedChars(val2, scratch2)));
    }
    raise(format, {msg::illegalOperandType});
}

// fmod of a by b, which is not 0. Integers within 2^53 are exact in both forms, and their
// integer remainder costs a fraction of what fmod does; a zero keeps the sign of a.
double remainderOf(double a, double b) {
    constexpr double exact = 9007199254740992.0; // 2^53
    if (std::fabs(a) <= exact && std::fabs(b) <= exact) {
        // within the range the conversion drops the fraction, which only an integer survives
        auto ia = static_cast<std::int64_t>(a), ib = static_cast<std::int64_t>(b);
        if (static_cast<double>(ia) == a && static_cast<double>(ib) == b) {
            auto r = static_cast<double>(ia % ib);
            return r == 0 ? std::copysign(0.0, a) : r;
        }
    }
    return std::fmod(a, b);
}

} // namespace

value opAdd(const opContext &ctx) {
    auto [a, b] = numbersOf(ctx);
    return numberValue(a + b);
}

value opSub(const opContext &ctx) {
    auto [a, b] = numbersOf(ctx);
    return numberValue(a - b);
}

value opMul(const opContext &ctx) {
    auto [a, b] = numbersOf(ctx);
    return numberValue(a * b);
}

value opDiv(const opContext &ctx) {
    auto [a, b] = numbersOf(ctx);
    if (b == 0) raise(msg::div, {msg::divisionByZero, a, b});
    return numberValue(a / b);
}

value opMod(const opContext &ctx) {
    auto [a, b] = numbersOf(ctx);
    if (b == 0) raise(msg::mod, {msg::divisionByZero, a, b});
    // fmod is exact and keeps the sign of a; no rounded quotient is involved
    return numberValue(remainderOf(a, b));
}

value opRandom(const opContext &ctx) {
    double n = toNumber(ctx.arg[0]);
    // the top 53 bits as a fraction: every double in [0, 1) on a 2^-53 grid, never 1
    double u = static_cast<double>(ctx.state.random() >> 11) * 0x1p-53;
    return numberValue(n * u);
}

value opInt(const opContext &ctx) { return numberValue(std::floor(toNumber(ctx.arg[0]))); }

value opSqrt(const opContext &ctx) {
    double n = toNumber(ctx.arg[0]);
    if (n < 0) raise(msg::sqrt, {msg::negativeSquareRoot, n});
    return numberValue(std::sqrt(n));
}

// NaN compares false with everything; +0 equals -0.
value opEq(const opContext &ctx) {
    return compare(
        ctx, msg::eq, std::equal_to<>{},
        [](const value &val1, const value &val2) {
            bool p = toBool(val1);
            return p == toBool(val2);
        },
        std::equal_to<>{});
}

// Two equal booleans are both above and below each other: gt is p or not q, lt is not p or q,
// and q is not read once p decides.
value opGt(const opContext &ctx) {
    return compare(
        ctx, msg::gt, std::greater<>{},
        [](const value &val1, const value &val2) { return toBool(val1) || !toBool(val2); },
        std::greater<>{});
}

value opLt(const opContext &ctx) {
    return compare(
        ctx, msg::lt, std::less<>{},
        [](const value &val1, const value &val2) { return !toBool(val1) || toBool(val2); },
        std::less<>{});
}

// The second argument is read only when the first does not decide; it may then be no boolean.
value opAnd(const opContext &ctx) { return boolValue(toBool(ctx.arg[0]) && toBool(ctx.arg[1])); }

value opOr(const opContext &ctx) { return boolValue(toBool(ctx.arg[0]) || toBool(ctx.arg[1])); }

value opNot(const opContext &ctx) { return boolValue(!toBool(ctx.arg[0])); }

} // namespace quill

// The list and word operations on lists held as elements give exactly what the text rules give:
// element texts joined into list text and read back, for lists whose text is not in the form
// the list reader writes as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list.h"
#include "scan.h"
#include "type.h"

namespace {

using namespace quill;
using strings = std::vector<std::string>;

struct noSession final : session {
    runResult interpret(scanProvider &, envs &) override { return {}; }
};

// The result of an operation's handler on typed arguments, converted as the loop would.
value call(handler fn, std::vector<value> args, const envRef &env) {
    scanProvider source;
    envs chain{env, nullptr, env};
    bool returned = false;
    noSession state;
    nestedRun nested;
    value result = fn(opContext{args, source, chain, returned, state, nested});
    return toValue(std::move(result), env);
}

// A value and its elements as the text rules see them (empty for a value that is no list).
struct sample {
    value val;
    strings elements;
};

sample listSample(const std::string &text, const envRef &env) {
    return {toValue(rawValue(text), env), parseList(text).elements};
}

std::vector<sample> samples(const envRef &env) {
    std::vector<sample> all;
    for (const char *text : {
             "[ a [ b c ] 1.0 ]",
             "[ ]",
             "[  b ]",
             "[ [  ] x ]",
             "[ a\\\\] b ]",
             "[ [ x ] [ print :x ] ]",
             "[ [ ] [ ] ]",
             "[ 12 nan -0 007 \"[ ]",
             // not in the list reader's form: tokens that cut elements differently when nested
             "[ a ] [ b ]",
             "[ ] x [ ]",
             "[a b ]",
             "[ a b",
             "[ a [ b ]",
             "[ [ x ] ] [ [ y ] ]",
         })
        all.push_back(listSample(text, env));
    for (value word : {wordValue("\"abc"), wordValue("\""), wordValue("\"a\\\\]"),
                       wordValue("\"12"), wordValue("\"\\[x")})
        all.push_back({word, {}});
    all.push_back({numberValue(1.5), {}});
    all.push_back({boolValue(true), {}});
    return all;
}

bool isListSample(const sample &s) { return s.val.tp() == valueType::typeList; }

// What the text rules give: the list text of the elements, converted.
value byText(const strings &elements, const envRef &env) {
    return toValue(rawValue(makeList(elements)), env);
}

void expectSame(const value &got, const value &want, const std::string &what) {
    EXPECT_EQ(got.tp(), want.tp()) << what;
    EXPECT_EQ(toString(got), toString(want)) << what;
    EXPECT_EQ(isFunction(got), isFunction(want)) << what;
    if (got.tp() == valueType::typeList && want.tp() == valueType::typeList) {
        EXPECT_EQ(toTokens(got)->tokens, toTokens(want)->tokens) << what;
    }
}

TEST(listOperations, buildAsTheTextRulesDo) {
    envRef env = newEnvironment();
    auto all = samples(env);
    for (const sample &x : all) {
        for (const sample &y : all) {
            std::string what = toString(x.val) + " , " + toString(y.val);
            strings sentence = isListSample(x) ? x.elements : strings{toString(x.val)};
            strings second = isListSample(y) ? y.elements : strings{toString(y.val)};
            sentence.insert(sentence.end(), second.begin(), second.end());
            expectSame(call(opSentence, {x.val, y.val}, env), byText(sentence, env),
                       "sentence " + what);
            expectSame(call(opList, {x.val, y.val}, env),
                       byText({toString(x.val), toString(y.val)}, env), "list " + what);
            if (!isListSample(x)) continue;
            strings joined = x.elements;
            joined.push_back(toString(y.val));
            expectSame(call(opJoin, {x.val, y.val}, env), byText(joined, env), "join " + what);
        }
    }
}

TEST(listOperations, takeApartAsTheTextRulesDo) {
    envRef env = newEnvironment();
    for (const sample &x : samples(env)) {
        if (!isListSample(x) || x.elements.empty()) continue;
        const strings &e = x.elements;
        auto alone = [&env](const std::string &element) {
            return toValue(rawValue(element.starts_with('[') ? element : '"' + element), env);
        };
        std::string what = toString(x.val);
        expectSame(call(opFirst, {x.val}, env), alone(e.front()), "first " + what);
        expectSame(call(opLast, {x.val}, env), alone(e.back()), "last " + what);
        expectSame(call(opButFirst, {x.val}, env), byText(strings(e.begin() + 1, e.end()), env),
                   "butfirst " + what);
        expectSame(call(opButLast, {x.val}, env), byText(strings(e.begin(), e.end() - 1), env),
                   "butlast " + what);
    }
}

// Growing a list that another value still holds leaves that value as it was, at either end and
// however often the same list grows.
TEST(listOperations, growthLeavesOtherListsAlone) {
    envRef env = newEnvironment();
    value base = call(opJoin, {toValue(rawValue("[ a ]"), env), wordValue("\"b")}, env);
    value back1 = call(opJoin, {base, wordValue("\"c")}, env);
    value back2 = call(opJoin, {base, wordValue("\"d")}, env);
    value front1 = call(opSentence, {wordValue("\"e"), base}, env);
    value front2 = call(opSentence, {wordValue("\"f"), base}, env);
    value both = call(opSentence, {back1, front2}, env);
    value shorter = call(opButLast, {back1}, env);
    value regrown = call(opJoin, {shorter, wordValue("\"g")}, env);
    EXPECT_EQ(toString(base), "[ a b ]");
    EXPECT_EQ(toString(back1), "[ a b c ]");
    EXPECT_EQ(toString(back2), "[ a b d ]");
    EXPECT_EQ(toString(front1), "[ e a b ]");
    EXPECT_EQ(toString(front2), "[ f a b ]");
    EXPECT_EQ(toString(both), "[ a b c f a b ]");
    EXPECT_EQ(toString(shorter), "[ a b ]");
    EXPECT_EQ(toString(regrown), "[ a b g ]");
}

} // namespace

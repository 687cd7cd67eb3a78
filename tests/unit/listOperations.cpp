// The list and word operations on lists held as elements give exactly what the text rules give:
// element texts joined into list text and read back, for lists whose text is not in the form
// the list reader writes as well.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "env.h"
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

// Whether some run reached from the list holds a list that leads back to it: the run would hold
// itself, and neither would ever be freed.
bool reachesARunTwice(const value &list) {
    struct level {
        const elementRun *run;
        std::size_t next;
    };
    std::unordered_set<const elementRun *> open, done;
    std::vector<level> path;
    auto enter = [&](const value &slot) {
        const listPayload *nested = slot.listPart();
        if (!nested || !nested->run || done.contains(nested->run.get())) return false;
        if (!open.insert(nested->run.get()).second) return true;
        path.push_back({nested->run.get(), nested->run->lo});
        return false;
    };
    if (enter(list)) return true;
    while (!path.empty()) {
        level &top = path.back();
        if (top.next == top.run->hi) {
            open.erase(top.run);
            done.insert(top.run);
            path.pop_back();
        } else if (enter(top.run->slots[top.next++])) {
            return true;
        }
    }
    return false;
}

// The same on arguments that nothing else holds, so that a list among them may grow in place.
value callOnOwn(handler fn, value first, value second, const envRef &env) {
    std::vector<value> args;
    args.push_back(std::move(first));
    args.push_back(std::move(second));
    return call(fn, std::move(args), env);
}

// However a shared list that holds lists comes to be held by another, neither that list nor one
// that holds it grows in place into the shared list's run, which would then hold itself.
TEST(listOperations, growthNeverLetsARunHoldItself) {
    envRef env = newEnvironment();
    auto literal = [&env](const char *text) { return toValue(rawValue(text), env); };
    // a list of numbers with room at its end, held by nothing else
    auto roomy = [&] { return callOnOwn(opJoin, literal("[ 1 ]"), numberValue(0), env); };
    using made = std::function<value()>;
    const std::vector<std::pair<const char *, made>> deepLists{
        {"copied",
         [&] {
             return call(opJoin, {literal("[ [ [ 1 ] ] ]"), numberValue(2)}, env);
         }},
        {"grown in place", [&] { return callOnOwn(opJoin, roomy(), literal("[ [ 2 ] ]"), env); }},
    };
    using holding = std::function<value(const value &)>;
    const std::vector<std::pair<const char *, holding>> holders{
        {"itself", [](const value &deep) { return deep; }},
        {"a new list",
         [&](const value &deep) {
             return call(opList, {deep, numberValue(0)}, env);
         }},
        {"join in place", [&](const value &deep) { return callOnOwn(opJoin, roomy(), deep, env); }},
        {"sentence at the front in place",
         [&](const value &deep) {
             value front = sliceOf(call(opList, {deep, numberValue(0)}, env), 0, 1);
             return callOnOwn(opSentence, front, roomy(), env);
         }},
        {"element put in place", [&](const value &deep) { return withElement(roomy(), 0, deep); }},
        {"element put in a copy",
         [&](const value &deep) {
             value shared = roomy();
             return withElement(shared, 0, deep);
         }},
        {"number put in a copy",
         [&](const value &deep) {
             value shared = call(opList, {deep, numberValue(0)}, env);
             return withElement(shared, 1, numberValue(1));
         }},
        {"copy grown by a number",
         [&](const value &deep) {
             return call(opJoin, {call(opList, {deep, numberValue(0)}, env), numberValue(1)}, env);
         }},
    };
    for (const auto &[deepHow, makeDeep] : deepLists) {
        for (const auto &[how, hold] : holders) {
            std::string what = std::string(deepHow) + ", held by " + how;
            value deep = makeDeep();
            std::string text = toString(deep);
            value holder = hold(deep);
            for (const value &element : {holder, call(opList, {holder, numberValue(3)}, env)}) {
                value grown = call(opJoin, {deep, element}, env);
                EXPECT_FALSE(reachesARunTwice(grown)) << what;
            }
            EXPECT_EQ(toString(deep), text) << what;
        }
    }
}

// The count of the values that are over another run than the value before them.
template <typename runOfValue>
std::size_t runChanges(const std::vector<value> &values, runOfValue runOf) {
    std::size_t changes = 0;
    for (std::size_t k = 1; k < values.size(); ++k)
        changes += runOf(values[k]) != runOf(values[k - 1]);
    return changes;
}

// A list or word grown again and again while every earlier one is kept, by slices of a long
// list, by a long list, or at both ends in turn, is copied about once for each time it doubles,
// and every earlier one stays as it was.
TEST(listOperations, sharedGrowthCopiesOnlyAsOftenAsItDoubles) {
    envRef env = newEnvironment();
    std::vector<value> numbers;
    for (int k = 0; k < 5000; ++k)
        numbers.push_back(numberValue(k));
    value longList = listOfElements(numbers);
    const std::size_t steps = 500;
    std::vector<value> bySlices{emptyListValue()}, byLongList{emptyListValue()};
    for (std::size_t k = 0; k < steps; ++k) {
        value slice = sliceOf(longList, 10 * k, 10 * k + 10);
        bySlices.push_back(call(opJoin, {bySlices.back(), slice}, env));
        byLongList.push_back(call(opJoin, {byLongList.back(), longList}, env));
    }
    auto listRun = [](const value &list) { return list.listPart()->run.get(); };
    EXPECT_LE(runChanges(bySlices, listRun), 12u);
    EXPECT_LE(runChanges(byLongList, listRun), 12u);
    EXPECT_EQ(toString(sliceOf(bySlices.back(), steps - 1, steps)),
              "[ [ 4990 4991 4992 4993 4994 4995 4996 4997 4998 4999 ] ]");
    EXPECT_EQ(toString(bySlices[2]),
              "[ [ 0 1 2 3 4 5 6 7 8 9 ] [ 10 11 12 13 14 15 16 17 18 19 ] ]");

    std::vector<value> words{wordValue("\"a")};
    std::string expected = "a";
    for (std::size_t k = 0; k < steps; ++k) {
        value inner = call(opWord, {words.back(), wordValue("\"y")}, env);
        words.push_back(call(opWord, {wordValue("\"x"), inner}, env));
        expected = "x" + expected + "y";
    }
    auto wordRun = [](const value &word) { return word.textPart()->run.get(); };
    EXPECT_LE(runChanges(words, wordRun), 24u);
    EXPECT_EQ(toString(words.back()), expected);
    EXPECT_EQ(toString(words[3]), "xxxayyy");
}

} // namespace

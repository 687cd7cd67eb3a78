// Names with index paths: the recogniser, the splitting and index terms as integers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bind.h"
#include "error.h"

namespace {

using quill::isNameWithIndexText;

// Without the C++ escapes, the second indexed row reads "a[007\]: a quote, a name, then bracket
// groups with a backslash before the last closing bracket only. A group holds digits, a name, or a
// range with one colon whose sides may each be left out, so [:\] is accepted.
TEST(nameWithIndex, acceptsNamesWithIndexPaths) {
    const std::string_view cases[] = {
        "\"a",        "\"abc_1",     "\"Z9",           "\"a[1\\]",        "\"a[007\\]", "\"a[i\\]",
        "\"a[i_2\\]", "\"a[1:2\\]",  "\"a[i:j\\]",     "\"a[1:\\]",       "\"a[:1\\]",  "\"a[:\\]",
        "\"a[i:2\\]", "\"m[1][0\\]", "\"m[1][i][:\\]", "\"m[:][j:][k\\]",
    };
    for (auto text : cases)
        EXPECT_TRUE(isNameWithIndexText(text)) << text;
}

// A name has to start with a letter, so a leading digit or underscore is refused, in an index name
// as well. Signs, spaces, decimal points and a second colon have no place in a group, and even a
// line end after the last group spoils the match.
TEST(nameWithIndex, refusesEverythingElse) {
    const std::string_view cases[] = {
        "",
        "\"",
        "a",
        "a[1\\]",
        "\"1x",
        "\"_a",
        "\"a b",
        "\"a-b",
        "\"a[1]",        // the last group needs its escape
        "\"a[1\\]\\]",   // nothing after the last group
        "\"a[1\\][2\\]", // only the last group is escaped
        "\"a[\\]",
        "\"a[]",
        "\"a[-1\\]",
        "\"a[+1\\]",
        "\"a[1:2:3\\]",
        "\"a[::\\]",
        "\"a[1x\\]",
        "\"a[_i\\]",
        "\"a[ 1\\]",
        "\"a[1\\] ",
        "\"a[1\\]\n",
        "\"a[1",
        "\"a[1\\",
        "\"a[[1\\]",
        "\"a[1]]",
        "\"a[1]\\]",
        "\"a1]",
        "\"a[1.5\\]",
        "\"\\[a",
    };
    for (auto text : cases)
        EXPECT_FALSE(isNameWithIndexText(text)) << text;
}

// Splitting drops the quote, the brackets and the final backslash but leaves ranges in one piece:
// "a[1][i:j\] gives the name a and the index texts 1 and i:j. A name without groups gives an empty
// index.
TEST(nameWithIndex, splitsNameAndIndexTexts) {
    struct {
        std::string_view text;
        std::string_view name;
        std::vector<std::string> index;
    } const cases[] = {
        {"\"a", "a", {}},
        {"\"a[1\\]", "a", {"1"}},
        {"\"a[1][i:j\\]", "a", {"1", "i:j"}},
        {"\"long_name[:][2:][:k\\]", "long_name", {":", "2:", ":k"}},
    };
    for (const auto &c : cases) {
        quill::nameWithIndex parts = quill::toNameWithIndex(quill::wordValue(std::string(c.text)));
        EXPECT_EQ(parts.name, c.name) << c.text;
        EXPECT_EQ(parts.index, c.index) << c.text;
    }
}

TEST(nameWithIndex, refusesToSplitOtherTexts) {
    try {
        (void)quill::toNameWithIndex(quill::wordValue("\"a[1]"));
        // Without this line a call that raises nothing would let the test pass.
        FAIL() << "no error";
    } catch (const quill::error &e) {
        EXPECT_EQ(e.text, "name: invalid name");
    }
}

// An index term read in a chain whose variables hold every kind of value.
TEST(indexTerm, readsDigitsAndVariables) {
    // Variables are bound under bare names, without the quote that starts a word, and the chain
    // holds this environment in its first place with nothing in the other two.
    auto env = quill::newEnvironment();
    auto bind = [&env](std::string name, quill::value val) { env->set(name, std::move(val)); };
    bind("two", quill::numberValue(2));
    bind("minus", quill::numberValue(-3));
    bind("negZero", quill::numberValue(-0.0));
    // Exactly -2^63, which a double can hold, so the lowest 64-bit integer must survive the
    // conversion.
    bind("lowest", quill::numberValue(-9223372036854775808.0));
    bind("highest", quill::numberValue(9223372036854774784.0)); // largest double below 2^63
    // A word may carry one sign before its digits; the next test shows that two signs, or a sign
    // alone, are refused.
    bind("plusWord", quill::wordValue("\"+5"));
    bind("minusWord", quill::wordValue("\"-7"));
    quill::envs chain{env, nullptr, nullptr};

    // Digit terms give their own value and names give that of their variable. The lowest integer
    // is written as a subtraction because 9223372036854775808 does not fit a signed 64-bit
    // literal.
    struct {
        std::string_view term;
        std::int64_t expected;
    } const cases[] = {
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", 9223372036854775807},
        {"two", 2},
        {"minus", -3},
        {"negZero", 0},
        {"lowest", -9223372036854775807 - 1},
        {"highest", 9223372036854774784},
        {"plusWord", 5},
        {"minusWord", -7},
    };
    for (auto [term, expected] : cases)
        EXPECT_EQ(quill::toInt(quill::rawValue(std::string(term)), chain), expected) << term;
}

// A number with a fraction is refused, not cut: half holds 1.5 and gives an error instead of 1.
TEST(indexTerm, refusesWhatNamesNoInteger) {
    auto env = quill::newEnvironment();
    auto bind = [&env](std::string name, quill::value val) { env->set(name, std::move(val)); };
    bind("half", quill::numberValue(1.5));
    bind("notANumber", quill::numberValue(std::nan("")));
    bind("infinite", quill::numberValue(HUGE_VAL));
    bind("minusInfinite", quill::numberValue(-HUGE_VAL));
    // One past the largest 64-bit integer. Converting this, an infinity or NaN to std::int64_t is
    // undefined in C++, so the range has to be tested before the conversion.
    bind("twoTo63", quill::numberValue(9223372036854775808.0));
    bind("huge", quill::numberValue(1e300));
    bind("truth", quill::boolValue(true));
    bind("elements", quill::emptyListValue());
    bind("doubleSign", quill::wordValue("\"+-5"));
    bind("justSign", quill::wordValue("\"-"));
    bind("trailing", quill::wordValue("\"5x"));
    bind("emptyWord", quill::wordValue("\""));
    bind("wordDigitsTooBig", quill::wordValue("\"9223372036854775808"));
    quill::envs chain{env, nullptr, nullptr};

    // The first two terms are digits too large for 64 bits, the third is a range instead of one
    // integer, and unbound has no variable behind it. The others name the bindings above, and the
    // same error text covers them all.
    const std::string_view cases[] = {
        "99999999999999999999",
        "9223372036854775808",
        "1:2",
        "unbound",
        "half",
        "notANumber",
        "infinite",
        "minusInfinite",
        "twoTo63",
        "huge",
        "truth",
        "elements",
        "doubleSign",
        "justSign",
        "trailing",
        "emptyWord",
        "wordDigitsTooBig",
    };
    for (auto term : cases) {
        try {
            (void)quill::toInt(quill::rawValue(std::string(term)), chain);
            // Unlike FAIL, this does not leave the test, so the remaining terms are still tried.
            ADD_FAILURE() << term << ": no error";
        } catch (const quill::error &e) {
            EXPECT_EQ(e.text, "int: invalid integer") << term;
        }
    }
}

} // namespace

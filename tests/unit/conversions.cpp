// Word text, list text, the tests and conversions of values, and the filling of error texts.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "env.h"
#include "error.h"
#include "type.h"

namespace {

using namespace quill;
using strings = std::vector<std::string>;

// The text of the error that f raises, or "" when it raises none.
template <class F> std::string errorOf(F f) {
    // Only quill's error type is turned into text here. Any other exception leaves f and this
    // helper and fails the running test, so a wrong exception type cannot pass for a wrong
    // message.
    try {
        f();
    } catch (const error &e) {
        return e.text;
    }
    return "";
}

// The text takes the same conversion as any raw value, so the result carries a list tag only if
// the text is a plain list: "12" would come back a number, and "[ [ x ] [ y ] ]" a function.
value listValue(std::string_view text) {
    return toValue(rawValue(std::string(text)), quill::newEnvironment());
}

// Only a bare bracket right after the quote or at the very end gains a backslash; inner ones stay,
// so "[[a escapes just its first. In "abc\] the bracket is already escaped and nothing changes,
// but in "abc\\] the two backslashes form an escaped backslash, which leaves the bracket bare, so
// a third is added.
TEST(wordText, escapesBracketsAtTheEdges) {
    struct {
        std::string_view token, word;
    } const cases[] = {
        {"\"", "\""},           {"\"abc", "\"abc"},       {"\"[abc", "\"\\[abc"},
        {"\"abc]", "\"abc\\]"}, {"\"abc\\]", "\"abc\\]"}, {"\"abc\\\\]", "\"abc\\\\\\]"},
        {"\"]", "\"\\]"},       {"\"[", "\"\\["},         {"\"[]", "\"\\[\\]"},
        {"\"a]]", "\"a]\\]"},   {"\"a[b]c", "\"a[b]c"},   {"\"[[a", "\"\\[[a"},
    };
    for (auto [token, word] : cases) {
        value val = parseWord(token);
        EXPECT_EQ(val.tp(), valueType::typeWord) << token;
        EXPECT_EQ(val.word(), word) << token;
    }
}

TEST(wordText, removesEscapes) {
    struct {
        std::string_view text, plain;
    } const cases[] = {
        {"a\\]", "a]"}, {"\\[a", "[a"}, {"a\\\\b", "a\\b"}, {"a\\\\\\]", "a\\]"},
        {"a\\", "a"},   {"\\", ""},     {"", ""},           {"plain", "plain"},
    };
    for (auto [text, plain] : cases)
        EXPECT_EQ(escapeWord(text), plain) << text;
}

TEST(listText, joinsElementsWithSingleSpaces) {
    EXPECT_EQ(makeList(strings{}), "[ ]");
    EXPECT_EQ(makeList(strings{"a", "b"}), "[ a b ]");
    EXPECT_EQ(makeList(strings{"a", "[ b c ]"}), "[ a [ b c ] ]");
    // Elements are joined without a check, so an empty one leaves two spaces in a row. The split
    // test below reads that same text back as an empty element followed by a.
    EXPECT_EQ(makeList(strings{"", "a"}), "[  a ]");
}

TEST(listText, splitsIntoElementsAndTokens) {
    struct {
        std::string_view text;
        // The elements are those of the outermost list, a nested list counting as one text, while
        // the tokens are all the pieces between single spaces, outer brackets included. The
        // irregular rows fit one rule: the first and last tokens stand for the outer brackets
        // whatever they hold. Thus "[a b ]" gives just b, and "[ a b" loses its b.
        strings elements, tokens;
    } const cases[] = {
        {"[ ]", {}, {"[", "]"}},
        {"[ a [ b c ] d ]", {"a", "[ b c ]", "d"}, {"[", "a", "[", "b", "c", "]", "d", "]"}},
        {"[ [ x ] [ ] ]", {"[ x ]", "[ ]"}, {"[", "[", "x", "]", "[", "]", "]"}},
        // text that is not in the form the list reader writes
        {"[  a ]", {"", "a"}, {"[", "", "a", "]"}},
        {"[a b ]", {"b"}, {"[a", "b", "]"}},
        {"[ a b", {"a"}, {"[", "a", "b"}},
        {"[ a [ b ]", {"a"}, {"[", "a", "[", "b", "]"}},
        {"[", {}, {"["}},
        {"[]", {}, {"[]"}},
    };
    for (const auto &c : cases) {
        listParts parts = parseList(c.text);
        EXPECT_EQ(parts.elements, c.elements) << c.text;
        EXPECT_EQ(parts.tokens, c.tokens) << c.text;
    }
}

// The very first character has to be an opening bracket: a single leading space is enough to be
// refused. A missing closing bracket is not an error, as the rows of the split test show.
TEST(listText, rejectsTextThatIsNoList) {
    EXPECT_EQ(errorOf([] { (void)parseList("abc"); }), "list: list expected (abc)");
    EXPECT_EQ(errorOf([] { (void)parseList(""); }), "list: list expected ()");
    EXPECT_EQ(errorOf([] { (void)parseList(" [ ]"); }), "list: list expected ( [ ])");
}

// The round trip holds because each element is either a single token or a list in the written
// form. An element such as "a b" would come back as two. The escaped brackets in d\] and \[ must
// not be counted as nesting, or the split would go wrong.
TEST(listText, readsBackWhatItWrites) {
    for (const strings &elements : {strings{}, strings{"a"}, strings{"a", "[ b [ c ] ]", "d\\]"},
                                    strings{"\\[", "[ ]", "x"}}) {
        EXPECT_EQ(parseList(makeList(elements)).elements, elements) << makeList(elements);
    }
}

// The order decides texts that fit several types: "12 with its quote is a number since numbers are
// tried before words, 1 is a number and not a boolean, and "true stays a word because words come
// before booleans.
TEST(toValue, triesNumberThenWordThenListThenBool) {
    struct {
        std::string_view text;
        valueType tp;
        std::string_view shown; // toString of the result
    } const cases[] = {
        {"12", valueType::typeNumber, "12"},
        {"\"12", valueType::typeNumber, "12"},
        {"-3.5", valueType::typeNumber, "-3.5"},
        {"inf", valueType::typeNumber, "+Inf"},
        {"\"inf", valueType::typeNumber, "+Inf"},
        {"\"nan", valueType::typeNumber, "NaN"},
        {"\"1e3", valueType::typeNumber, "1000"},
        {"0", valueType::typeNumber, "0"},
        {"1", valueType::typeNumber, "1"},
        {"\"abc", valueType::typeWord, "abc"},
        {"\"", valueType::typeWord, ""},
        {"\"true", valueType::typeWord, "true"},
        {"\"[", valueType::typeWord, "\\["},
        {"\"0x10", valueType::typeWord, "0x10"},
        {"[ a [ b ] ]", valueType::typeList, "[ a [ b ] ]"},
        {"t", valueType::typeBool, "true"},
        {"F", valueType::typeBool, "false"},
        {"TRUE", valueType::typeBool, "true"},
        {"False", valueType::typeBool, "false"},
    };
    auto env = quill::newEnvironment();
    for (auto [text, tp, shown] : cases) {
        value val = toValue(rawValue(std::string(text)), env);
        EXPECT_EQ(val.tp(), tp) << text;
        EXPECT_EQ(toString(val), shown) << text;
    }
    // Without a quote or brackets a text has to be a number or one of the accepted boolean
    // spellings. Mixed case such as tRUE is not among them, and 0x10 without an exponent is no
    // number, which is also why its quoted form above remains a word.
    for (std::string_view text : {"abc", "tRUE", "+nan", "0x10", "]", ""})
        EXPECT_EQ(errorOf([&] { (void)toValue(rawValue(std::string(text)), env); }),
                  "value: value expected")
            << text;
}

TEST(toValue, leavesTypedValuesAlone) {
    // As raw text this would become a number, but the word tag is already set and conversion
    // leaves it. The null environment works here because a value that already has its type is
    // handed back without needing one.
    value word = wordValue("\"12");
    EXPECT_EQ(toValue(word, nullptr).tp(), valueType::typeWord);
    EXPECT_EQ(toValue(boolValue(true), nullptr).tp(), valueType::typeBool);
}

TEST(toValue, makesAFunctionOfAListOfFunctionShape) {
    auto env = quill::newEnvironment();
    // Bound to 1 before the conversion and to 2 after it, this name shows which state the function
    // holds: the captured environment must still answer 1.
    env->set("a", numberValue(1));
    value func = toValue(rawValue("[ [ x y ] [ print :x ] ]"), env);
    ASSERT_TRUE(isFunction(func));
    // The two iterators come from separate calls, so this relies on both calls giving a view of
    // the same stored parameters. If toParams returned a fresh container each time, the pair would
    // not form a valid range.
    EXPECT_EQ(strings(toParams(func).begin(), toParams(func).end()), (strings{"x", "y"}));
    // The body's tokens keep its own outer brackets.
    EXPECT_EQ(toBody(func)->tokens, (strings{"[", "print", ":x", "]"}));
    strings elements;
    for (const value &e : toElements(func))
        elements.push_back(elementText(e));
    // A function still reads as the list it was made from, so list operations see two elements,
    // the parameter list and the body, in their written form.
    EXPECT_EQ(elements, (strings{"[ x y ]", "[ print :x ]"}));
    EXPECT_EQ(toString(func), "[ [ x y ] [ print :x ] ]");
    // the function keeps a copy of the environment, not the environment itself
    env->set("a", numberValue(2));
    ASSERT_TRUE(toCaptured(func));
    EXPECT_NE(toCaptured(func), env);
    EXPECT_EQ(toNumber(*toCaptured(func)->find("a")), 1);

    // Neither parameters nor body are required: two empty lists are enough for the function shape.
    value none = toValue(rawValue("[ [ ] [ ] ]"), env);
    ASSERT_TRUE(isFunction(none));
    EXPECT_TRUE(toParams(none).empty());

    // Each text breaks one condition of the shape: exactly two elements, both of them lists, the
    // first holding nothing but valid names. Failing any of them is no error; the value just stays
    // a plain list.
    for (std::string_view text : {"[ [ 1 ] [ y ] ]", "[ [ x 1 ] [ y ] ]", "[ [ x-y ] [ y ] ]",
                                  "[ x [ y ] ]", "[ [ x ] y ]", "[ [ x ] [ a ] [ b ] ]",
                                  // only the list reader's form counts: brackets as tokens
                                  "[[x] [y]]"}) {
        value plain = toValue(rawValue(std::string(text)), env);
        EXPECT_EQ(plain.tp(), valueType::typeList) << text;
        EXPECT_FALSE(isFunction(plain)) << text;
    }
}

// These tests can overlap: "12 as a word is also a number, and the number 1 is also a boolean
// while 12 is not. They also answer for raw values, which have no type tag yet, by looking at the
// text.
TEST(typeTests, readTagOrText) {
    struct {
        value val;
        bool word, list, number, boolean;
    } const cases[] = {
        {numberValue(12), false, false, true, false},
        {numberValue(1), false, false, true, true},
        {wordValue("\"12"), true, false, true, false},
        {wordValue("\"true"), true, false, false, true},
        {wordValue("\""), true, false, false, false},
        {boolValue(false), false, false, false, true},
        {listValue("[ 1 ]"), false, true, false, false},
        {rawValue("[ 1 ]"), false, true, false, false},
        {rawValue("\"abc"), true, false, false, false},
        {rawValue("0x1p4"), false, false, true, false},
    };
    for (const auto &c : cases) {
        // toString raises an error for a raw value, so a raw value is shown by its own text.
        // Values whose word text is empty go through toString instead.
        std::string shown = c.val.word().empty() ? toString(c.val) : std::string(c.val.word());
        EXPECT_EQ(isWord(c.val), c.word) << shown;
        EXPECT_EQ(isList(c.val), c.list) << shown;
        EXPECT_EQ(isNumber(c.val), c.number) << shown;
        EXPECT_EQ(isBool(c.val), c.boolean) << shown;
    }
}

// A number value holds its double in the bits the other values hold their tags in: every double
// must stay a number, a NaN of any sign and payload among them, and read back as it was.
TEST(values, keepEveryDoubleANumber) {
    const std::uint64_t patterns[] = {
        0x0000'0000'0000'0000, // 0
        0x8000'0000'0000'0000, // -0
        0x0000'0000'0000'0001, // the least subnormal
        0x7FEF'FFFF'FFFF'FFFF, // the greatest finite
        0xFFEF'FFFF'FFFF'FFFF, // the least finite
        0x7FF0'0000'0000'0000, // +Inf
        0xFFF0'0000'0000'0000, // -Inf
        0x7FF8'0000'0000'0000, // the quiet NaN
        0xFFF8'0000'0000'0000, // the NaN of 0 * Inf on x86-64
        0x7FF0'0000'0000'0001, // a signalling NaN
        0xFFF9'0000'0000'0000, 0xFFFA'1234'5678'9ABC, 0xFFFB'FFFF'FFFF'FFFF,
        0xFFFF'FFFF'FFFF'FFFF, // NaNs with the bits of tags
    };
    for (std::uint64_t bits : patterns) {
        double num = std::bit_cast<double>(bits);
        value val = numberValue(num);
        // The second copy has been stored in a list and read out again, so both ways of holding a
        // number are checked. The element is copied before the temporary list is destroyed at the
        // end of the statement.
        value inList = toElements(listOfElements({val, val}))[1];
        for (const value &read : {val, inList}) {
            EXPECT_EQ(read.tp(), valueType::typeNumber) << std::hex << bits;
            EXPECT_EQ(read.listPart(), nullptr) << std::hex << bits;
            EXPECT_EQ(read.textPart(), nullptr) << std::hex << bits;
            // A NaN is only required to remain a NaN, not to keep its payload. Everything else is
            // compared by its bits, since == would accept 0 in place of -0.
            if (std::isnan(num))
                EXPECT_TRUE(std::isnan(read.num())) << std::hex << bits;
            else
                EXPECT_EQ(std::bit_cast<std::uint64_t>(read.num()), bits) << std::hex << bits;
            EXPECT_EQ(toString(read), formatNumber(num)) << std::hex << bits;
        }
    }
}

TEST(values, keepTheirTagAndPayloadThroughCopiesAndMoves) {
    value none;
    EXPECT_EQ(none.tp(), valueType::typeUnknown);
    EXPECT_EQ(none.listPart(), nullptr);
    EXPECT_EQ(none.textPart(), nullptr);
    EXPECT_EQ(none.word(), "");
    // Two empty values do not count as sharing: there has to be a payload to share.
    EXPECT_FALSE(sharesPayload(none, value()));

    for (bool b : {false, true}) {
        value copy = boolValue(b);
        EXPECT_EQ(copy.tp(), valueType::typeBool);
        EXPECT_EQ(copy.b(), b);
        // The accessors do not convert: num() is 0 for true as well as for false.
        EXPECT_EQ(copy.num(), 0);
        EXPECT_EQ(copy.textPart(), nullptr);
    }

    value word = wordValue("\"abc");
    value list = listValue("[ 1 2 ]");
    value rawText = rawValue("[ 3 ]");
    // a list of function shape stays unconverted until it captures an environment
    value rawList = listLiteral("[ [ x ] [ x ] ]");
    // Both raw rows have the unknown tag and differ only in payload, text in one and a list in the
    // other. So the tag alone does not tell which part a value holds, and textPart and listPart
    // are checked separately.
    struct {
        const value &original;
        valueType tp;
        bool text;
    } const cases[] = {
        {word, valueType::typeWord, true},
        {list, valueType::typeList, false},
        {rawText, valueType::typeUnknown, true},
        {rawList, valueType::typeUnknown, false},
    };
    for (const auto &c : cases) {
        value copy = c.original;
        // Copying shares the payload instead of duplicating it. The move then hands that share on
        // and leaves the source as empty as a default value, with no tag and no payload.
        EXPECT_TRUE(sharesPayload(copy, c.original));
        value moved = std::move(copy);
        EXPECT_EQ(copy.tp(), valueType::typeUnknown);  // NOLINT: the moved-from value is empty
        EXPECT_EQ(copy.listPart(), nullptr);           // NOLINT
        EXPECT_FALSE(sharesPayload(copy, c.original)); // NOLINT
        EXPECT_EQ(moved.tp(), c.tp);
        EXPECT_EQ(moved.textPart() != nullptr, c.text);
        EXPECT_EQ(moved.listPart() != nullptr, !c.text);
        EXPECT_EQ(moved.num(), 0);
        EXPECT_FALSE(moved.b());
        EXPECT_EQ(moved.word(), c.original.word());
        // The word is compared with the list and all the others with the word, so no row is ever
        // compared with itself.
        EXPECT_FALSE(sharesPayload(moved, c.tp == valueType::typeWord ? list : word));
    }
}

TEST(typeTests, convertBooleans) {
    struct {
        value val;
        // nullopt marks a value that isBool refuses and toBool raises an error for; the loop
        // checks that the two agree. Among numbers only 0, -0 and 1 convert, and the word "1 is
        // accepted as that number would be.
        std::optional<bool> b;
    } const cases[] = {
        {boolValue(true), true},
        {numberValue(0), false},
        {numberValue(-0.0), false},
        {numberValue(1), true},
        {numberValue(2), std::nullopt},
        {wordValue("\"t"), true},
        {wordValue("\"F"), false},
        {wordValue("\"True"), true},
        {wordValue("\"FALSE"), false},
        {wordValue("\"1"), true},
        {wordValue("\"yes"), std::nullopt},
        {wordValue("\"tRUE"), std::nullopt},
        {wordValue("\""), std::nullopt},
        {rawValue("f"), false},
        {listValue("[ ]"), std::nullopt},
    };
    for (const auto &c : cases) {
        std::string shown = c.val.word().empty() ? toString(c.val) : std::string(c.val.word());
        EXPECT_EQ(isBool(c.val), c.b.has_value()) << shown;
        if (c.b)
            EXPECT_EQ(toBool(c.val), *c.b) << shown;
        else
            EXPECT_EQ(errorOf([&] { (void)toBool(c.val); }), "bool: invalid bool") << shown;
    }
}

TEST(typeTests, emptyOnlyForWordsAndLists) {
    EXPECT_TRUE(isEmpty(wordValue("\"")));
    EXPECT_FALSE(isEmpty(wordValue("\"a")));
    EXPECT_TRUE(isEmpty(emptyListValue()));
    EXPECT_TRUE(isEmpty(listValue("[ ]")));
    EXPECT_FALSE(isEmpty(listValue("[ [ ] ]")));
    // The raw value is a lone quote, an empty word by its text, yet it is refused: emptiness goes
    // by the tag, unlike isWord, which accepts raw text.
    for (const value &val : {numberValue(0), boolValue(true), rawValue("\"")})
        EXPECT_EQ(errorOf([&] { (void)isEmpty(val); }), "empty: word or list expected");
}

TEST(typeTests, numbersAndNamesFailWithTheirMessages) {
    // Underscores between digits are skipped in reading a number.
    EXPECT_EQ(toNumber(wordValue("\"1_000")), 1000);
    EXPECT_EQ(errorOf([] { (void)toNumber(wordValue("\"abc")); }), "number: invalid number");
    // The conversion goes one way only: the number 1 passes as a boolean, but true is no number.
    EXPECT_EQ(errorOf([] { (void)toNumber(boolValue(true)); }), "number: invalid number");
    EXPECT_EQ(toName(wordValue("\"a_1")), "a_1");
    EXPECT_EQ(errorOf([] { (void)toName(wordValue("\"1a")); }), "name: invalid name");
    EXPECT_EQ(errorOf([] { (void)toName(numberValue(5)); }), "name: invalid name");
}

TEST(toString, writesTheElementOfEachTag) {
    EXPECT_EQ(toString(numberValue(1e6)), "1e+06");
    EXPECT_EQ(toString(numberValue(3.14159)), "3.14159");
    // Writing a word drops its leading quote but keeps its escapes, so the text can stand as an
    // element of a list without its bracket being taken for the list's end.
    EXPECT_EQ(toString(wordValue("\"a\\]")), "a\\]");
    EXPECT_EQ(toString(wordValue("\"")), "");
    EXPECT_EQ(toString(listValue("[ a [ b c ] ]")), "[ a [ b c ] ]");
    EXPECT_EQ(toString(emptyListValue()), "[ ]");
    EXPECT_EQ(toString(boolValue(true)), "true");
    EXPECT_EQ(toString(boolValue(false)), "false");
    // Even text that would convert to a number is refused until toValue has given it a type.
    EXPECT_EQ(errorOf([] { (void)toString(rawValue("12")); }), "string: value expected");
}

// The leading quote is part of the tested text, so a alone fails. Letters are ASCII only: the two
// bytes of a UTF-8 é are refused at the start and later on. The last row checks that a name of
// 100000 letters is still accepted.
TEST(names, acceptOnlyALetterThenLettersDigitsUnderscores) {
    struct {
        std::string text;
        bool name;
    } const cases[] = {
        {"\"a_1", true},
        {"\"A", true},
        {"\"abcXYZ09_", true},
        {"\"1a", false},
        {"\"_a", false},
        {"\"a.b", false},
        {"\"a-b", false},
        {"\"a b", false},
        {"\"", false},
        {"a", false},
        {"\"\"a", false},
        {"\"a\n", false},
        {"\"\xc3\xa9", false},
        {"\"a\xc3\xa9", false},
        {"", false},
        {"\"[a", false},
        {"\"" + std::string(100000, 'a'), true},
    };
    for (const auto &c : cases) {
        // The trace is cut to 20 characters so that a failure on the very long name stays
        // readable.
        EXPECT_EQ(isNameText(c.text), c.name) << c.text.substr(0, 20);
        EXPECT_EQ(isName(wordValue(c.text)), c.name) << c.text.substr(0, 20);
    }
    EXPECT_FALSE(isName(numberValue(5)));
    EXPECT_FALSE(isName(boolValue(true)));
}

TEST(errorText, fillsPlaceholdersInOrder) {
    EXPECT_EQ(
        fillMessage("get: %s (%s)", {std::string_view("name not found"), std::string_view("x")}),
        "get: name not found (x)");
    EXPECT_EQ(fillMessage("list: %s (%d / %d)", {std::string_view("index out of bound"),
                                                 std::int64_t{-1}, std::int64_t{3}}),
              "list: index out of bound (-1 / 3)");
    // The doubled percent sign writes one and uses up no filling, so 7.5 goes to the first %f and
    // -0.0 to the second, which keeps its sign.
    EXPECT_EQ(fillMessage("mod: %s (%f %% %f)", {std::string_view("division by zero"), 7.5, -0.0}),
              "mod: division by zero (7.500000 % -0.000000)");
    // a filling is copied as it is, even when it holds a placeholder itself
    EXPECT_EQ(fillMessage("script: %s (%s)",
                          {std::string_view("file error"), std::string_view("%s.txt")}),
              "script: file error (%s.txt)");
}

TEST(errorText, writesNumbersWithSixDecimals) {
    struct {
        double num;
        std::string_view text;
    } const cases[] = {
        {0, "0.000000"},
        {-0.0, "-0.000000"},
        {1, "1.000000"},
        {-2.5, "-2.500000"},
        {1e20, "100000000000000000000.000000"},
        {2.5e-7, "0.000000"},    // just below half a millionth
        {2.5e-6, "0.000003"},    // just above the halfway point
        {0.0078125, "0.007812"}, // exactly halfway: to even
        {0.0234375, "0.023438"},
        {1.0000005, "1.000001"},
        {123.4567895, "123.456789"},
        {HUGE_VAL, "+Inf"},
        {-HUGE_VAL, "-Inf"},
        {std::nan(""), "NaN"},
    };
    for (auto [num, text] : cases)
        EXPECT_EQ(formatFixed(num), text) << text;
    // The greatest double has 309 digits before the point; the point and six decimals add 7, so
    // the text needs room for 316 characters.
    EXPECT_EQ(formatFixed(1.7976931348623157e308).size(), 309u + 7u);
}

// Whatever ends a run is reported in the form of an error text, never left to abort the process.
TEST(errorText, reportsAnyException) {
    // Exception pointers let unrelated types share one table. An error's text passes unchanged,
    // and bad_alloc has a text of its own, so it must be told apart before the general case for
    // standard exceptions, which it also belongs to. Those are wrapped around their what(), and
    // the thrown int has none to show. The wording for io_error comes from the platform's
    // libraries.
    struct {
        std::exception_ptr failure;
        std::string_view text;
    } const cases[] = {
        {std::make_exception_ptr(error{"get: name not found (x)"}), "get: name not found (x)"},
        {std::make_exception_ptr(std::bad_alloc()), "out of memory"},
        {std::make_exception_ptr(std::length_error("basic_string::_M_create")),
         "internal: unexpected exception (basic_string::_M_create)"},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error))),
         "internal: unexpected exception (Input/output error)"},
        {std::make_exception_ptr(42), "internal: unexpected exception (not a standard exception)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failureText(c.failure), c.text);
}

} // namespace

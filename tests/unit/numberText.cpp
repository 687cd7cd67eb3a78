// Number text in both directions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "type.h"

namespace {

using quill::formatNumber;
using quill::parseNumber;

// Shortest means the fewest digits that still identify the double, not the fewest characters:
// 1234567 becomes 1.234567e+06. The rows on either side of a switch of form pin it down: 999999
// stays plain while 1e6 takes an exponent, and 0.0001 stays plain while 0.00001 becomes 1e-05.
TEST(numberText, writesShortestText) {
    struct {
        double num;
        std::string_view text;
    } const cases[] = {
        {3, "3"},
        {-12.5, "-12.5"},
        {100000, "100000"},
        {999999, "999999"},
        {-999999, "-999999"},
        {5000, "5000"},
        {-999999.5, "-999999.5"},
        {1e6, "1e+06"},
        {1234567, "1.234567e+06"},
        {123456.789, "123456.789"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {3.14159, "3.14159"},
        {1e21, "1e+21"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.0, "0"},
        {-0.0, "-0"},
        {HUGE_VAL, "+Inf"},
        {-HUGE_VAL, "-Inf"},
        {std::nan(""), "NaN"},
        {-1e-7, "-1e-07"},
        {120, "120"},
        {0.012, "0.012"},
    };
    // Comparing text lets the NaN and -0 rows count, since as doubles NaN equals nothing and -0
    // equals 0.
    for (auto [num, text] : cases)
        EXPECT_EQ(formatNumber(num), text) << text;
}

// An underscore may stand between digits or right after 0x, and hexadecimal needs a p exponent, a
// power of two: 0x1.8p1 is 1.5 * 2 = 3. Text too small for a double reads as zero.
TEST(numberText, readsEveryForm) {
    struct {
        std::string_view text;
        double num;
    } const cases[] = {
        {"7", 7},
        {"007", 7},
        {"7.", 7},
        {".7", 0.7},
        {"7.25", 7.25},
        {"+5", 5},
        {"-5", -5},
        {"1E3", 1000},
        {"1e+06", 1e6},
        {"1e-2", 0.01},
        {"1_000", 1000},
        {"1e1_0", 1e10},
        {"0x10p0", 16},
        {"0x1.8p1", 3},
        {"0x1p-2", 0.25},
        {"0X1P4", 16},
        {"0x_1p0", 1},
        {"-0x1p0", -1},
        {"0xA_Fp0", 175},
        {"1e-400", 0},
        {"5e-324", 5e-324},
        {"inf", HUGE_VAL},
        {"-Infinity", -HUGE_VAL},
        {"+INF", HUGE_VAL},
        {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (auto [text, num] : cases) {
        auto got = parseNumber(text);
        // ASSERT leaves the test here, so an empty optional is never dereferenced below.
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(*got, num) << text;
    }
    // The sign of a zero and NaN need their own checks, because == cannot see either.
    EXPECT_TRUE(std::signbit(*parseNumber("-1e-400")));
    EXPECT_TRUE(std::signbit(*parseNumber("-0")));
    EXPECT_TRUE(std::isnan(*parseNumber("NAN")));
    EXPECT_TRUE(std::isnan(*parseNumber("nan")));
}

// Overflow is refused, unlike underflow: 0x1p1024 is 2^1024, just past the largest double.
TEST(numberText, rejectsWhatIsNoNumber) {
    for (std::string_view text :
         {"",      "+",      "-",        ".",   "e5",   "1e",    "1e+",   "1.2.3", "12abc",
          " 12",   "12 ",    "0x10",     "0x",  "0xp1", "0x1p",  "in",    "infin", "infinityx",
          "+nan",  "-nan",   "_1",       "1_",  "1__0", "1_.5",  "1._5",  "1_e5",  "1e_5",
          "1e309", "-1e400", "0x1p1024", "--1", "+-1",  "1e1.5", "0x1.8", "0b1",   "1,5",
          "n",     "-i",     "nan1",     "x1",  "+n",   "i",     "-n",    "Nan5",  "+i"})
        EXPECT_FALSE(parseNumber(text).has_value()) << '"' << text << '"';
}

// Every text of the corpus reads as its recorded bits, or is rejected when those bits are an
// infinity; the text written for the bits reads back as the same bits.
TEST(numberText, agreesWithTheCorpus) {
    std::filesystem::path dir = NUMBER_CORPUS_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir;
    std::size_t checked = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt") continue;
        std::ifstream in(entry.path());
        std::string f16, f32, f64, text;
        // Each record is four fields split by white space; f16 and f32 are read only to get past
        // them.
        while (in >> f16 >> f32 >> f64 >> text) {
            auto bits = std::stoull(f64, nullptr, 16);
            auto got = parseNumber(text);
            // The bits of positive infinity mark text too large for a double; such records are not
            // counted in checked.
            if (bits == 0x7FF0000000000000ULL) {
                EXPECT_FALSE(got.has_value()) << text;
                continue;
            }
            ASSERT_TRUE(got.has_value()) << text;
            // Comparing bits tells -0 from 0.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), bits) << text;
            auto back = parseNumber(formatNumber(*got));
            ASSERT_TRUE(back.has_value()) << text;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), bits) << text;
            ++checked;
        }
    }
    // Without this floor, a directory with no .txt files or with unreadable ones would pass with
    // nothing compared.
    EXPECT_GT(checked, 20000u);
}

} // namespace

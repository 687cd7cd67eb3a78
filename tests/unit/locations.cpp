// The lines that show where in a source a token stands.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "location.h"

namespace {

using namespace quill;

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t k = 0; k < times; ++k)
        text += piece;
    return text;
}

// A long line is cut to about 200 characters around the token, with ... where it is cut, the
// caret under the token and every character whole.
TEST(locations, longLinesAreCutAroundTheToken) {
    struct {
        std::string text;
        std::size_t offset;
        std::string shown; // the first line
        std::size_t caretColumn, carets;
    } const cases[] = {
        // cut at both ends, the token 100 characters into what is shown
        {repeated("a", 150) + " :x " + repeated("b", 150), 151,
         "  at t:1:152: ..." + repeated("a", 99) + " :x " + repeated("b", 97) + "...", 117, 2},
        // the same in characters of two bytes
        {repeated("é", 150) + " :x " + repeated("é", 150), 301,
         "  at t:1:152: ..." + repeated("é", 99) + " :x " + repeated("é", 97) + "...", 117, 2},
        // near the start: cut at the end only
        {"print " + repeated("w", 500), 0, "  at t:1:1: print " + repeated("w", 194) + "...", 12,
         5},
        // near the end: cut at the start only, showing as much as fits
        {repeated("w", 500) + " :x", 501, "  at t:1:502: ..." + repeated("w", 197) + " :x", 215, 2},
        // a token longer than what is shown is marked up to the cut
        {":" + repeated("q", 1000), 0, "  at t:1:1: :" + repeated("q", 199) + "...", 12, 200},
    };
    for (const auto &c : cases) {
        location where{std::make_shared<sourceText>("t", c.text), c.offset, 0};
        EXPECT_EQ(locationLines(where), c.shown + "\n" + std::string(c.caretColumn, ' ') +
                                            std::string(c.carets, '^') + "\n")
            << c.text.substr(0, 20) << " at " << c.offset;
    }
}

// Control characters in a source's name would break or hide the line it is shown on.
TEST(locations, controlCharactersInNamesAreEscaped) {
    struct {
        std::string name, shown;
    } const cases[] = {
        {"plain é.quill", "plain é.quill"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"\x01\x1b[31m\x7f", "\\x01\\x1b[31m\\x7f"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(placeText({std::make_shared<sourceText>(c.name, "x"), 0, 0}), c.shown + ":1");
}

} // namespace

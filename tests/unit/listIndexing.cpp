// Element, range and splice on the top-level elements of a list, with their bounds errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "error.h"
#include "list.h"

namespace {

using quill::indexOfList;
using quill::rangeOfElements;
using quill::spliceList;

// Adding one to maxInt or negating minInt overflows a signed 64-bit integer, so the rows with
// these two show whether bounds tests and counts hold up without arithmetic that wraps round.
constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();

// Three top-level elements, the nested list being one of them, so the size shown in the messages
// is 3. The tables below hold references to this vector and to none instead of copies.
const std::vector<std::string> abxy = {"a", "b", "[ x y ]"};
const std::vector<std::string> none;

// The result text, or the error text when the call raises one.
std::string outcome(const std::function<std::string()> &call) {
    try {
        return call();
    } catch (const quill::error &e) {
        // The error text takes the place of the result, so one expected string serves rows that
        // succeed and rows that fail, and a call that fails unexpectedly shows its message in the
        // mismatch. Exceptions of other types pass through.
        return e.text;
    }
}

// Valid indexes run from 0 to size - 1. Index 3 on three elements is refused as (3 / 3), index
// then size, and an empty list refuses even 0. Negative indexes do not count from the end.
TEST(listIndexing, indexOfList) {
    struct {
        const std::vector<std::string> &list;
        std::int64_t index;
        std::string_view expected;
    } const cases[] = {
        {abxy, 0, "a"},
        {abxy, 2, "[ x y ]"},
        {abxy, 3, "list: index out of bound (3 / 3)"},
        {abxy, -1, "list: index out of bound (-1 / 3)"},
        {abxy, maxInt, "list: index out of bound (9223372036854775807 / 3)"},
        {abxy, minInt, "list: index out of bound (-9223372036854775808 / 3)"},
        {none, 0, "list: index out of bound (0 / 0)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outcome([&] { return indexOfList(c.list, c.index); }), c.expected) << c.index;
}

// The range takes index1 and stops before index2: 1 and 3 on abxyText give elements 1 and 2, b and
// [ x y ]. Both bounds may equal the size, and equal bounds give the empty list, not an error.
TEST(listIndexing, rangeOfElements) {
    // Named strings, because the rows keep references to them while the loop runs.
    const std::string abxyText = "[ a b [ x y ] ]", noneText = "[ ]";
    struct {
        const std::string &list;
        std::int64_t index1, index2;
        std::string_view expected;
    } const cases[] = {
        {abxyText, 1, 3, "[ b [ x y ] ]"},
        {abxyText, 0, 3, "[ a b [ x y ] ]"},
        {abxyText, 0, 0, "[ ]"},
        {abxyText, 3, 3, "[ ]"},
        {noneText, 0, 0, "[ ]"},
        {abxyText, 2, 1, "list: illegal range (2 : 1)"},
        {abxyText, 2, 5, "list: index out of bound (2 : 5 / 3)"},
        // bounds are tested before order
        {abxyText, 5, 1, "list: index out of bound (5 : 1 / 3)"},
        {abxyText, -1, 2, "list: index out of bound (-1 : 2 / 3)"},
        {abxyText, 1, -1, "list: index out of bound (1 : -1 / 3)"},
        {abxyText, minInt, maxInt,
         "list: index out of bound (-9223372036854775808 : 9223372036854775807 / 3)"},
        {abxyText, maxInt, minInt,
         "list: index out of bound (9223372036854775807 : -9223372036854775808 / 3)"},
        {abxyText, 0, maxInt, "list: index out of bound (0 : 9223372036854775807 / 3)"},
        {noneText, 0, 1, "list: index out of bound (0 : 1 / 0)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outcome([&] {
                      // The conversion to a list and back to text runs inside the call too, so an
                      // error raised there would also come out as the row's text.
                      return quill::toString(
                          rangeOfElements(quill::listLiteral(c.list), c.index1, c.index2));
                  }),
                  c.expected)
            << c.index1 << " : " << c.index2;
}

// Removes cnt elements from index on and puts the elements of val in their place. Unlike
// indexOfList it accepts an index equal to the size, which appends: index 3 with z gives [ a b [ x
// y ] z ]. A count of 0 inserts only, and an empty val removes only.
TEST(listIndexing, spliceList) {
    const std::vector<std::string> z = {"z"};
    // One element that is itself a list goes in as one nested list, while the two elements of the
    // next vector go in side by side.
    const std::vector<std::string> nested = {"[ e ]"};
    const std::vector<std::string> two = {"p", "q"};
    struct {
        const std::vector<std::string> &list;
        std::int64_t index, cnt;
        const std::vector<std::string> &val;
        std::string_view expected;
    } const cases[] = {
        {abxy, 1, 1, z, "[ a z [ x y ] ]"},
        {abxy, 0, 1, nested, "[ [ e ] b [ x y ] ]"},
        {abxy, 2, 1, two, "[ a b p q ]"},
        {abxy, 1, 1, none, "[ a [ x y ] ]"},
        {abxy, 1, 0, z, "[ a z b [ x y ] ]"},
        // the count is cut to what is left after index
        {abxy, 1, 5, z, "[ a z ]"},
        {abxy, 1, maxInt, z, "[ a z ]"},
        {abxy, 3, maxInt, z, "[ a b [ x y ] z ]"},
        // a negative count removes nothing
        {abxy, 1, -1, z, "[ a z b [ x y ] ]"},
        {abxy, 1, minInt, z, "[ a z b [ x y ] ]"},
        {abxy, 3, 1, z, "[ a b [ x y ] z ]"},
        {none, 0, 1, z, "[ z ]"},
        {abxy, 4, 1, z, "list: index out of bound (4 / 3)"},
        {abxy, -1, 1, z, "list: index out of bound (-1 / 3)"},
        {abxy, maxInt, maxInt, z, "list: index out of bound (9223372036854775807 / 3)"},
        {abxy, minInt, 1, z, "list: index out of bound (-9223372036854775808 / 3)"},
        {none, 1, 1, z, "list: index out of bound (1 / 0)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outcome([&] { return spliceList(c.list, c.index, c.cnt, c.val); }), c.expected)
            << c.index << ", " << c.cnt;
}

} // namespace

// List indexing and the word and list operations.
#include "list.h"

#include <algorithm>
#include <array>
#include <vector>

#include "env.h"
#include "error.h"

namespace quill {

std::size_t checkedIndex(std::int64_t index, std::size_t length) {
    auto size = static_cast<std::int64_t>(length);
    if (index < 0 || index >= size) raise(msg::listIndex, {msg::indexOutOfBound, index, size});
    return static_cast<std::size_t>(index);
}

std::string indexOfList(std::span<const std::string> list, std::int64_t index) {
    return list[checkedIndex(index, list.size())];
}

value rangeOfElements(value list, std::int64_t index1, std::int64_t index2) {
    auto length = static_cast<std::int64_t>(toElements(list).size());
    // bounds before order
    if (index1 < 0 || index1 > length || index2 < 0 || index2 > length)
        raise(msg::listRange, {msg::indexOutOfBound, index1, index2, length});
    if (index1 > index2) raise(msg::listOrder, {msg::illegalRange, index1, index2});
    return sliceOf(std::move(list), static_cast<std::size_t>(index1),
                   static_cast<std::size_t>(index2));
}

std::string spliceList(std::span<const std::string> list, std::int64_t index, std::int64_t cnt,
                       std::span<const std::string> val) {
    auto length = static_cast<std::int64_t>(list.size());
    if (index < 0 || index > length) raise(msg::listIndex, {msg::indexOutOfBound, index, length});
    // clamped without adding, so a huge count cannot overflow; a negative one removes nothing
    std::int64_t removed = std::clamp(cnt, std::int64_t{0}, length - index);
    auto before = list.first(static_cast<std::size_t>(index));
    auto after = list.subspan(static_cast<std::size_t>(index + removed));
    std::vector<std::string> elements(before.begin(), before.end());
    elements.insert(elements.end(), val.begin(), val.end());
    elements.insert(elements.end(), after.begin(), after.end());
    return makeList(elements);
}

namespace {

// A list whose elements do not all keep their places in list text: built as text and read
// back, as that text would be where it is converted.
value listThroughText(std::span<const value> slots) {
    std::vector<std::string> elements;
    elements.reserve(slots.size());
    for (const value &slot : slots)
        elements.push_back(elementText(slot));
    return rawValue(makeList(elements));
}

// A list with one more element, the element text of val, at one end.
value grownBy(value list, const value &val, listEnd side) {
    value slot = elementOf(val);
    if (nestsAsElement(slot)) return extended(std::move(list), {&slot, 1}, true, side);
    auto elements = toElements(list);
    std::vector<value> slots(elements.begin(), elements.end());
    slots.insert(side == listEnd::front ? slots.begin() : slots.end(), std::move(slot));
    return listThroughText(slots);
}

// The list of two elements, the element texts of val1 and val2.
value pairOf(const value &val1, const value &val2) {
    std::vector<value> slots{elementOf(val1), elementOf(val2)};
    if (!nestsAsElement(slots[0]) || !nestsAsElement(slots[1])) return listThroughText(slots);
    return listOfElements(std::move(slots));
}

// The checks of first, last, butfirst and butlast, in this order; inlined, as a call would cost
// more than they do.
[[gnu::always_inline]] inline void checkTakeApart(const value &val, std::string_view context) {
    if (!isWord(val) && !isList(val)) raise(context, {msg::wordOrListExpected});
    if (isEmpty(val)) raise(context, {msg::emptyWordOrList});
}

// The word text of one character, converted; made once for each of the 256.
value oneCharacter(char c) {
    static const std::array<value, 256> words = [] {
        std::array<value, 256> all;
        for (std::size_t k = 0; k < all.size(); ++k)
            all[k] = toValue(rawValue({'"', static_cast<char>(k)}), nullptr);
        return all;
    }();
    return words[static_cast<unsigned char>(c)];
}

// The first or the last character of a word, or element of a list; inlined into each handler,
// as a call costs about as much as taking a character.
[[gnu::always_inline]] inline value takeOne(const value &val, std::string_view context,
                                            listEnd side) {
    checkTakeApart(val, context);
    if (val.tp() == valueType::typeWord) {
        // characters are bytes of the word text, after its quote
        std::string_view chars = wordChars(val);
        return oneCharacter(side == listEnd::front ? chars.front() : chars.back());
    }
    auto elements = toElements(val);
    return elementValue(side == listEnd::front ? elements.front() : elements.back());
}

// A word or list without its first or its last character or element; inlined as takeOne is.
[[gnu::always_inline]] inline value dropOne(value val, std::string_view context, listEnd side) {
    checkTakeApart(val, context);
    if (val.tp() == valueType::typeWord) {
        std::size_t length = wordChars(val).size();
        return side == listEnd::front ? wordSlice(std::move(val), 1, length)
                                      : wordSlice(std::move(val), 0, length - 1);
    }
    std::size_t length = toElements(val).size();
    return side == listEnd::front ? sliceOf(std::move(val), 1, length)
                                  : sliceOf(std::move(val), 0, length - 1);
}

} // namespace

value opWord(const opContext &ctx) {
    value &val1 = ctx.arg[0];
    value &val2 = ctx.arg[1];
    if (!isWord(val1) || isList(val2)) raise(msg::word, {msg::wordExpected});
    if (isWord(val2)) return joinedWords(std::move(val1), std::move(val2));
    return grownWord(std::move(val1), toString(val2));
}

value opSentence(const opContext &ctx) {
    value &val1 = ctx.arg[0];
    value &val2 = ctx.arg[1];
    if (isList(val1) && isList(val2)) return concatenated(std::move(val1), std::move(val2));
    if (isList(val1)) return grownBy(std::move(val1), val2, listEnd::back);
    if (isList(val2)) return grownBy(std::move(val2), val1, listEnd::front);
    return pairOf(val1, val2);
}

value opList(const opContext &ctx) { return pairOf(ctx.arg[0], ctx.arg[1]); }

value opJoin(const opContext &ctx) {
    value &val1 = ctx.arg[0];
    if (!isList(val1)) raise(msg::join, {msg::listExpected});
    return grownBy(std::move(val1), ctx.arg[1], listEnd::back);
}

value opFirst(const opContext &ctx) { return takeOne(ctx.arg[0], msg::first, listEnd::front); }
value opLast(const opContext &ctx) { return takeOne(ctx.arg[0], msg::last, listEnd::back); }
value opButFirst(const opContext &ctx) {
    return dropOne(std::move(ctx.arg[0]), msg::butFirst, listEnd::front);
}
value opButLast(const opContext &ctx) {
    return dropOne(std::move(ctx.arg[0]), msg::butLast, listEnd::back);
}

} // namespace quill

// List indexing and the word and list operations.
#include "list.h"

#include <algorithm>
#include <vector>

#include "error.h"

namespace quill {

std::string indexOfList(std::span<const std::string> list, std::int64_t index) {
    auto length = static_cast<std::int64_t>(list.size());
    if (index < 0 || index >= length) raise(msg::listIndex, {msg::indexOutOfBound, index, length});
    return list[static_cast<std::size_t>(index)];
}

std::string rangeOfList(std::span<const std::string> list, std::int64_t index1,
                        std::int64_t index2) {
    auto length = static_cast<std::int64_t>(list.size());
    // bounds before order
    if (index1 < 0 || index1 > length || index2 < 0 || index2 > length)
        raise(msg::listRange, {msg::indexOutOfBound, index1, index2, length});
    if (index1 > index2) raise(msg::listOrder, {msg::illegalRange, index1, index2});
    return makeList(
        list.subspan(static_cast<std::size_t>(index1), static_cast<std::size_t>(index2 - index1)));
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

// A list's elements, or any other value as the one element that is its element text.
void appendElements(std::vector<std::string> &elements, const value &val) {
    if (isList(val)) {
        auto parts = toElements(val);
        elements.insert(elements.end(), parts.begin(), parts.end());
    } else {
        elements.push_back(toString(val));
    }
}

// A list element handed back on its own: a nested list stays list text, anything else becomes
// word text again.
std::string elementText(const std::string &element) {
    return element.starts_with('[') ? element : '"' + element;
}

// The checks of first, last, butfirst and butlast, in this order.
void checkTakeApart(const value &val, std::string_view context) {
    if (!isWord(val) && !isList(val)) raise(context, {msg::wordOrListExpected});
    if (isEmpty(val)) raise(context, {msg::emptyWordOrList});
}

enum class edge : bool { front, back };

// The first or the last character of a word, or element of a list.
value takeOne(const value &val, std::string_view context, edge side) {
    checkTakeApart(val, context);
    if (isWord(val)) {
        // characters are bytes of the word text, after its quote
        std::string_view text = val.word();
        return rawValue({'"', side == edge::front ? text[1] : text.back()});
    }
    auto elements = toElements(val);
    return rawValue(elementText(side == edge::front ? elements.front() : elements.back()));
}

// A word or list without its first or its last character or element.
value dropOne(const value &val, std::string_view context, edge side) {
    checkTakeApart(val, context);
    if (isWord(val)) {
        std::string_view text = val.word();
        std::string rest = side == edge::front ? '"' + std::string(text.substr(2))
                                               : std::string(text.substr(0, text.size() - 1));
        return rawValue(std::move(rest));
    }
    auto elements = toElements(val);
    return rawValue(
        makeList(side == edge::front ? elements.subspan(1) : elements.first(elements.size() - 1)));
}

} // namespace

value opWord(const opContext &ctx) {
    const value &val1 = ctx.arg[0];
    const value &val2 = ctx.arg[1];
    if (!isWord(val1) || isList(val2)) raise(msg::word, {msg::wordExpected});
    return wordValue(std::string(val1.word()) + toString(val2));
}

value opSentence(const opContext &ctx) {
    std::vector<std::string> elements;
    appendElements(elements, ctx.arg[0]);
    appendElements(elements, ctx.arg[1]);
    return rawValue(makeList(elements));
}

value opList(const opContext &ctx) {
    const std::string elements[] = {toString(ctx.arg[0]), toString(ctx.arg[1])};
    return rawValue(makeList(elements));
}

value opJoin(const opContext &ctx) {
    const value &val1 = ctx.arg[0];
    if (!isList(val1)) raise(msg::join, {msg::listExpected});
    std::vector<std::string> elements;
    appendElements(elements, val1);
    elements.push_back(toString(ctx.arg[1]));
    return rawValue(makeList(elements));
}

value opFirst(const opContext &ctx) { return takeOne(ctx.arg[0], msg::first, edge::front); }
value opLast(const opContext &ctx) { return takeOne(ctx.arg[0], msg::last, edge::back); }
value opButFirst(const opContext &ctx) { return dropOne(ctx.arg[0], msg::butFirst, edge::front); }
value opButLast(const opContext &ctx) { return dropOne(ctx.arg[0], msg::butLast, edge::back); }

} // namespace quill

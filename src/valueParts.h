// What the files of values share with one another and no other unit uses: the word text
// tests that list text needs, and the list building that conversions need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "type.h"

namespace quill {

// Whether parseWord leaves the word text of these characters as it is.
[[nodiscard]] bool charsKeepEscapes(std::string_view chars);
// The same for a whole word text, its quote included.
[[nodiscard]] bool keepsEscapes(std::string_view wordText);
// Whether the word text of these characters converts to the word itself.
[[nodiscard]] bool convertsToItsWord(std::string_view chars);
// Tokens shared among the values that split the same text.
[[nodiscard]] tokensRef shareTokens(std::vector<std::string> tokens);
// The tokens of a text cut at every single space, and where each begins.
[[nodiscard]] std::vector<std::string> splitAtSpaces(std::string_view text,
                                                     std::vector<std::size_t> *starts);

// The list text of a list, worked out once.
[[nodiscard]] const std::string &listText(const listPayload &list);
// The slot of an element that is one token.
[[nodiscard]] value tokenSlot(std::string_view element);
// The slot of one element as parseList cut it from list text.
[[nodiscard]] value slotOfText(std::string_view element);
// A list of slots, in a run of their own.
[[nodiscard]] value buildList(std::vector<value> elements);
// The parameters and body of a list of function shape, worked out once; null when it has none.
[[nodiscard]] const functionParts *shapeOf(const listPayload &list);
// A list as an operation gives it: unconverted when it has function shape, which only a list of
// two elements can have.
[[nodiscard]] inline value listResult(value list) {
    const listPayload *p = list.listPart();
    if (p->to - p->from == 2 && shapeOf(*p)) return value::ofPayload(valueType::typeUnknown, p);
    return list;
}

} // namespace quill

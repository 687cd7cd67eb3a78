// List indexing and the word and list operations.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "type.h"

namespace quill {

// index as a position among length elements; fails unless 0 <= index < length.
[[nodiscard]] std::size_t checkedIndex(std::int64_t index, std::size_t length);
// The element at index.
[[nodiscard]] std::string indexOfList(std::span<const std::string> list, std::int64_t index);
// The elements of a list from index1 up to, not including, index2.
[[nodiscard]] value rangeOfElements(value list, std::int64_t index1, std::int64_t index2);
// List text with cnt elements from index replaced by the elements of val.
[[nodiscard]] std::string spliceList(std::span<const std::string> list, std::int64_t index,
                                     std::int64_t cnt, std::span<const std::string> val);

value opWord(const opContext &ctx);
value opSentence(const opContext &ctx);
value opList(const opContext &ctx);
value opJoin(const opContext &ctx);
value opFirst(const opContext &ctx);
value opLast(const opContext &ctx);
value opButFirst(const opContext &ctx);
value opButLast(const opContext &ctx);

} // namespace quill

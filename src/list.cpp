// List indexing and the word and list operations.
#include "list.h"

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
    // compared without adding, so a huge count cannot overflow
    std::int64_t removed = cnt > length - index ? length - index : cnt;
    auto at = static_cast<std::size_t>(index);
    std::vector<std::string> elements(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(at));
    elements.insert(elements.end(), val.begin(), val.end());
    elements.insert(elements.end(),
                    list.begin() +
                        static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(removed)),
                    list.end());
    return makeList(elements);
}

value opWord(const opContext &) { raise("not built yet"); }
value opSentence(const opContext &) { raise("not built yet"); }
value opList(const opContext &) { raise("not built yet"); }
value opJoin(const opContext &) { raise("not built yet"); }
value opFirst(const opContext &) { raise("not built yet"); }
value opLast(const opContext &) { raise("not built yet"); }
value opButFirst(const opContext &) { raise("not built yet"); }
value opButLast(const opContext &) { raise("not built yet"); }

} // namespace quill

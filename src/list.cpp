// List indexing and the word and list operations.
#include "list.h"

#include "error.h"

namespace quill {

std::string indexOfList(std::span<const std::string>, std::int64_t) { raise("not built yet"); }
std::string rangeOfList(std::span<const std::string>, std::int64_t, std::int64_t) {
    raise("not built yet");
}
std::string spliceList(std::span<const std::string>, std::int64_t, std::int64_t,
                       std::span<const std::string>) {
    raise("not built yet");
}

value opWord(const opContext&) { raise("not built yet"); }
value opSentence(const opContext&) { raise("not built yet"); }
value opList(const opContext&) { raise("not built yet"); }
value opJoin(const opContext&) { raise("not built yet"); }
value opFirst(const opContext&) { raise("not built yet"); }
value opLast(const opContext&) { raise("not built yet"); }
value opButFirst(const opContext&) { raise("not built yet"); }
value opButLast(const opContext&) { raise("not built yet"); }

} // namespace quill

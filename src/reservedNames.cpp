// The reserved operation names, in the order of the rows of the operation table.
#include "reservedNames.h"

#include <cstddef>
#include <vector>

namespace quill {

int reservedRow(std::string_view name) {
    // reserved names are lower case, so a name is compared only with the few rows that share
    // its first letter: cheaper than hashing it, and every bare-name token comes here
    static const auto rowsByFirstLetter = [] {
        std::array<std::vector<int>, 26> rows{};
        for (std::size_t row = 0; row < reservedNames.size(); ++row)
            rows[static_cast<std::size_t>(reservedNames[row][0] - 'a')].push_back(
                static_cast<int>(row));
        return rows;
    }();
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return -1;
    for (int row : rowsByFirstLetter[static_cast<std::size_t>(name[0] - 'a')])
        if (reservedNames[static_cast<std::size_t>(row)] == name) return row;
    return -1;
}

} // namespace quill

// The names a mistyped name may have meant, for the hints and warnings that name them.
#pragma once

#include <string>
#include <string_view>

#include "type.h"

namespace quill {

// " (did you mean NAMES?)", to end a hint or warning about name, or nothing when no name is near:
// the operations and names bound in chain within two edits of name and fewer than half its
// length, nearest first, three at most, as "a", "a or b" or "a, b or c"; for an arithmetic or
// comparison sign of another language, the operation it stands for.
[[nodiscard]] std::string didYouMean(std::string_view name, const envs &chain);

} // namespace quill

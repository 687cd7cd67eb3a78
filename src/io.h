// Console operations: print, read and readlist.
#pragma once

#include "type.h"

namespace quill {

// The text print writes for a value, without the line end.
[[nodiscard]] std::string printedText(const value &val);

value opPrint(const opContext &ctx);
value opRead(const opContext &ctx);
value opReadList(const opContext &ctx);

} // namespace quill

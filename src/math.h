// Arithmetic, comparison and logic.
#pragma once

#include <cstdint>

#include "type.h"

namespace quill {

value opAdd(const opContext &ctx);
value opSub(const opContext &ctx);
value opMul(const opContext &ctx);
value opDiv(const opContext &ctx);
// The result takes the dividend's sign: -7 and 3 give -1.
value opMod(const opContext &ctx);
value opRandom(const opContext &ctx);
// Rounds down, not toward zero: -2.5 gives -3.
value opInt(const opContext &ctx);
value opSqrt(const opContext &ctx);
// Operands that share no kind raise an error rather than compare unequal.
value opEq(const opContext &ctx);
value opGt(const opContext &ctx);
value opLt(const opContext &ctx);
value opAnd(const opContext &ctx);
value opOr(const opContext &ctx);
value opNot(const opContext &ctx);

} // namespace quill

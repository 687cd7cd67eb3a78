// Arithmetic, comparison and logic.
#include "math.h"

#include "error.h"

namespace quill {

void seedRandom(std::uint64_t) {}

value opAdd(const opContext &) { raise("not built yet"); }
value opSub(const opContext &) { raise("not built yet"); }
value opMul(const opContext &) { raise("not built yet"); }
value opDiv(const opContext &) { raise("not built yet"); }
value opMod(const opContext &) { raise("not built yet"); }
value opRandom(const opContext &) { raise("not built yet"); }
value opInt(const opContext &) { raise("not built yet"); }
value opSqrt(const opContext &) { raise("not built yet"); }
value opEq(const opContext &) { raise("not built yet"); }
value opGt(const opContext &) { raise("not built yet"); }
value opLt(const opContext &) { raise("not built yet"); }
value opAnd(const opContext &) { raise("not built yet"); }
value opOr(const opContext &) { raise("not built yet"); }
value opNot(const opContext &) { raise("not built yet"); }

} // namespace quill

// The operation table: each reserved name with its arity and its handler.
#pragma once

#include <array>
#include <string_view>

#include "bind.h"
#include "ctrl.h"
#include "io.h"
#include "list.h"
#include "math.h"
#include "type.h"

namespace quill {

struct opInfo {
    std::string_view name;
    int arity;
    handler fn; // null for return, which the loop does itself
};

inline constexpr std::array<opInfo, 42> reserved{{
    {"make", 2, opMake},
    {"thing", 1, opThing},
    {"print", 1, opPrint},
    {"read", 0, opRead},
    {"add", 2, opAdd},
    {"sub", 2, opSub},
    {"mul", 2, opMul},
    {"div", 2, opDiv},
    {"mod", 2, opMod},
    {"erase", 1, opErase},
    {"isname", 1, opIsName},
    {"run", 1, opRun},
    {"eq", 2, opEq},
    {"gt", 2, opGt},
    {"lt", 2, opLt},
    {"and", 2, opAnd},
    {"or", 2, opOr},
    {"not", 1, opNot},
    {"if", 3, opIf},
    {"isnumber", 1, opIsNumber},
    {"isword", 1, opIsWord},
    {"islist", 1, opIsList},
    {"isbool", 1, opIsBool},
    {"isempty", 1, opIsEmpty},
    {"return", 1, nullptr},
    {"export", 1, opExport},
    {"readlist", 0, opReadList},
    {"word", 2, opWord},
    {"sentence", 2, opSentence},
    {"list", 2, opList},
    {"join", 2, opJoin},
    {"first", 1, opFirst},
    {"last", 1, opLast},
    {"butfirst", 1, opButFirst},
    {"butlast", 1, opButLast},
    {"random", 1, opRandom},
    {"int", 1, opInt},
    {"sqrt", 1, opSqrt},
    {"save", 1, opSave},
    {"load", 1, opLoad},
    {"erall", 0, opErAll},
    {"poall", 0, opPoAll},
}};

} // namespace quill

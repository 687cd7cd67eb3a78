// The reserved operation names, in the order of the rows of the operation table.
#pragma once

#include <array>
#include <string_view>

namespace quill {

inline constexpr std::array<std::string_view, 42> reservedNames{
    "make",  "thing",    "print",  "read",   "add",    "sub",     "mul",      "div",     "mod",
    "erase", "isname",   "run",    "eq",     "gt",     "lt",      "and",      "or",      "not",
    "if",    "isnumber", "isword", "islist", "isbool", "isempty", "return",   "export",  "readlist",
    "word",  "sentence", "list",   "join",   "first",  "last",    "butfirst", "butlast", "random",
    "int",   "sqrt",     "save",   "load",   "erall",  "poall",
};

// Row of a reserved operation name, or -1.
[[nodiscard]] int reservedRow(std::string_view name);

} // namespace quill

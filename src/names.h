// Names as unique entries: interning, and the number each name is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quill {

// A name as a unique entry: names compare by address once interned.
struct nameEntry {
    std::string text;
    std::uint32_t id = 0; // names are numbered from 0 in the order they are interned
    // how many watch the name's bindings (env.h); kept here, where a binding reads it at once
    mutable std::uint32_t watches = 0;
};
[[nodiscard]] const nameEntry *intern(std::string_view name);
// The interned name numbered id.
[[nodiscard]] const nameEntry *internedName(std::uint32_t id);

} // namespace quill

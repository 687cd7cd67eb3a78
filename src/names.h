// Names as unique entries: interning, and the number each name is given.
#pragma once

#include <cstddef>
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
// Where a text met lately is kept at hand among slots, in front of a table of all: by its length
// and ends, which tell apart most texts met one after another.
[[nodiscard]] inline std::size_t recentSlot(std::string_view text, std::size_t slots) {
    if (text.empty()) return 0;
    return (text.size() * 31 + static_cast<unsigned char>(text[0]) * 7 +
            static_cast<unsigned char>(text.back())) %
           slots;
}
// The interned name numbered id.
[[nodiscard]] const nameEntry *internedName(std::uint32_t id);

} // namespace quill

// Names as unique entries: interning, and the number each name is given.
#include "names.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace quill {

namespace {

std::vector<const nameEntry *> namesById;

} // namespace

const nameEntry *intern(std::string_view name) {
    // index paths and their terms intern the same few names again and again: the names met
    // last are kept at hand by their length and ends, in front of the table of all
    static std::array<const nameEntry *, 256> recent{};
    std::size_t slot = recentSlot(name, recent.size());
    if (recent[slot] && recent[slot]->text == name) return recent[slot];
    static std::unordered_map<std::string_view, std::unique_ptr<nameEntry>> names;
    auto found = names.find(name);
    if (found == names.end()) {
        auto entry = std::make_unique<nameEntry>(
            nameEntry{std::string(name), static_cast<std::uint32_t>(namesById.size())});
        namesById.push_back(entry.get());
        found = names.emplace(entry->text, std::move(entry)).first;
    }
    recent[slot] = found->second.get();
    return recent[slot];
}

const nameEntry *internedName(std::uint32_t id) { return namesById[id]; }

} // namespace quill

// Error locations, call traces and the warning of what still waits for arguments.
#include "trace.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "bind.h"
#include "error.h"
#include "hints.h"
#include "opTable.h"

namespace quill {

// A list frame finds its item by identity among the list's cells. A streamed frame reads the
// offset that noteStreamOffset stored for slot k, and gives nothing when that slot is unknown.
std::optional<location> itemLocation(const machine &m, const frame &f, std::size_t k) {
    if (!f.streamed) return valueLocation(f, m.items[k]);
    std::optional<location> stream = f.stream->where();
    if (!stream || k >= m.streamOffsets.size() || m.streamOffsets[k] == unknownOffset)
        return std::nullopt;
    return location{stream->source, m.streamOffsets[k], 0};
}

// The match is by shared payload, not by equal value, and the first matching cell wins. An item
// that shares its payload with no cell has no location.
std::optional<location> valueLocation(const frame &f, const value &item) {
    if (f.streamed) return std::nullopt;
    const std::vector<cell> &cells = f.code->cells;
    for (std::size_t k = 0; k < cells.size(); ++k)
        if (sharesPayload(cells[k].item, item) || sharesPayload(cells[k].literal, item))
            return tokenLocation(f.list(), k);
    return std::nullopt;
}

callSite callSiteAt(const machine &m, const frame &caller, std::size_t i) {
    return {std::string(m.items[i].word()), itemLocation(m, caller, i)};
}

// The item must already be on m.items, since the offset goes to the slot of the last one; with no
// items, k would wrap around.
void noteStreamOffset(machine &m, textOffset offset) {
    std::size_t k = m.items.size() - 1;
    // New slots start as unknownOffset, so items never noted read as having no location. For k =
    // 64 the table grows to 130 slots.
    if (k >= m.streamOffsets.size())
        m.streamOffsets.resize(std::max<std::size_t>(64, 2 * k + 2), unknownOffset);
    m.streamOffsets[k] = offset;
}

// The list's address is kept beside the location, so that builtListStartOf can reject an entry
// left at this depth by another list.
void noteBuiltListStart(machine &m, const std::optional<location> &where) {
    const frame &f = m.top();
    if (f.streamed || !f.list().offsets.empty()) return;
    if (m.builtListStarts.size() < m.depth) m.builtListStarts.resize(m.depth);
    m.builtListStarts[m.depth - 1] = {f.holder.get(), where};
}

namespace {

// Where the run that started the built list frame k runs stood, when it was noted.
std::optional<location> builtListStartOf(const machine &m, std::size_t k) {
    const frame &f = m.frameAt(k);
    if (k >= m.builtListStarts.size() || f.streamed || !f.list().offsets.empty() ||
        m.builtListStarts[k].list != f.holder.get())
        return std::nullopt;
    return m.builtListStarts[k].where;
}

} // namespace

std::optional<location> whereTopStood(const machine &m) {
    const frame &f = *m.topFrame;
    std::optional<location> at;
    if (f.inPass && f.cursor >= f.nameBase && f.cursor < m.names.size())
        at = itemLocation(m, f, m.names[f.cursor].pos);
    else if (f.streamed)
        at = f.stream->where();
    else if (f.pos > 0)
        at = tokenLocation(f.list(), f.pos - 1);
    // a list without locations shows the run that started it
    for (std::size_t k = m.depth - 1; !at; --k) {
        // Walks outward from the top frame until something has a location. The break at frame 0
        // also keeps k from wrapping.
        at = builtListStartOf(m, k);
        if (at || k == 0) break;
        // The item just below a frame's itemBase is the one its caller called.
        at = itemLocation(m, m.frameAt(k - 1), m.frameAt(k).itemBase - 1);
    }
    return at;
}

// One error can be traced in stages, with tracedDownTo marking where the last stage ended. At
// depth 5 with floor 3, frames 4 and 3 are added; a later call with floor 0 adds 2 and 1. Frame 0
// has no caller and is left out.
void trace(const machine &m, error &e, std::size_t floor) {
    if (e.tracedDownTo == SIZE_MAX) {
        placeError(e, whereTopStood(m));
        hintInChain(e, m.topFrame->chain);
    }
    for (std::size_t k = std::min(m.depth, e.tracedDownTo);
         k-- > std::max<std::size_t>(floor, 1);) {
        const frame &f = m.frameAt(k);
        const frame &caller = m.frameAt(k - 1);
        if (f.passesFlag) continue; // run and if
        if (f.streamed) {
            std::optional<location> site;
            if (caller.inPass && caller.cursor < m.names.size())
                site = itemLocation(m, caller, m.names[caller.cursor].pos);
            std::optional<location> file = f.stream->where();
            addCall(e, "load of " + (file ? file->source->name() : "a file"), site);
            continue;
        }
        callSite site = callSiteAt(m, caller, f.itemBase - 1);
        if (f.tailCalled) site.name += " (and the tail calls from it)";
        addCall(e, site.name, site.where);
    }
    e.tracedDownTo = floor;
}

[[gnu::noinline]] void warnWaiting(machine &m, const frame &f) {
    const namedItem &waiting = m.names.back();
    // Items above the waiting name are its arguments so far: 5 items with the name at position 2
    // leave 2.
    std::size_t has = m.items.size() - waiting.pos - 1, needs = 0;
    std::string_view name;
    if (waiting.isOperation()) {
        name = reserved[waiting.row()].name;
        needs = static_cast<std::size_t>(reserved[waiting.row()].arity);
    } else {
        name = waiting.name()->text;
        const value *found = functionNamed(waiting.name(), f.chain);
        // A name bound to no function has no arity to compare with, so nothing is warned.
        if (!found) return;
        needs = arityOf(*found);
    }
    if (has >= needs) return;
    warn(itemLocation(m, f, waiting.pos),
         fillMessage(msg::waitingAtEnd,
                     {name, static_cast<std::int64_t>(has), static_cast<std::int64_t>(needs),
                      needs == 1 ? msg::argumentWord : msg::argumentsWord}));
}

} // namespace quill

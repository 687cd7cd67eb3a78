// A function body read into a tree, and the tree laid out as slot steps: the slot compiler's two
// halves, which reads the tokens and which writes the steps.
#pragma once

#include <cstdint>
#include <vector>

#include "slotCode.h"
#include "type.h"

namespace quill {

// A body read into a tree before its steps are laid out, so that each statement knows whether
// it is the last of its list.
struct node {
    enum class kind : std::uint8_t {
        constant,
        slot,
        outer,
        capture,
        element,
        path,
        elementAlong, // a path that slot code walks itself: the name with its path, on the slot
        word,
        op,
        call,
        make,
        makeElement,
        makePath,  // make through an index path of more than one term: the value
        makeNamed, // make of a computed name: the name, then the value
        thing,
        exportName,
        choose, // if: the condition, then the two lists
        run,    // run of a literal list: the list
        ret,
        list, // statements
    };
    kind is = kind::constant;
    value val;
    const nameEntry *name = nullptr;
    std::uint32_t slot = 0;
    std::int16_t row = 0;
    bool termIsSlot = false;
    bool viaSlot = false; // call: through the function a parameter holds
    std::int64_t term = 0;
    std::vector<node> args;
};

// How the passes would run a list of the body: in the function's own frame (a list whose ifs
// were each the last statement of theirs), where a return of a call is a tail call; or nested
// that many runs deeper.
struct listPlace {
    std::uint32_t extraDepth = 0;
    bool ownFrame = true;
};

// The steps of a body's tree, on slots of which the first params are its parameters, settled:
// what each number step does with two numbers, which calls leave their frame unread and which
// tail calls start their body again. held is set to the most values they hold at once beyond
// the slots.
std::vector<slotStep> writeSteps(const node &body, std::uint32_t slots, std::uint32_t params,
                                 std::size_t &held);

} // namespace quill

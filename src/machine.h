// The state that the runs of the loop share: the frames, the stack of items, its named items and
// the names set aside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "decode.h"
#include "env.h"
#include "frame.h"
#include "scan.h"
#include "type.h"

namespace quill {

// The loop sets aside a plain name on its stack that names no function, and looks at it again
// only once the epoch has moved on. A set-aside name is watched, so a binding that may have made
// it callable moves the epoch on.
namespace detail {
inline std::uint64_t wakeEpoch = 0;
} // namespace detail
[[nodiscard]] inline std::uint64_t wakeEpoch() { return detail::wakeEpoch; }

// The state of the interpreter: the frames of the nested runs, the one stack of items they
// share, the named items on it, and what the operations share. The loop (loop.h), the passes
// (passes.h), the call rule (calls.h), the error tracing (trace.h) and slot code (slotCode.h)
// work on it.
struct machine final : session {
    machine() {
        // the loop hears of the bindings of the names it sets aside
        installBindingWatcher([] { ++detail::wakeEpoch; });
        // Room reserved up front is only address space until a deep recursion touches it, and
        // the stacks then never copy themselves to grow.
        try {
            items.reserve(reservedItems);
            names.reserve(reservedItems);
            slotValues.reserve(reservedItems);
            slotFrames.reserve(reservedItems);
        } catch (const std::bad_alloc &) {
            // a process with little address space grows them as it goes
        }
    }
    machine(const machine &) = delete;
    machine &operator=(const machine &) = delete;

    runResult interpret(scanProvider &source, envs &chain) override;

    // An error ends a machine in the middle of its runs, and the names they had set aside would
    // stay counted for the machine a session goes on with.
    ~machine() override { dropAside(0); }

    // Whether the statement the top-level stream is in is unfinished: a list literal still open,
    // or an operation or function waiting for arguments. Asked only between its tokens, when no
    // nested run is under way.
    [[nodiscard]] bool unfinished() const { return assemblingLiteral || !names.empty(); }

    frame &top() { return *topFrame; }

    // Frames are kept when they end and used again, so a call costs no construction. Each
    // counts one nested run, counted by the caller first.
    frame &pushFrame() {
        if (depth == frames.size() * framesPerBlock) addFrameBlock();
        frame &f = frameAt(depth++);
        topFrame = &f;
        f.code = nullptr; // and the stream
        f.pos = f.end = 0;
        f.passesFlag = f.returned = f.inPass = f.morePasses = f.namedResult = false;
        f.tailCalled = f.streamed = false;
        f.cursor = f.passFloor = 0;
        f.itemBase = items.size();
        f.nameBase = names.size();
        f.asideBase = aside.size();
        f.epochSeen = wakeEpoch();
        return f;
    }

    // Drops position i and everything above it, with their names; names then holds only the
    // named items below i.
    [[gnu::always_inline]] void cutTo(std::size_t i) {
        while (!names.empty() && names.back().pos >= i)
            names.pop_back();
        if (!aside.empty() && aside.back().pos >= i) {
            std::size_t keep = aside.size();
            while (keep > 0 && aside[keep - 1].pos >= i)
                --keep;
            dropAside(keep);
        }
        dropItemsTo(i + 1);
    }

    // Lets the items from position n up go. They are few, and popping them costs less than the
    // call of resize's general code.
    [[gnu::always_inline]] void dropItemsTo(std::size_t n) {
        while (items.size() > n)
            items.pop_back();
    }

    // Lets go of the line starts from position from up, whose items are gone.
    void dropLineStarts(std::size_t from) {
        while (!lineStarts.empty() && lineStarts.back().pos >= from)
            lineStarts.pop_back();
    }

    void dropAside(std::size_t keep) {
        for (std::size_t k = keep; k < aside.size(); ++k)
            unwatch(aside[k].name());
        aside.resize(keep);
    }

    // Frames live in blocks, which grow without moving the frames in use.
    static constexpr std::size_t framesPerBlock = 4096;
    // Out of the way of pushFrame, which runs for every call. Each frame is made by its own
    // initializers only, without zeroing the whole block first.
    [[gnu::noinline]] void addFrameBlock() {
        frames.push_back(std::make_unique_for_overwrite<frame[]>(framesPerBlock));
    }
    frame &frameAt(std::size_t k) { return frames[k / framesPerBlock][k % framesPerBlock]; }
    const frame &frameAt(std::size_t k) const {
        return frames[k / framesPerBlock][k % framesPerBlock];
    }

    // Cells of stream tokens by their text: a script repeats its names and numbers, and
    // decoding a token interns its name and copies its text. Emptied when it grows too big.
    const cell &streamCell(std::string_view token) {
        auto found = streamCells.find(token);
        if (found != streamCells.end()) return found->second;
        if (streamCells.size() >= mostStreamCells) streamCells.clear();
        return streamCells.emplace(std::string(token), decode(token)).first->second;
    }

    std::vector<std::unique_ptr<frame[]>> frames;
    std::size_t depth = 0;      // frames in use
    frame *topFrame = nullptr;  // the last of them
    std::size_t nestedRuns = 0; // the runs they hold, one each
#ifdef QUILL_STEP_BUDGET
    std::uint64_t steps = 0;
    static constexpr std::size_t reservedItems = 0; // fuzzing starts a machine for every input
#else
    static constexpr std::size_t reservedItems = std::size_t{1} << 22;
#endif
    itemStack items;
    // the slots and temporaries of the calls of slot code under way, and their frames
    itemStack slotValues;
    std::vector<slotFrame> slotFrames;
    // A call that slot code gave up is made again by the passes, in frames deeper than this,
    // where no call tries slot code again: each would give up on the same thing.
    std::size_t slotCodeOffPast = SIZE_MAX;
    // where the items of stream frames that can be shown were read, by position
    std::vector<textOffset> streamOffsets;
    std::vector<namedItem> names; // by position, lowest first
    std::vector<namedItem> aside; // set-aside plain names, by frame, then by position
    // Items whose first token begins a line while a name of their frame waits, by position, and
    // where that token was read: an operation or function that takes one as an argument took it
    // from a later line than its own name. Noted only at a line end with a name waiting, so a
    // reduction looks at them only when there are any.
    struct lineStart {
        std::uint32_t pos = 0;
        std::optional<location> where;
    };
    std::vector<lineStart> lineStarts;
    bool lineStartDue = false; // a stream frame read a line end with a name waiting
    scanProvider noSource;
    nestedRun nested; // what an operation asks for; startNested empties it
    // reading the tokens of a literal from a stream
    bool assemblingLiteral = false;
    // By depth, the run or if that started a list built by operations there, which kept no
    // locations of its own: its list, and where it stood (trace.h).
    struct builtListStart {
        const listPayload *list = nullptr;
        std::optional<location> where;
    };
    std::vector<builtListStart> builtListStarts;

    // An interactive session's top level, whose finished statements show their values.
    struct sessionAnswers {
        const scanProvider *source = nullptr; // the session's stream; null in a script
        void (*show)(const value &shown) = nullptr;
        bool wanted = false; // the statement under way is no print or make
        // the items below this position were shown, or were no values to show
        std::size_t shownUpTo = 0;
    };
    sessionAnswers answers;

    struct textHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, cell, textHash, std::equal_to<>> streamCells;
    static constexpr std::size_t mostStreamCells = 4096;
};

} // namespace quill

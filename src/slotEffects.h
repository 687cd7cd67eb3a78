// What a whole call of slot code does beyond its slots, kept so that giving the call up can undo
// it: the names it binds through names it computes, the bindings it exports, the draws from the
// generator and the writes to standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "env.h"
#include "frame.h"
#include "slotCode.h"
#include "type.h"

namespace quill {

// The slot a body has for name; code.slots when it has none.
[[nodiscard]] std::size_t slotOfName(const slotCode &code, const nameEntry *name);

class wholeCallEffects {
  public:
    // global: where export binds, null inside a loaded file; random: the generator draws use.
    wholeCallEffects(environ *global, std::mt19937_64 &random);
    wholeCallEffects(const wholeCallEffects &) = delete;
    wholeCallEffects &operator=(const wholeCallEffects &) = delete;

    // A make through a computed name that the body has no slot for binds it in the call of the
    // frame at position frame, until that call ends.
    [[nodiscard]] bool anyComputed() const { return !computed_.empty(); }
    [[nodiscard]] const value *computedIn(std::uint32_t frame, const nameEntry *name) const;
    void bindComputed(std::uint32_t frame, const nameEntry *name, const value &val);
    // The calls of the frames from frame on have ended, or begin again as tail calls.
    void endCallsFrom(std::uint32_t frame);
    // Calls visit with the name and value of each computed binding of frame, in the order made.
    template <typename visitor> void forEachComputedIn(std::uint32_t frame, visitor visit) const {
        for (std::size_t k = firstOf(frame); k < computed_.size(); ++k)
            visit(computed_[k].name, computed_[k].val);
    }

    // The bindings the call of the frame at position frame, f, would hold in an environment where
    // its body stands, given its slots:
    // - the one it holds for name, but its own name's: a slot bound by now, or a computed name's;
    // - all of them in one environment made of them: its own name first, then the parameters and
    //   the names made so far, then those computed. A list of function shape converted there
    //   captures it; a name with index path reads it.
    [[nodiscard]] const value *ownBinding(const slotFrame &f, std::uint32_t frame,
                                          const value *slots, const nameEntry *name) const;
    [[nodiscard]] envRef bindingsOf(const slotFrame &f, std::uint32_t frame,
                                    const value *slots) const;

    // export: binds name in the global environment, noting what it held.
    void exportBinding(const nameEntry *name, const value &val);

    // Before a draw from the generator: its state is kept once.
    void beforeDraw() {
        if (!generatorBefore_) generatorBefore_ = random_;
    }

    // The call is given up: the exports are undone, latest first, the generator is put back,
    // and the writes made are passed over when the passes make the call again.
    void undo();

  private:
    // The computed bindings of frame come last, from this position on.
    [[nodiscard]] std::size_t firstOf(std::uint32_t frame) const;

    environ *global_;
    std::mt19937_64 &random_;
    struct computedName {
        std::uint32_t frame = 0;
        const nameEntry *name = nullptr;
        value val;
    };
    std::vector<computedName> computed_; // by the position of their frame
    struct exported {
        const nameEntry *name = nullptr;
        std::optional<value> before;
    };
    std::vector<exported> exported_; // in order
    std::optional<std::mt19937_64> generatorBefore_;
    std::uint64_t writesBefore_;
    bool failedBefore_;
};

} // namespace quill

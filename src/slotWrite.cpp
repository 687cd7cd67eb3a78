// The slot step writer: a body's tree laid out as steps on slots, then settled, once all are
// written, by what each step learns from those around it.
#include <algorithm>
#include <bit>
#include <optional>
#include <utility>
#include <vector>

#include "opTable.h"
#include "slotTree.h"

namespace quill {

namespace {

// A capture copies every binding; thing and export read one by a name computed as they run,
// a path reads those it names in an environment made of them all, and a write through a path
// reads its terms by their names.
bool readsBindingsByName(const slotStep &s) {
    return s.what == slotStep::does::capture || s.what == slotStep::does::thing ||
           s.what == slotStep::does::exportName || s.what == slotStep::does::path ||
           s.what == slotStep::does::elementAlong || s.what == slotStep::does::storePath;
}

// The step of an operation with a number fast path whose arguments come from left and right.
slotStep::does numberStep(slotStep::from left, slotStep::from right) {
    using from = slotStep::from;
    using does = slotStep::does;
    if (right == from::stack)
        return left == from::constant ? does::numberConstantStack : does::numberStackStack;
    bool slot = right == from::slot;
    if (left == from::stack) return slot ? does::numberStackSlot : does::numberStackConstant;
    if (left == from::constant) return does::numberConstantSlot;
    return slot ? does::numberSlotSlot : does::numberSlotConstant;
}

// Constants, slots and operations with a number fast path on such.
bool ofNumbersAlone(const node &n) {
    if (n.is == node::kind::constant || n.is == node::kind::slot) return true;
    if (n.is != node::kind::op ||
        reserved[static_cast<std::size_t>(n.row)].onNumbers == numberOp::none)
        return false;
    return std::all_of(n.args.begin(), n.args.end(), ofNumbersAlone);
}

bool readsSlot(const node &n, std::uint32_t slot) {
    if (n.is == node::kind::slot) return n.slot == slot;
    return std::any_of(n.args.begin(), n.args.end(),
                       [&](const node &arg) { return readsSlot(arg, slot); });
}

// Lays a body's tree out as steps.
class stepWriter {
  public:
    stepWriter(std::uint32_t slots, std::uint32_t params) : slots_(slots), params_(params) {}

    // The steps of a body, which ends with its last statement's value unless it returns first.
    void writeBody(const node &body) {
        emitList(body, listPlace{}, true);
        emit(slotStep::does::ret);
    }
    [[nodiscard]] std::vector<slotStep> steps() && { return std::move(steps_); }

  private:
    slotStep &emit(slotStep::does what) {
        steps_.emplace_back().what = what;
        return steps_.back();
    }
    // A step that binds the value on top to the slot of make s, keep telling whether the value
    // stays as the statement's.
    slotStep &emitStore(slotStep::does what, const node &s, bool keep) {
        slotStep &store = emit(what);
        store.keep = keep;
        store.slot = s.slot;
        return store;
    }
    [[nodiscard]] std::uint32_t here() const { return static_cast<std::uint32_t>(steps_.size()); }

    // The statements of a list; keep: its value, that of its last statement, is kept, where
    // every other value is let go as soon as it is made.
    void emitList(const node &list, listPlace at, bool keep) {
        if (list.args.empty()) {
            if (keep) emit(slotStep::does::constant).val = emptyListValue();
            return;
        }
        for (std::size_t k = 0; k < list.args.size(); ++k) {
            bool last = k + 1 == list.args.size();
            emitStatement(list.args[k], last, keep && last, at);
        }
    }

    void emitStatement(const node &s, bool last, bool keep, listPlace at) {
        using does = slotStep::does;
        switch (s.is) {
        case node::kind::ret: {
            const node &arg = s.args[0];
            std::uint32_t from = here();
            if (arg.is == node::kind::call && last && at.ownFrame) {
                std::uint32_t kept = 0;
                // where each argument's steps end, for those it pushes
                std::vector<std::uint32_t> ends(arg.args.size(), 0);
                // a call of more than 32 arguments keeps none, as the mask has 32 bits
                bool fits = arg.args.size() <= 32;
                std::optional<std::uint32_t> ofNumbers;
                if (fits) ofNumbers = emitArgumentsOfNumbers(arg, at);
                if (ofNumbers) kept = *ofNumbers;
                for (std::uint32_t k = 0; k < arg.args.size() && !ofNumbers; ++k) {
                    const node &passed = arg.args[k];
                    if (fits && k < params_ && passed.is == node::kind::slot && passed.slot == k) {
                        kept |= std::uint32_t{1} << k;
                    } else {
                        std::uint32_t begins = here();
                        emitExpression(passed, at);
                        if (fits && k < params_ && bindsResultTo(begins, k)) {
                            kept |= std::uint32_t{1} << k;
                            ends[k] = here();
                        }
                    }
                }
                // an argument bound to its parameter's slot at once is kept there only when
                // the arguments after it do not read that slot
                for (std::uint32_t k = 0; k < arg.args.size(); ++k)
                    if (ends[k] != 0 && readsSlotFrom(ends[k], k)) {
                        unbindResult(ends[k] - 1);
                        kept &= ~(std::uint32_t{1} << k);
                    }
                moveLastReads(from, kept);
                slotStep &call = emit(does::tailCall);
                call.argc = static_cast<std::uint8_t>(arg.args.size());
                call.keptArgs = kept;
                call.pushed = static_cast<std::uint8_t>(call.argc - std::popcount(kept));
                call.name = arg.name;
                call.viaSlot = arg.viaSlot;
                call.slot = arg.slot;
                if (!arg.viaSlot && arg.args.size() == params_ && params_ <= 32) {
                    std::uint32_t all =
                        params_ == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << params_) - 1;
                    call.restarts = true;
                    call.restartMoves = all & ~kept;
                    call.restartUnsets = slots_ > params_;
                }
            } else {
                emitExpression(arg, at);
                moveLastReads(from);
            }
            emit(does::ret);
            return;
        }
        case node::kind::make: {
            std::uint32_t from = here();
            emitExpression(s.args[0], at);
            moveLastRead(from, s.slot);
            if (!keep && bindsResultTo(from, s.slot)) return;
            emitStore(does::store, s, keep);
            return;
        }
        case node::kind::makePath:
            emitExpression(s.args[0], at);
            emitStore(does::storePath, s, keep).val = s.val;
            return;
        case node::kind::makeElement: {
            emitExpression(s.args[0], at);
            slotStep &store = emitStore(does::storeElement, s, keep);
            store.termIsSlot = s.termIsSlot;
            store.term = s.term;
            return;
        }
        case node::kind::makeNamed:
            emitArguments(s, at);
            emit(does::makeNamed);
            if (!keep) emit(does::pop);
            return;
        case node::kind::choose:
            // the passes run the chosen list in the frame when the if is the last statement,
            // and nested otherwise
            emitChoose(s, last ? at : listPlace{at.extraDepth + 1, false}, keep);
            return;
        case node::kind::run:
            // so do they the list of a run
            emitList(s.args[0], last ? at : listPlace{at.extraDepth + 1, false}, keep);
            return;
        default:
            emitExpression(s, at);
            if (!keep) emit(does::pop);
            return;
        }
    }

    void emitChoose(const node &s, listPlace branches, bool keep) {
        // a not around the condition is read by the jump, which takes the truth value the not
        // would take and chooses the other list
        const node *test = &s.args[0];
        bool negated =
            test->is == node::kind::op && reserved[static_cast<std::size_t>(test->row)].is.negates;
        if (negated) test = &test->args[0];
        emitExpression(*test, branches);
        std::uint32_t unless = here() - 1;
        slotStep &condition = steps_[unless];
        // an operation of its own, not the last step of an if inside the condition, jumps itself
        bool operation = condition.what == slotStep::does::op ||
                         condition.what == slotStep::does::opOnSlot ||
                         comparesNumbers(condition.fast);
        if (test->is == node::kind::op && operation)
            condition.branches = true;
        else
            emit(slotStep::does::jumpUnless), ++unless;
        steps_[unless].negated = negated;
        emitList(s.args[1], branches, keep);
        std::uint32_t skip = here();
        emit(slotStep::does::jump);
        steps_[unless].target = here();
        emitList(s.args[2], branches, keep);
        steps_[skip].target = here();
    }

    void emitArguments(const node &n, listPlace at) {
        for (const node &arg : n.args)
            emitExpression(arg, at);
    }

    void emitExpression(const node &n, listPlace at) {
        using does = slotStep::does;
        switch (n.is) {
        case node::kind::constant:
            emit(does::constant).val = n.val;
            return;
        case node::kind::slot:
            emit(does::slot).slot = n.slot;
            return;
        case node::kind::outer:
            emit(does::outer).name = n.name;
            return;
        case node::kind::capture:
            emit(does::capture).val = n.val;
            return;
        case node::kind::element: {
            slotStep &read = emit(does::element);
            read.slot = n.slot;
            read.termIsSlot = n.termIsSlot;
            read.term = n.term;
            return;
        }
        case node::kind::path:
            emit(does::path).val = n.val;
            return;
        case node::kind::elementAlong: {
            slotStep &read = emit(does::elementAlong);
            read.val = n.val;
            read.slot = n.slot;
            return;
        }
        case node::kind::word: {
            slotStep &word = emit(does::word);
            word.name = n.name;
            word.val = n.val;
            return;
        }
        case node::kind::op: {
            numberOp fast = reserved[static_cast<std::size_t>(n.row)].onNumbers;
            if (fast != numberOp::none) return emitArithmetic(n, fast, at);
            const opInfo &info = reserved[static_cast<std::size_t>(n.row)];
            bool onSlot =
                info.is.keepsArguments && n.args.size() == 1 && n.args[0].is == node::kind::slot;
            if (onSlot) {
                slotStep &op = emit(does::opOnSlot);
                op.argc = 1;
                op.row = n.row;
                op.slot = n.args[0].slot;
                op.draws = info.is.drawsRandom;
                return;
            }
            emitArguments(n, at);
            slotStep &op = emit(does::op);
            op.argc = static_cast<std::uint8_t>(n.args.size());
            op.row = n.row;
            op.draws = reserved[static_cast<std::size_t>(n.row)].is.drawsRandom;
            return;
        }
        case node::kind::call: {
            emitArguments(n, at);
            slotStep &call = emit(does::call);
            call.argc = static_cast<std::uint8_t>(n.args.size());
            call.pushed = call.argc;
            call.extraDepth = at.extraDepth;
            call.name = n.name;
            call.viaSlot = n.viaSlot;
            call.slot = n.slot;
            return;
        }
        case node::kind::thing:
        case node::kind::exportName:
            emitArguments(n, at);
            emit(n.is == node::kind::thing ? does::thing : does::exportName);
            return;
        case node::kind::choose:
            // an if inside an expression runs its list nested
            emitChoose(n, listPlace{at.extraDepth + 1, false}, true);
            return;
        case node::kind::run:
            emitList(n.args[0], listPlace{at.extraDepth + 1, false}, true);
            return;
        default:
            return; // statements only
        }
    }

    // An operation with a number fast path reads a variable or a constant argument where it is,
    // rather than from the stack: the left one only when the right one is such a leaf too, or
    // when it is a constant, which nothing the right one does can change, so that the arguments
    // are still read in their order.
    void emitArithmetic(const node &n, numberOp fast, listPlace at) {
        using from = slotStep::from;
        auto leaf = [](const node &arg) {
            if (arg.is == node::kind::slot) return from::slot;
            if (arg.is == node::kind::constant) return from::constant;
            return from::stack;
        };
        from left = leaf(n.args[0]), right = leaf(n.args[1]);
        // one constant at most, in val
        if (left == from::constant && right == from::constant) left = right = from::stack;
        if (right == from::stack && left != from::constant) left = from::stack;
        if (left == from::stack) emitExpression(n.args[0], at);
        if (right == from::stack) emitExpression(n.args[1], at);
        slotStep &op = emit(numberStep(left, right));
        op.argc = 2;
        op.fast = fast;
        op.row = n.row;
        op.left = left;
        op.right = right;
        op.leftSlot = n.args[0].slot;
        op.rightSlot = n.args[1].slot;
        if (left == from::constant) op.val = n.args[0].val;
        if (right == from::constant) op.val = n.args[1].val;
    }

    // The arguments of a tail call, when each is the parameter of its position or is worked out
    // of numbers alone, and an order is found in which each of the latter binds its result to its
    // parameter's slot with no argument after it reading that slot: those that push come first,
    // in their order, then the others in that one. As such arguments change nothing and the
    // passes make the whole call again where one fails, the order they run in shows nowhere.
    // Gives the arguments kept in their slots, or nothing, with nothing emitted.
    std::optional<std::uint32_t> emitArgumentsOfNumbers(const node &call, listPlace at) {
        std::vector<std::uint32_t> binding; // the arguments that bind, left to be ordered
        std::uint32_t kept = 0;
        for (std::uint32_t k = 0; k < call.args.size(); ++k) {
            const node &passed = call.args[k];
            if (k >= params_ || !ofNumbersAlone(passed)) return std::nullopt;
            if (passed.is == node::kind::slot && passed.slot == k)
                kept |= std::uint32_t{1} << k;
            else if (passed.is == node::kind::op)
                binding.push_back(k);
        }
        std::vector<std::uint32_t> order;
        while (!binding.empty()) {
            auto next = std::find_if(binding.begin(), binding.end(), [&](std::uint32_t k) {
                return std::none_of(binding.begin(), binding.end(), [&](std::uint32_t other) {
                    return other != k && readsSlot(call.args[other], k);
                });
            });
            if (next == binding.end()) return std::nullopt; // each reads the slot of another
            order.push_back(*next);
            binding.erase(next);
        }
        for (std::uint32_t k = 0; k < call.args.size(); ++k)
            if (!(kept & (std::uint32_t{1} << k)) && call.args[k].is != node::kind::op)
                emitExpression(call.args[k], at);
        for (std::uint32_t k : order) {
            std::uint32_t begins = here();
            emitExpression(call.args[k], at);
            bindsResultTo(begins, k);
            kept |= std::uint32_t{1} << k;
        }
        return kept;
    }

    // The steps from from on, which end with a number step that pushes its result and that no
    // jump among them goes past, bind that result to slot themselves: true when they do.
    bool bindsResultTo(std::uint32_t from, std::uint32_t slot) {
        if (here() == from) return false;
        slotStep &last = steps_.back();
        if (!isNumberStep(last.what) || bindsItsResult(last.what) || last.branches) return false;
        for (std::uint32_t k = from; k < here(); ++k) {
            const slotStep &s = steps_[k];
            bool jumps = s.what == slotStep::does::jump || s.what == slotStep::does::jumpUnless ||
                         s.branches;
            if (jumps && s.target >= here()) return false;
        }
        last.what = static_cast<slotStep::does>(static_cast<int>(last.what) + intoOffset);
        last.slot = slot;
        return true;
    }
    // The number step at k pushes its result again.
    void unbindResult(std::uint32_t k) {
        slotStep &s = steps_[k];
        s.what = static_cast<slotStep::does>(static_cast<int>(s.what) - intoOffset);
    }
    static constexpr int intoOffset = static_cast<int>(slotStep::does::numberSlotSlotInto) -
                                      static_cast<int>(slotStep::does::numberSlotSlot);

    // Whether a step from from on may read or bind slot: by it, or by a name it computes.
    [[nodiscard]] bool readsSlotFrom(std::uint32_t from, std::uint32_t slot) const {
        using does = slotStep::does;
        using argFrom = slotStep::from;
        for (std::uint32_t k = from; k < here(); ++k) {
            const slotStep &s = steps_[k];
            if (readsBindingsByName(s) || s.what == does::makeNamed) return true;
            bool onSlot = s.what == does::slot || s.what == does::moveSlot ||
                          s.what == does::opOnSlot || s.what == does::element ||
                          s.what == does::store || s.what == does::storeElement ||
                          s.what == does::storePath || bindsItsResult(s.what) ||
                          (s.what == does::call && s.viaSlot);
            if ((onSlot && s.slot == slot) || (s.left == argFrom::slot && s.leftSlot == slot) ||
                (s.right == argFrom::slot && s.rightSlot == slot) ||
                (s.what == does::element && s.termIsSlot && s.term == slot) ||
                (s.what == does::storeElement && s.termIsSlot && s.term == slot))
                return true;
        }
        return false;
    }

    // What a return gives, or the arguments of a tail call, is the last the frame reads of its
    // slots: each moves out at its last read, but those the call keeps, which it reads itself.
    void moveLastReads(std::uint32_t from, std::uint32_t kept = 0) {
        for (std::uint32_t slot = 0; slot < slots_; ++slot)
            if (slot >= 32 || !(kept & (std::uint32_t{1} << slot))) moveLastRead(from, slot);
    }

    // The steps from from on, after which the frame reads slot no more (a make binds it again, or
    // the frame ends), move its value out at their last read of it instead of copying it, when no
    // list is chosen and nothing reads the bindings by name after that read: so a list nothing
    // else holds reaches a call unshared and changes in place there.
    void moveLastRead(std::uint32_t from, std::uint32_t slot) {
        for (std::uint32_t k = here(); k-- > from;) {
            slotStep &s = steps_[k];
            if (s.what == slotStep::does::jump || s.what == slotStep::does::jumpUnless ||
                readsBindingsByName(s) || s.branches)
                return;
            using argFrom = slotStep::from;
            // only number steps read their arguments from slots
            bool readsSlot =
                ((s.what == slotStep::does::slot || s.what == slotStep::does::opOnSlot) &&
                 s.slot == slot) ||
                (s.left == argFrom::slot && s.leftSlot == slot) ||
                (s.right == argFrom::slot && s.rightSlot == slot) ||
                (s.what == slotStep::does::element &&
                 (s.slot == slot || (s.termIsSlot && s.term == slot)));
            if (!readsSlot) continue;
            if (s.what == slotStep::does::slot) s.what = slotStep::does::moveSlot;
            return;
        }
    }

    std::uint32_t slots_, params_;
    std::vector<slotStep> steps_;
};

// Whether the steps from k to the body's end read no slot and no binding, change nothing and
// jump nowhere: only constants and pure operations on what the stack holds, then the return.
[[nodiscard]] bool unreadAfter(const std::vector<slotStep> &steps, std::size_t k) {
    using does = slotStep::does;
    for (; k < steps.size(); ++k) {
        const slotStep &s = steps[k];
        if (s.branches) return false;
        switch (s.what) {
        case does::ret:
            return true;
        case does::constant:
        case does::pop:
        case does::numberConstantStack:
        case does::numberStackConstant:
        case does::numberStackStack:
            continue;
        case does::op:
            if (!reserved[static_cast<std::size_t>(s.row)].is.pure) return false;
            continue;
        default:
            return false;
        }
    }
    return false;
}

// What each number step does with two numbers, once it is known whether an if reads it.
void settleNumberSteps(std::vector<slotStep> &steps) {
    using numbers = slotStep::onTwoNumbers;
    for (slotStep &s : steps) {
        switch (s.fast) {
        case numberOp::add:
            s.numbers = numbers::add;
            break;
        case numberOp::sub:
            s.numbers = numbers::sub;
            break;
        case numberOp::mul:
            s.numbers = numbers::mul;
            break;
        case numberOp::lt:
            s.numbers = s.branches ? numbers::ltBranches : numbers::lt;
            break;
        case numberOp::gt:
            s.numbers = s.branches ? numbers::gtBranches : numbers::gt;
            break;
        case numberOp::eq:
            s.numbers = s.branches ? numbers::eqBranches : numbers::eq;
            break;
        case numberOp::none:
            break;
        }
    }
}

// The most values the steps hold at once beyond the slots, each step's count found from
// the steps that lead to it: the one before, unless it jumps away, and those that jump to it,
// all of them earlier. A tail call that may start its body again does so only where the
// stack holds just its arguments, which is also where it cannot be told apart otherwise.
[[nodiscard]] std::size_t settleHeld(std::vector<slotStep> &steps) {
    using does = slotStep::does;
    constexpr std::size_t unreached = SIZE_MAX;
    std::vector<std::size_t> before(steps.size() + 1, unreached);
    before[0] = 0;
    std::size_t most = 0;
    bool even = true; // every step is reached holding as many values on every way
    auto reach = [&](std::size_t k, std::size_t held) {
        if (before[k] == unreached)
            before[k] = held;
        else if (before[k] != held)
            even = false, before[k] = std::max(before[k], held);
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        slotStep &s = steps[k];
        if (before[k] == unreached) continue;
        std::size_t held = before[k];
        bool fallsThrough = true;
        switch (s.what) {
        case does::op:
            held -= s.argc;
            // one that branches pushes its value for the jump that pops it
            if (!s.branches) ++held;
            break;
        case does::numberSlotSlot:
        case does::numberSlotConstant:
        case does::numberConstantSlot:
        case does::numberStackSlot:
        case does::numberStackConstant:
        case does::numberConstantStack:
        case does::numberStackStack:
        case does::numberSlotSlotInto:
        case does::numberSlotConstantInto:
        case does::numberConstantSlotInto:
        case does::numberStackSlotInto:
        case does::numberStackConstantInto:
        case does::numberConstantStackInto:
        case does::numberStackStackInto:
            held -= (s.left == slotStep::from::stack) + (s.right == slotStep::from::stack);
            // a number step that is not given numbers pushes both for the handler
            most = std::max(most, held + 2);
            if (!s.branches && !bindsItsResult(s.what)) ++held;
            break;
        case does::opOnSlot:
            if (!s.branches) ++held;
            break;
        case does::call:
            held -= s.argc;
            ++held;
            break;
        case does::tailCall:
            if (s.restarts && held != s.pushed) s.restarts = false;
            // the kept arguments join the others on the stack for a call of another body
            held += s.argc - s.pushed;
            fallsThrough = false;
            break;
        case does::store:
        case does::storeElement:
        case does::storePath:
            if (!s.keep) --held;
            break;
        case does::makeNamed:
        case does::pop:
            --held;
            break;
        case does::jumpUnless:
            --held;
            break;
        case does::thing:
        case does::exportName:
            break;
        case does::jump:
        case does::ret:
            fallsThrough = false;
            break;
        default:
            ++held;
            break;
        }
        most = std::max(most, held);
        if (fallsThrough) reach(k + 1, held);
        if (s.what == does::jump || s.what == does::jumpUnless || s.branches) {
            if (s.target <= k)
                even = false;
            else
                reach(s.target, held);
        }
    }
    if (!even)
        for (slotStep &s : steps)
            s.restarts = false;
    return most;
}

} // namespace

std::vector<slotStep> writeSteps(const node &body, std::uint32_t slots, std::uint32_t params,
                                 std::size_t &held) {
    stepWriter writer(slots, params);
    writer.writeBody(body);
    std::vector<slotStep> steps = std::move(writer).steps();
    settleNumberSteps(steps);
    for (std::size_t k = 0; k < steps.size(); ++k)
        if (steps[k].what == slotStep::does::call)
            steps[k].leavesFrameUnread = unreadAfter(steps, k + 1);
    held = settleHeld(steps);
    return steps;
}

} // namespace quill

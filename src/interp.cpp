// The evaluation loop: the machine that runs the frames of the nested runs.
#include "interp.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <functional>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bind.h"
#include "compile.h"
#include "ctrl.h"
#include "decode.h"
#include "error.h"
#include "frame.h"
#include "interrupt.h"
#include "opTable.h"

namespace quill {

namespace {

// Out of line, so that the check on every nested run stays small.
[[noreturn, gnu::cold, gnu::noinline]] void stopOnInterrupt() {
    raise(msg::interrupt, {msg::evaluationStopped});
}

// The state of the interpreter: the frames of the nested runs, the one stack of items they
// share, the named items on it, and what the operations share.
class machine final : public session {
  public:
    machine() {
        // Room reserved up front is only address space until a deep recursion touches it, and
        // the stacks then never copy themselves to grow.
        try {
            items_.reserve(reservedItems);
            names_.reserve(reservedItems);
        } catch (const std::bad_alloc &) {
            // a process with little address space grows them as it goes
        }
    }

    runResult interpret(scanProvider &source, envs &chain) override {
        checkStackRoom(); // load nests on the C++ stack
        std::size_t floor = depth_;
        countNestedRun();
        frame &f = pushFrame();
        f.stream = &source;
        f.streamed = true;
        f.chain = chain;
        try {
            return runUntil(floor);
        } catch (error &e) {
            trace(e, floor);
            throw;
        }
    }

    // An error ends a machine in the middle of its runs, and the names they had set aside would
    // stay counted for the machine a session goes on with.
    ~machine() override { dropAside(0); }

    // Whether the statement the top-level stream is in is unfinished: a list literal still open,
    // or an operation or function waiting for arguments. Asked only between its tokens, when no
    // nested run is under way.
    [[nodiscard]] bool unfinished() const { return assemblingLiteral_ || !names_.empty(); }

  private:
    frame &top() { return *top_; }

    // Frames are kept when they end and used again, so a call costs no construction. Each
    // counts one nested run, counted by the caller first.
    frame &pushFrame() {
        if (depth_ == frames_.size() * framesPerBlock) addFrameBlock();
        frame &f = frameAt(depth_++);
        top_ = &f;
        f.code = nullptr; // and the stream
        f.pos = f.end = 0;
        f.passesFlag = f.returned = f.inPass = f.morePasses = f.namedResult = false;
        f.tailCalled = f.streamed = false;
        f.pc = nullptr;
        f.cursor = f.passFloor = 0;
        f.itemBase = items_.size();
        f.nameBase = names_.size();
        f.asideBase = aside_.size();
        f.epochSeen = wakeEpoch();
        return f;
    }

    runResult runUntil(std::size_t floor) {
        for (;;) {
#ifdef QUILL_STEP_BUDGET
            // a fuzzed program that runs long ends early instead of timing out
            if (++steps_ > QUILL_STEP_BUDGET) raise(msg::stack, {msg::stepBudgetSpent});
#endif
            frame &f = top();
            if (f.inPass) {
                reduce();
                continue;
            }
            if (f.pc ? (runFrom(f, std::exchange(f.pc, nullptr)), true) : !f.returned && step(f)) {
                // a nested run started, or a pass is under way
                if (&top() != &f || f.inPass || f.pc) continue;
                if (names_.size() == f.nameBase && aside_.size() == f.asideBase) {
                    // what a pass over no named items does
                    f.epochSeen = wakeEpoch();
                    collapse(f);
                    continue;
                }
                if (passWouldWait(f)) continue;
                f.morePasses = true;
                reduce();
                continue;
            }
            // the frame has ended: its top item, converted, is its result
            if (!f.returned && names_.size() > f.nameBase) warnWaiting(f);
            value result = items_.size() > f.itemBase ? std::move(items_.back()) : emptyListValue();
            if (result.tp() == valueType::typeUnknown) result = frameResult(f, std::move(result));
            bool returned = f.returned, passesFlag = f.passesFlag;
            dropItemsTo(f.itemBase);
            names_.resize(f.nameBase);
            dropAside(f.asideBase);
            for (envRef &env : f.chain)
                env.reset();
            f.holder.reset();
            --nestedRuns_;
            --depth_;
            top_ = depth_ > 0 ? &frameAt(depth_ - 1) : nullptr;
            if (depth_ == floor) return {std::move(result), returned};
            frame &parent = top();
            items_.back() = std::move(result);
            if (passesFlag) parent.returned = returned;
        }
    }

    // A pass that starts at an operation or function still short of arguments stops there at
    // once; with no binding made since the last pass, it would find nothing else either.
    bool passWouldWait(const frame &f) const {
        if (names_.size() == f.nameBase || f.epochSeen != wakeEpoch()) return false;
        const namedItem &topName = names_.back();
        std::size_t above = items_.size() - topName.pos - 1;
        if (topName.isOperation())
            return above < static_cast<std::size_t>(reserved[topName.row()].arity);
        const value *found = findBinding(topName.name(), f.chain);
        return found && isFunction(*found) && above < toParams(*found).size();
    }

    // Reads the next token of f and pushes its item; false at the end of the source.
    [[gnu::always_inline]] bool step(frame &f) {
        // only a script's top level and load read a stream; every call, run and if is a list
        if (f.streamed) [[unlikely]] {
            scanProvider &source = *f.stream;
            if (!source.Scan()) return false;
            std::string_view token = source.Text();
            if (token.empty() || token == "\n") return true;
            dropEarlierResults(f);
            const cell &c = streamCell(token);
            push(f, c, token);
            if (c.shown) noteStreamOffset(source.streamOffset());
            return true;
        }
        // no named item of f waits: what the checks of every step would find (quiet)
        bool quiet = names_.size() == f.nameBase && aside_.size() == f.asideBase;
        for (;; quiet = true) {
            if (!stepInList(f, quiet)) return false;
            // what the loop does next when the step left f on top with no named item: it goes
            // on here, without the loop's round
            if (&top() != &f || f.inPass || f.pc || names_.size() != f.nameBase ||
                aside_.size() != f.asideBase || f.returned)
                return true;
            f.epochSeen = wakeEpoch();
            // what collapse does with no named item
            if (items_.size() > f.itemBase + 1) keepTop(f);
#ifdef QUILL_STEP_BUDGET
            if (++steps_ > QUILL_STEP_BUDGET) raise(msg::stack, {msg::stepBudgetSpent});
#endif
        }
    }

    // The step of a list frame; quiet: no named item of f waits. An expression evaluated at
    // once leaves it so.
    [[gnu::always_inline]] bool stepInList(frame &f, bool quiet) {
        std::size_t pos = f.pos;
        if (pos >= f.end) return false;
        const cell &c = f.code->cells[pos];
        // what dropEarlierResults does
        if (c.kind != cellKind::skip && quiet) dropItemsTo(f.itemBase);
        if (c.expr) {
            f.pos = pos + c.exprExtent;
            if (c.expr->choosesLiteral) return chooseAtOnce(f, c, pos, quiet);
            if (c.expr->makesWord && letGo(f, c, quiet)) {
                bindAtOnce(place{f.chain, f.list(), f.returned}, *c.expr);
                return true;
            }
            value result = evaluate(place{f.chain, f.list(), f.returned}, *c.expr);
            if (nested_.tokens) {
                startFromStepAt(f, pos);
                return true;
            }
            if (result.tp() != valueType::typeUnknown) {
                if (!letGo(f, c, quiet)) items_.push_back(std::move(result));
                return true;
            }
            items_.emplace_back();
            replace(f, items_.size() - 1, std::move(result));
            return true;
        }
        if (c.prog) {
            f.pos = static_cast<std::uint32_t>(pos + c.progExtent);
            if (c.prog->returnsPlainCall && callAgainAtOnce(f, *c.prog)) return true;
            runFrom(f, c.prog->steps.data());
            return true;
        }
        if (c.row == plainName && callAtOnce(f, c, pos)) return true;
        f.pos = pos + 1;
        // the commonest token pushed here is a name: it goes without push's call
        if (c.kind == cellKind::named)
            pushNamed(c);
        else
            push(f, c, f.list().tokens[pos]);
        return true;
    }

    // Whether the next step would let the value of the expression at cell c of f go at once,
    // so that it need not become f's top item: that keeps the frame's result only when it could
    // be the last.
    static bool letGo(const frame &f, const cell &c, bool quiet) {
        return c.valueLetGo && !f.returned && quiet;
    }

    // With no named item in f, nothing can take its items as arguments, and the next token
    // gives a new top item, the frame's result should it end then: the items there are results
    // nothing will read again. Letting them go at once lets the values they hold be changed in
    // place by the next statement, and lets a last run or if take the frame over.
    void dropEarlierResults(const frame &f) {
        if (items_.size() > f.itemBase && names_.size() == f.nameBase &&
            aside_.size() == f.asideBase)
            dropItemsTo(f.itemBase);
    }

    // How many tokens the argument at position at of a list frame spans when it can be evaluated
    // at once without changing what any name stands for; 0 when it cannot.
    std::size_t argumentExtent(const frame &f, std::size_t at) {
        const cell &a = f.code->cells[at];
        switch (a.kind) {
        case cellKind::item:
        case cellKind::colonName:
        case cellKind::colon:
            return 1;
        case cellKind::literal:
            try {
                assembleAt(f.list(), a, at, f.end);
            } catch (const error &) {
                return 0; // raised when the loop reaches it
            }
            return a.extent;
        case cellKind::named:
            return a.expr && a.expr->keepsBindings && !a.expr->returns ? a.exprExtent : 0;
        case cellKind::skip:
            break;
        }
        return 0;
    }

    static constexpr std::size_t mostArgumentsAtOnce = 8;

    // The plain name at position pos of a list frame stands for a function whose arguments all
    // follow it and cannot change what a name stands for. The passes would do nothing but wait
    // for its last argument and then call it, so the loop evaluates the arguments, converts
    // them in order, and calls it at once.
    bool callAtOnce(frame &f, const cell &c, std::size_t pos) {
        // a pass would first give set-aside names back to the passes
        if (f.epochSeen != wakeEpoch()) return false;
        const value *found = findBinding(c.name, f.chain);
        if (!found || !isFunction(*found)) return false;
        std::size_t arity = toParams(*found).size();
        if (arity > mostArgumentsAtOnce) return false;
        std::array<std::uint32_t, mostArgumentsAtOnce> extents;
        std::size_t next = pos + 1;
        for (std::size_t j = 0; j < arity; ++j) {
            extents[j] = next < f.end ? static_cast<std::uint32_t>(argumentExtent(f, next)) : 0;
            if (extents[j] == 0) return false;
            next += extents[j];
        }
        value func = *found;
        place here{f.chain, f.list(), f.returned};
        // the arguments go above the call's place, where a pass would find them
        std::size_t i = items_.size();
        items_.emplace_back();
        next = pos + 1;
        for (std::size_t j = 0; j < arity; ++j) {
            const cell &a = f.code->cells[next];
            items_.push_back(a.expr ? evaluate(here, *a.expr) : leafOf(here, a, next));
            next += extents[j];
            if (items_.back().tp() == valueType::typeUnknown && isBareName(items_.back().word())) {
                // the passes would offer that name to the call rule first: go on as they do
                items_[i] = c.item;
                names_.push_back({static_cast<std::uint32_t>(i), c.row, c.name});
                value name = std::move(items_.back());
                replace(f, items_.size() - 1, std::move(name));
                f.pos = static_cast<std::uint32_t>(next);
                return true;
            }
        }
        std::span<value> args(items_.data() + i + 1, arity);
        for (std::size_t j = 0; j < arity; ++j)
            if (args[j].tp() == valueType::typeUnknown)
                args[j] = convertArgument(f, pos, j, std::move(args[j]));
        f.pos = static_cast<std::uint32_t>(next);
        envRef local = bindCall(func, c.name, args);
        // the name's position marks the call site while the call runs
        items_[i] = numberValue(static_cast<double>(pos));
        passFrom(f, i);
        bool tail = endsWithTheCall(f, i);
        startCall(i, std::move(func), std::move(local), tail);
        return true;
    }

    // Runs a program of f from the step at: until its end, or until a call starts a frame, when
    // f.pc tells where it goes on, or until it hands over to the passes.
    void runFrom(frame &f, const instruction *at) {
        using does = instruction::does;
        place here{f.chain, f.list(), f.returned};
        const instruction *s = at;
        try {
            for (;; ++s) {
                switch (s->what) {
                case does::open:
                    // an operation takes no place until its result; a call's place, where the
                    // passes would have its raw name, marks the call site while it runs
                    if (s->row != plainName) break;
                    items_.emplace_back();
                    if (!callable(f, *s)) return fallBack(f, s + 1);
                    break;
                case does::leaf:
                    items_.push_back(leafOf(here, *s->c, s->at));
                    break;
                case does::pure: {
                    value result = evaluate(here, *s->expr);
                    if (result.tp() == valueType::typeUnknown && isBareName(result.word())) {
                        // pushed by a step, it is offered to the call rule by the next pass
                        items_.emplace_back();
                        fallBack(f, s + 1);
                        return replace(f, items_.size() - 1, std::move(result));
                    }
                    items_.push_back(std::move(result));
                    break;
                }
                case does::check:
                    if (!callable(f, *s)) return fallBack(f, s + 1);
                    break;
                case does::reduce:
                    if (!reduceStep(f, *s)) return;
                    break;
                case does::call:
                    if (!callStep(f, *s)) return;
                    break;
                case does::end:
                    return;
                }
            }
        } catch (error &e) {
            placeError(e, tokenLocation(f.list(), s->at));
            throw;
        }
    }

    // The name of the call opened at step s stands for a function of the arity it was compiled
    // with, as the passes would find when they look it up there.
    bool callable(const frame &f, const instruction &s) const {
        const value *found = findBinding(s.c->name, f.chain);
        return found && isFunction(*found) && toParams(*found).size() == s.arity;
    }

    // Applies the operation of step s as a pass would; false when the program has handed over.
    bool reduceStep(frame &f, const instruction &s) {
        std::size_t first = items_.size() - s.arity;
        std::span<value> args(items_.data() + first, s.arity);
        if (s.fast != expression::onNumbers::none && args[0].tp() == valueType::typeNumber &&
            args[1].tp() == valueType::typeNumber) {
            args[0] = onNumbers(s.fast, args[0].num(), args[1].num());
            items_.pop_back();
            return true;
        }
        for (std::size_t k = first; k < items_.size(); ++k)
            if (items_[k].tp() == valueType::typeUnknown) convertItem(f, k);
        const opInfo &op = reserved[static_cast<std::size_t>(s.row)];
        value result;
        if (!op.fn) {
            f.returned = true;
            result = std::move(args[0]);
        } else {
            result = op.fn(opContext{args, noSource_, f.chain, f.returned, *this, nested_});
        }
        dropItemsTo(first);
        items_.emplace_back();
        if (result.tp() == valueType::typeUnknown && isBareName(result.word())) {
            // the pass that reduced it goes on below it, and the next pass offers it to the
            // call rule
            fallBack(f, &s + 1);
            std::size_t i = items_.size() - 1;
            passFrom(f, i);
            replace(f, i, std::move(result));
            return false;
        }
        items_.back() = std::move(result);
        return true;
    }

    // Calls the function of step s as a pass would; false when the program has stopped: the
    // call started a frame, or the name stands for something else now and the passes take over.
    bool callStep(frame &f, const instruction &s) {
        std::size_t i = items_.size() - 1 - s.arity;
        const value *found = findBinding(s.c->name, f.chain);
        if (!found || !isFunction(*found) || toParams(*found).size() != s.arity) {
            fallBack(f, &s);
            return false;
        }
        value func = *found; // the call may change the environment that holds it
        convertAbove(f, i);
        std::span<value> args(items_.data() + i + 1, s.arity);
        // a return that is the frame's first item and its last token, with this call its
        // argument, leaves the frame nothing to do but end with the call's result
        bool tail = s.tail && i == f.itemBase && f.pos == f.end && !f.passesFlag &&
                    names_.size() == f.nameBase && aside_.size() == f.asideBase;
        if (tail && f.holder.get() == func.listPart() && f.chain[0]->refs == 1) {
            callAgainInFrame(f, i, func, s, args);
            return false;
        }
        envRef local = bindCall(func, s.c->name, args);
        // the name's position marks the call site while the call runs
        items_[i] = numberValue(static_cast<double>(s.at));
        if (startCall(i, std::move(func), std::move(local), tail)) return true;
        if (!tail) f.pc = &s + 1;
        return false;
    }

    // A tail call of the function that f runs, from the call step s with its arguments above
    // position i: what startCall would do in f, with f's environment, which nothing else holds,
    // emptied and bound afresh rather than one made and the old one let go.
    [[gnu::noinline]] void callAgainInFrame(frame &f, std::size_t i, const value &func,
                                            const instruction &s, std::span<value> args) {
        // the name's position marks the call site for an error in counting the run
        items_[i] = numberValue(static_cast<double>(s.at));
        checkInterruptAt(f, i);
        f.chain[0]->empty();
        (void)bindCall(func, s.c->name, args, f.chain[0].get());
        clearForTailCall(f);
        f.pos = 1;
        f.pc = nullptr;
    }

    // The program prog of f, one that returnsPlainCall, as its steps would run it when it calls
    // the function f runs again in f, with each argument bound in the slot of the parameter it
    // replaces. False, with nothing done, when the steps must run it.
    bool callAgainAtOnce(frame &f, const program &prog) {
        const instruction *steps = prog.steps.data();
        const instruction &open = steps[1], &call = steps[open.arity + 2];
        // what callStep checks, as the arguments cannot change it
        if (items_.size() != f.itemBase || f.pos != f.end || f.passesFlag ||
            names_.size() != f.nameBase || aside_.size() != f.asideBase)
            return false;
        const value *found = findBinding(open.c->name, f.chain);
        if (!found || f.holder.get() != found->listPart() || !isFunction(*found) ||
            toParams(*found).size() != open.arity || f.chain[0]->refs != 1)
            return false;
        place here{f.chain, f.list(), f.returned};
        // the arguments wait on the stack, which the frame's next run starts empty
        std::size_t i = items_.size();
        for (std::size_t j = 0; j < open.arity; ++j) {
            const instruction &a = steps[2 + j];
            // the commonest argument: a variable's value, copied straight to its place
            if (a.what == instruction::does::leaf && a.c->kind == cellKind::colonName)
                if (const value *bound = findBinding(a.c->name, f.chain, a.c->slotHint)) {
                    items_.emplace_back(*bound);
                    continue;
                }
            try {
                items_.push_back(a.what == instruction::does::leaf ? leafOf(here, *a.c, a.at)
                                                                   : evaluate(here, *a.expr));
            } catch (error &e) {
                placeError(e, tokenLocation(f.list(), a.at));
                throw;
            }
            // its conversion may fail, which the steps place
            if (items_.back().tp() == valueType::typeUnknown) {
                dropItemsTo(i);
                return false;
            }
        }
        std::span<value> args(items_.data() + i, open.arity);
        try {
            checkInterrupt();
        } catch (error &e) {
            placeError(e, tokenLocation(f.list(), call.at)); // the call site, as countCallAt has it
            throw;
        }
        environ &env = *f.chain[0];
        auto params = toParamNames(*found);
        bool distinct = hasDistinctParams(*found) &&
                        std::find(params.begin(), params.end(), open.c->name) == params.end();
        if (!distinct || !env.rebindCall(open.c->name, params, args)) {
            value func = *found;
            env.empty();
            (void)bindCall(func, open.c->name, args, &env);
        }
        clearForTailCall(f);
        f.pos = 1;
        f.pc = nullptr;
        return true;
    }

    // The program of f hands over to the passes before step done: its open operations and calls
    // become named items, where the passes would have them, and the frame goes on after the
    // tokens read so far.
    [[gnu::noinline]] void fallBack(frame &f, const instruction *done) {
        using does = instruction::does;
        struct opened {
            const instruction *step;
            std::size_t offset; // above where the program's items begin, as the passes have them
            std::size_t held;   // the items the program holds below it
        };
        std::vector<opened> waiting;
        std::size_t offset = 0, held = 0;
        for (const instruction *s = done - done->index; s != done; ++s) {
            switch (s->what) {
            case does::open:
                waiting.push_back({s, offset++, held});
                if (s->row == plainName) ++held;
                break;
            case does::leaf:
            case does::pure:
                ++offset;
                ++held;
                break;
            case does::reduce:
            case does::call:
                offset = waiting.back().offset + 1;
                held = waiting.back().held + 1;
                waiting.pop_back();
                break;
            case does::check:
            case does::end:
                break;
            }
        }
        std::size_t base = items_.size() - held;
        for (const opened &o : waiting) {
            std::size_t at = base + o.offset;
            // the operations below it have taken their places, so a call's is here now
            if (o.step->row == plainName)
                items_[at] = o.step->c->item;
            else
                items_.insert(at, o.step->c->item);
            names_.push_back({static_cast<std::uint32_t>(at), o.step->row, o.step->c->name});
        }
        f.pos = (done - 1)->next;
    }

    // Converts argument j of the call at position pos of a list frame; an error is placed at
    // the argument's first token.
    [[gnu::noinline]] value convertArgument(const frame &f, std::size_t pos, std::size_t j,
                                            value arg) {
        try {
            return toValue(std::move(arg), f.chain[0]);
        } catch (error &e) {
            std::size_t at = pos + 1;
            for (std::size_t k = 0; k < j; ++k)
                at += argumentExtent(f, at);
            placeError(e, tokenLocation(f.list(), at));
            throw;
        }
    }

    // The same for the expression at position pos, where an error starting the run is placed.
    void startFromStepAt(frame &f, std::size_t pos) {
        try {
            startFromStep(f);
        } catch (error &e) {
            placeError(e, tokenLocation(f.list(), pos));
            throw;
        }
    }

    // An expression's run or if has asked for a nested run: as when the passes reduce it, its
    // result takes its place, and the pass that reduced it goes on below it afterwards.
    void startFromStep(frame &f) {
        if (nothingLeftAfterStep(f) &&
            decodedOf(*nested_.tokens, f.chain).whole == decodedTokens::shape::frame)
            return takeOver(f);
        std::size_t i = passBelowTop(f, value());
        if (runInPlace(i) || runInFrame(i)) return;
        startNested(i);
    }

    // Puts item on top of f, in the place of a result to come, with a pass under way that goes
    // on below it: where the passes would stand after reducing an operation there. Gives its
    // position.
    std::size_t passBelowTop(frame &f, value item) {
        std::size_t i = items_.size();
        items_.push_back(std::move(item));
        passFrom(f, i);
        return i;
    }

    // Puts f where its passes would stand after reducing an operation at position i.
    void passFrom(frame &f, std::size_t i) const {
        f.inPass = true;
        f.morePasses = f.namedResult = false;
        f.cursor = static_cast<std::uint32_t>(names_.size());
        f.passFloor = static_cast<std::uint32_t>(i);
    }

    // Evaluates an expression of a list frame as its passes would: its arguments in order,
    // then their conversions in order, then the operation.
    value evaluate(const place &at, const expression &e) {
        double a = 0, b = 0;
        if (e.fast != expression::onNumbers::none && numberOf(at, e.args[0], a) &&
            numberOf(at, e.args[1], b))
            return onNumbers(e.fast, a, b);
        try {
            return e.makesWord ? makeWord(at, e) : evaluateAny(at, e);
        } catch (error &err) {
            placeError(err, tokenLocation(at.list, e.at));
            throw;
        }
    }

    // What evaluateAny does with such a make: its name needs no conversion.
    value makeWord(const place &at, const expression &e) {
        value val = argumentOf(at, e.args[1]);
        if (val.tp() == valueType::typeUnknown)
            val = convertArgument(at, e.args[1], std::move(val));
        if (e.makesName) {
            at.chain[0]->set(e.makesName, val);
            return val;
        }
        return assignAtOnce(e.args[0].leaf->item, std::move(val), at.chain);
    }

    // What evaluate does with a make of a word whose value nothing reads.
    [[gnu::always_inline]] void bindAtOnce(const place &at, const expression &e) {
        try {
            value val = argumentOf(at, e.args[1]);
            if (val.tp() == valueType::typeUnknown)
                val = convertArgument(at, e.args[1], std::move(val));
            if (e.makesName)
                at.chain[0]->set(e.makesName, std::move(val));
            else if (!putNumberAt(e.makesElement, val, at.chain))
                (void)assignAtOnce(e.args[0].leaf->item, std::move(val), at.chain);
        } catch (error &err) {
            placeError(err, tokenLocation(at.list, e.at));
            throw;
        }
    }

    value evaluateAny(const place &at, const expression &e) {
        switch (e.args.size()) {
        case 0:
            return evaluateWith(at, e, std::make_index_sequence<0>{});
        case 1:
            return evaluateWith(at, e, std::make_index_sequence<1>{});
        case 2:
            return evaluateWith(at, e, std::make_index_sequence<2>{});
        default:
            return evaluateWith(at, e, std::make_index_sequence<3>{});
        }
    }

    template <std::size_t... j>
    value evaluateWith(const place &at, const expression &e, std::index_sequence<j...>) {
        const opInfo &op = reserved[static_cast<std::size_t>(e.row)];
        // a braced list is evaluated left to right
        std::array<value, sizeof...(j)> args{argumentOf(at, e.args[j])...};
        for (std::size_t k = 0; k < args.size(); ++k)
            if (args[k].tp() == valueType::typeUnknown)
                args[k] = convertArgument(at, e.args[k], std::move(args[k]));
        if (!op.fn) {
            at.returned = true;
            return std::move(args[0]);
        }
        if constexpr (sizeof...(j) == 2) {
            if (e.fast != expression::onNumbers::none && args[0].tp() == valueType::typeNumber &&
                args[1].tp() == valueType::typeNumber)
                return onNumbers(e.fast, args[0].num(), args[1].num());
        }
        // these operations neither read the source nor ask for nested runs, but for run and if
        return op.fn(
            opContext{std::span<value>(args), noSource_, at.chain, at.returned, *this, nested_});
    }

    // Converts an argument of an expression; an error is placed at the argument.
    [[gnu::noinline]] static value convertArgument(const place &at, const expression::argument &arg,
                                                   value val) {
        try {
            return toValue(std::move(val), at.chain[0]);
        } catch (error &e) {
            placeError(e, tokenLocation(at.list, arg.at));
            throw;
        }
    }

    // The number an argument gives when it is a number, a colon lookup of a number, or
    // arithmetic on such: found without a copy, and with nothing to undo when it is not one,
    // as reading a binding has no effect.
    [[gnu::always_inline]] bool numberOf(const place &at, const expression::argument &arg,
                                         double &out) {
        if (!arg.leaf) return numberOfInner(at, *arg.inner, out);
        const cell &c = *arg.leaf;
        const value *found = nullptr;
        if (c.kind == cellKind::item)
            found = &c.item;
        else if (c.kind == cellKind::colonName)
            found = findBinding(c.name, at.chain, c.slotHint);
        else if (c.indexed)
            found = elementOf(c, at.chain);
        if (!found || found->tp() != valueType::typeNumber) return false;
        out = found->num();
        return true;
    }

    [[gnu::noinline]] bool numberOfInner(const place &at, const expression &inner, double &out) {
        double a = 0, b = 0;
        if (inner.fast == expression::onNumbers::none || !numberOf(at, inner.args[0], a) ||
            !numberOf(at, inner.args[1], b))
            return false;
        value result = onNumbers(inner.fast, a, b);
        if (result.tp() != valueType::typeNumber) return false;
        out = result.num();
        return true;
    }

    // The step of f has read the whole of its list, and left nothing below.
    bool nothingLeftAfterStep(const frame &f) const {
        return f.pos == f.end && items_.size() == f.itemBase && names_.size() == f.nameBase &&
               aside_.size() == f.asideBase;
    }

    // An if between two plain list literals at position pos of f: its condition, converted,
    // chooses the list to run, as its handler would choose it. A list that needs no frame gives
    // its result here, as it would when run in place after the handler; one that does takes f
    // over at once when the if is the last thing f does.
    [[gnu::always_inline]] bool chooseAtOnce(frame &f, const cell &c, std::size_t pos, bool quiet) {
        const expression &e = *c.expr;
        place here{f.chain, f.list(), f.returned};
        const value *chosen = nullptr;
        const decodedTokens *code = nullptr;
        try {
            const expression::argument &branch = chosenBranch(here, e);
            chosen = &branch.leaf->literal;
            if (!branch.decoded) branch.decoded = &decodedOf(*toTokens(*chosen), f.chain);
            code = branch.decoded;
            bool valueLetGo = letGo(f, c, quiet);
            if (valueLetGo && code->whole == decodedTokens::shape::empty) return true;
            if (valueLetGo && code->whole == decodedTokens::shape::statements) {
                (void)statementsInPlace(place{f.chain, *code->tokens, f.returned}, *code, false);
                return true;
            }
            if (code->whole != decodedTokens::shape::frame) {
                value result = resultInPlace(*code->tokens, *code, f.chain, f.returned);
                if (!letGo(f, c, quiet)) items_.push_back(std::move(result));
                return true;
            }
        } catch (error &err) {
            placeError(err, tokenLocation(f.list(), e.at));
            throw;
        }
        if (nothingLeftAfterStep(f)) {
            try {
                runListInFrame(f, *code->tokens, *chosen);
            } catch (error &err) {
                placeError(err, tokenLocation(f.list(), pos));
                throw;
            }
            return true;
        }
        (void)runList(*chosen, nested_);
        startFromStepAt(f, pos);
        return true;
    }

    // The branch an if between two literals chooses: a comparison of two numbers decides
    // without making a value.
    [[gnu::always_inline]] const expression::argument &chosenBranch(const place &at,
                                                                    const expression &e) {
        const expression::argument &test = e.args[0];
        bool yes = false;
        double a = 0, b = 0;
        if (!test.leaf && comparesNumbers(test.inner->fast) &&
            numberOf(at, test.inner->args[0], a) && numberOf(at, test.inner->args[1], b)) {
            yes = onNumbers(test.inner->fast, a, b).b();
        } else {
            value condition = argumentOf(at, test);
            if (condition.tp() == valueType::typeUnknown)
                condition = toValue(std::move(condition), at.chain[0]);
            yes = toBool(condition);
        }
        return yes ? e.args[1] : e.args[2];
    }

    static bool comparesNumbers(expression::onNumbers fast) {
        using op = expression::onNumbers;
        return fast == op::lt || fast == op::gt || fast == op::eq;
    }

    [[gnu::always_inline]] static value onNumbers(expression::onNumbers fast, double a, double b) {
        using op = expression::onNumbers;
        switch (fast) {
        case op::add:
            return numberValue(a + b);
        case op::sub:
            return numberValue(a - b);
        case op::mul:
            return numberValue(a * b);
        case op::lt:
            return boolValue(a < b);
        case op::gt:
            return boolValue(a > b);
        case op::eq:
            return boolValue(a == b);
        case op::none:
            break;
        }
        return value();
    }

    [[gnu::always_inline]] value argumentOf(const place &at, const expression::argument &arg) {
        if (!arg.leaf) return evaluate(at, *arg.inner);
        return leafOf(at, *arg.leaf, arg.at);
    }

    [[gnu::always_inline]] value leafOf(const place &at, const cell &c, std::size_t pos) {
        switch (c.kind) {
        case cellKind::colonName:
            if (const value *found = findBinding(c.name, at.chain, c.slotHint)) return *found;
            return lookupAt(at, c, pos);
        case cellKind::colon:
            if (c.indexed)
                if (const value *found = elementOf(c, at.chain)) return *found;
            return lookupAt(at, c, pos);
        case cellKind::literal:
            return c.literal;
        case cellKind::item:
        case cellKind::named:
        case cellKind::skip:
            break;
        }
        return c.item;
    }

    // The element of an indexed colon cell that its lookup reads, when it is found in place.
    [[gnu::always_inline]] static const value *elementOf(const cell &c, const envs &chain) {
        return c.single.list ? elementAt(c.single, chain) : elementInPlace(c.item, chain);
    }

    // The colon token at position pos, read as the loop reads it; an error is placed there.
    [[gnu::noinline]] value lookupAt(const place &at, const cell &c, std::size_t pos) {
        try {
            return colonLookup(at.chain, c, at.list.tokens[pos]);
        } catch (error &e) {
            placeError(e, tokenLocation(at.list, pos));
            throw;
        }
    }

    // A name is pushed raw and noted for the passes.
    void pushNamed(const cell &c) {
        names_.push_back({static_cast<std::uint32_t>(items_.size()), c.row, c.name});
        items_.push_back(c.item);
    }

    void push(frame &f, const cell &c, std::string_view token) {
        switch (c.kind) {
        case cellKind::skip:
            return;
        case cellKind::named:
            return pushNamed(c);
        case cellKind::colonName:
            if (const value *found = findBinding(c.name, f.chain)) {
                items_.push_back(*found);
                return;
            }
            items_.push_back(colonLookup(f.chain, c, token)); // gives the lookup's error
            return;
        case cellKind::colon:
            if (c.indexed)
                if (const value *found = elementOf(c, f.chain)) {
                    items_.push_back(*found);
                    return;
                }
            items_.push_back(colonLookup(f.chain, c, token));
            return;
        case cellKind::literal:
            items_.push_back(literalAt(f, c, token));
            return;
        case cellKind::item:
            items_.push_back(c.item);
            return;
        }
    }

    // A session shows its continuation prompt while the literal is open. Out of line, to keep
    // the common path of pushing an item small.
    [[gnu::noinline]] value streamLiteral(const frame &f, std::string_view token) {
        assemblingLiteral_ = true;
        literalText text = assembleList(token, f.stream->where(), *f.stream);
        assemblingLiteral_ = false;
        return literalValue(std::move(text));
    }

    // A literal from a list source is assembled once and kept in its cell; one from a stream
    // is assembled as it comes.
    value literalAt(frame &f, const cell &c, std::string_view token) {
        if (f.streamed) return streamLiteral(f, token);
        std::size_t start = f.pos - 1;
        assembleAt(f.list(), c, start, f.end);
        f.pos = start + c.extent;
        return c.literal;
    }

    // The lookups of a colon token, one per colon; a plain name comes here only to fail.
    value colonLookup(const envs &chain, const cell &c, std::string_view token) {
        std::size_t colons = token.find_first_not_of(':');
        if (colons == std::string_view::npos) colons = token.size();
        value current = c.kind == cellKind::colon ? c.item : firstLookupOf(token);
        for (std::size_t k = 0; k < colons; ++k) {
            lookup found = getValue(current, chain);
            if (!found.error.empty()) throw error{std::move(found.error)};
            current = toValue(std::move(found.val), chain[0]);
        }
        return current;
    }

    void convertAbove(const frame &f, std::size_t i) {
        for (std::size_t k = i + 1; k < items_.size(); ++k) {
            if (items_[k].tp() == valueType::typeUnknown) convertItem(f, k);
        }
    }

    // Converts item k of f; an error is placed at the token it came from, which the item,
    // kept until then, tells.
    [[gnu::noinline]] void convertItem(const frame &f, std::size_t k) {
        try {
            items_[k] = toValue(items_[k], f.chain[0]);
        } catch (error &e) {
            placeError(e, itemLocation(f, k));
            throw;
        }
    }

    // The top item of a frame that has ended, converted; an error is placed at its token.
    [[gnu::noinline]] value frameResult(const frame &f, value result) {
        try {
            return toValue(result, f.chain[0]);
        } catch (error &e) {
            placeError(e, valueLocation(f, result));
            throw;
        }
    }

    // Drops position i and everything above it, with their names; names_ then holds only the
    // named items below i.
    [[gnu::always_inline]] void cutTo(std::size_t i) {
        while (!names_.empty() && names_.back().pos >= i)
            names_.pop_back();
        if (!aside_.empty() && aside_.back().pos >= i) {
            std::size_t keep = aside_.size();
            while (keep > 0 && aside_[keep - 1].pos >= i)
                --keep;
            dropAside(keep);
        }
        dropItemsTo(i + 1);
    }

    // Lets the items from position n up go. They are few, and popping them costs less than the
    // call of resize's general code.
    [[gnu::always_inline]] void dropItemsTo(std::size_t n) {
        while (items_.size() > n)
            items_.pop_back();
    }

    void dropAside(std::size_t keep) {
        for (std::size_t k = keep; k < aside_.size(); ++k)
            noteSetAside(aside_[k].name(), false);
        aside_.resize(keep);
    }

    // Takes the plain name at the top of names_, which names no function now, off the passes.
    void setAside(const frame &f) {
        namedItem item = names_.back();
        names_.pop_back();
        noteSetAside(item.name(), true);
        auto from = aside_.begin() + static_cast<std::ptrdiff_t>(f.asideBase);
        auto at = std::upper_bound(from, aside_.end(), item.pos,
                                   [](std::size_t pos, const namedItem &e) { return pos < e.pos; });
        aside_.insert(at, item);
    }

    // Once a binding may have made a set-aside name callable, the names that now stand for a
    // function go back to the passes; those the pass under way has yet to reach are visited by
    // it. The others stay aside, as a pass reaching them would set them aside again.
    void wake(frame &f) {
        f.epochSeen = wakeEpoch();
        if (aside_.size() == f.asideBase) return;
        auto asideFrom = aside_.begin() + static_cast<std::ptrdiff_t>(f.asideBase);
        auto callable = std::stable_partition(asideFrom, aside_.end(), [&f](const namedItem &e) {
            const value *found = findBinding(e.name(), f.chain);
            return !found || !isFunction(*found);
        });
        if (callable == aside_.end()) return;
        for (auto it = callable; it != aside_.end(); ++it)
            noteSetAside(it->name(), false);
        std::size_t live = names_.size();
        names_.insert(names_.end(), callable, aside_.end());
        aside_.erase(callable, aside_.end());
        auto byPos = [](const namedItem &a, const namedItem &b) { return a.pos < b.pos; };
        auto namesFrom = names_.begin() + static_cast<std::ptrdiff_t>(f.nameBase);
        std::inplace_merge(namesFrom, names_.begin() + static_cast<std::ptrdiff_t>(live),
                           names_.end(), byPos);
        if (f.inPass) {
            auto floor =
                std::lower_bound(namesFrom, names_.end(), f.passFloor,
                                 [](const namedItem &e, std::size_t pos) { return e.pos < pos; });
            f.cursor = static_cast<std::size_t>(floor - names_.begin());
        }
    }

    // Puts result at position i in place of the operation and everything above it.
    void replace(frame &f, std::size_t i, value result) {
        cutTo(i);
        if (result.tp() == valueType::typeUnknown && isBareName(result.word())) {
            f.namedResult = true;
            int row = reservedRow(result.word());
            names_.push_back({static_cast<std::uint32_t>(i),
                              row >= 0 ? static_cast<std::int16_t>(row) : plainName,
                              intern(result.word())});
        }
        items_[i] = std::move(result);
    }

    // What a list that needs no frame gives when it runs in chain, converted as the end of a
    // frame would convert it.
    value resultInPlace(const tokenList &tokens, const decodedTokens &code, envs &chain,
                        bool &returned) {
        using shape = decodedTokens::shape;
        place at{chain, tokens, returned};
        value result;
        if (code.whole == shape::empty)
            result = emptyListValue();
        else if (code.whole == shape::expression)
            result = evaluate(at, *code.cells[1].expr);
        else if (code.whole == shape::returnedLeaf)
            return returnedLeaf(at, code.cells[1].expr->args[0]);
        else if (code.whole == shape::statements)
            return statementsInPlace(at, code);
        else
            result = leafOf(at, code.cells[1], 1);
        if (result.tp() == valueType::typeUnknown) result = toValue(std::move(result), chain[0]);
        return result;
    }

    // What a frame would give for a sequence of statements: their values in turn, each let go
    // when the next one is there, and the last one kept unless nothing reads it (lastKept).
    value statementsInPlace(const place &at, const decodedTokens &code, bool lastKept = true) {
        value result;
        for (std::size_t k = 1, end = code.cells.size() - 1; k < end;) {
            const cell &c = code.cells[k];
            if (c.kind == cellKind::skip) {
                ++k;
                continue;
            }
            result = value();
            if ((c.valueLetGo || !lastKept) && c.expr->makesWord)
                bindAtOnce(at, *c.expr);
            else
                result = evaluate(at, *c.expr);
            k += c.exprExtent;
        }
        return result;
    }

    // What return of a leaf gives: the leaf, converted, with the return flag set.
    value returnedLeaf(const place &at, const expression::argument &arg) {
        value result = leafOf(at, *arg.leaf, arg.at);
        if (result.tp() == valueType::typeUnknown)
            result = convertArgument(at, arg, std::move(result));
        at.returned = true;
        return result;
    }

    // Runs the list that nested_ asks for in place when it needs no frame; the result then takes
    // the place of position i of the top frame.
    bool runInPlace(std::size_t i) {
        frame &f = top();
        const tokenList &tokens = *nested_.tokens;
        const decodedTokens &code = decodedOf(tokens, f.chain);
        if (code.whole == decodedTokens::shape::frame) return false;
        bool returned = false;
        value result = resultInPlace(tokens, code, f.chain, returned);
        nested_.tokens = nullptr;
        nested_.holder = value();
        f.returned = returned; // as the end of a frame of its own would pass it on
        replace(f, i, std::move(result));
        return true;
    }

    // The run or if at position i has handed the loop a list to run in its caller's chain: it
    // starts above i, and its result and return flag take the place of i when it ends.
    void startNested(std::size_t i) {
        countNestedRun();
        cutTo(i);
        frame &caller = top();
        frame &child = pushFrame();
        child.chain = caller.chain;
        child.passesFlag = true;
        const tokenList &tokens = *nested_.tokens;
        nested_.tokens = nullptr;
        enter(child, tokens, decodedOf(tokens, child.chain), std::move(nested_.holder));
    }

    // The call of func at position i of the top frame, in its local environment, the one func
    // captured, then the caller's global one. The return flag of the body stops at the call.
    // True when the body ran in place and its result has taken the place of i.
    bool startCall(std::size_t i, value func, envRef local, bool tail) {
        frame &caller = top();
        envs chain{std::move(local), toCaptured(func), caller.chain[2]};
        const tokenList &body = *toBody(func);
        const decodedTokens &code = decodedOf(body, chain);
        if (code.whole != decodedTokens::shape::frame) {
            bool returned = false;
            value result;
            try {
                result = resultInPlace(body, code, chain, returned);
            } catch (error &e) {
                // a call without a frame of its own is traced here
                callSite site = callSiteAt(caller, i);
                placeError(e, site.where);
                addCall(e, site.name, site.where);
                throw;
            }
            replace(caller, i, std::move(result));
            return true;
        }
        if (tail) {
            // the callee runs in the caller's frame, whose result it then gives
            checkInterruptAt(caller, i);
            clearForTailCall(caller);
            caller.chain = std::move(chain);
            enter(caller, body, code, std::move(func));
            return false;
        }
        countCallAt(caller, i);
        cutTo(i);
        frame &child = pushFrame();
        child.chain = std::move(chain);
        enter(child, body, code, std::move(func));
        return false;
    }

    // Counts the nested run of the call at position i of caller; an error there is placed at the
    // call site.
    void countCallAt(const frame &caller, std::size_t i) {
        try {
            countNestedRun();
        } catch (error &e) {
            placeError(e, callSiteAt(caller, i).where);
            throw;
        }
    }

    // Looks for Ctrl-C at the call at position i of caller, a call in the caller's place; an
    // interrupt is placed at the call site.
    void checkInterruptAt(const frame &caller, std::size_t i) {
        try {
            checkInterrupt();
        } catch (error &e) {
            placeError(e, callSiteAt(caller, i).where);
            throw;
        }
    }

    // f is to run a tail call in place of what it had left to do: its items and names go.
    void clearForTailCall(frame &f) {
        dropItemsTo(f.itemBase);
        if (names_.size() > f.nameBase) names_.resize(f.nameBase);
        f.tailCalled = true;
        f.returned = f.inPass = f.morePasses = f.namedResult = false;
        f.epochSeen = wakeEpoch();
    }

    // The call at position i is the last thing a function's frame does: all that waits below it
    // is a return as the frame's lowest item, and no token follows. The frame would end with the
    // call's result, and the return flag stops at a call either way.
    bool endsWithTheCall(const frame &f, std::size_t i) const {
        if (f.streamed || f.passesFlag || f.pos != f.end || i != f.itemBase + 1) return false;
        if (names_.size() != f.nameBase + 1 || aside_.size() != f.asideBase) return false;
        const namedItem &below = names_.back();
        return below.pos == f.itemBase && below.isOperation() && !reserved[below.row()].fn;
    }

    // Points f at the start of a list's tokens; holder keeps them alive.
    static void enter(frame &f, const tokenList &tokens, const decodedTokens &code, value holder) {
        f.pos = 1;
        f.pc = nullptr;
        f.code = &code;
        f.end = tokens.tokens.empty() ? 0 : static_cast<std::uint32_t>(tokens.tokens.size() - 1);
        f.holder = ref<const listPayload>(holder.listPart());
    }

    // A run or if that is the last token of its list and the lowest item of its frame leaves
    // that frame nothing to do but end with the same result and flag, so the frame runs the
    // list itself. It still counts as one more nested run.
    bool runInFrame(std::size_t i) {
        frame &f = top();
        if (f.streamed || f.pos != f.end || i != f.itemBase) return false;
        cutTo(i);
        if (names_.size() != f.nameBase || aside_.size() != f.asideBase) return false;
        items_.pop_back();
        takeOver(f);
        return true;
    }

    // f, with nothing left to do, runs the list that nested_ asks for itself.
    void takeOver(frame &f) {
        const tokenList &tokens = *nested_.tokens;
        nested_.tokens = nullptr;
        runListInFrame(f, tokens, std::move(nested_.holder));
    }

    // f, with nothing left to do, runs the tokens of a list itself; holder keeps them alive.
    void runListInFrame(frame &f, const tokenList &tokens, value holder) {
        checkInterrupt();
        f.returned = f.inPass = f.morePasses = f.namedResult = false;
        enter(f, tokens, decodedOf(tokens, f.chain), std::move(holder));
    }

    // A run that waits for its result counts toward the depth limit while it runs. One in its
    // caller's place (a tail call, or a last run or if that its frame takes over) leaves nothing
    // waiting and does not count, so a loop of them runs as long as its data lasts.
    void countNestedRun() {
        if (nestedRuns_ >= maxNestedRuns) raise(msg::stack, {msg::nestingTooDeep});
        checkInterrupt();
        ++nestedRuns_;
    }

    // Every endless evaluation is a recursion, nested or in place, so Ctrl-C is noticed here.
    static void checkInterrupt() {
        if (interruptRequested()) [[unlikely]]
            stopOnInterrupt();
    }

    // Calls the handler of an operation of the top frame. A list source hands the handler its
    // tokens from where the frame stands, and the frame goes on after what the handler read.
    value callHandler(handler fn, std::span<value> args) {
        frame &f = top();
        if (f.streamed) return fn(opContext{args, *f.stream, f.chain, f.returned, *this, nested_});
        if (fn != opRead && fn != opReadList)
            return fn(opContext{args, noSource_, f.chain, f.returned, *this, nested_});
        scanProvider source = scanProvider::overTokens(f.list().tokens, f.pos, f.end);
        value result = fn(opContext{args, source, f.chain, f.returned, *this, nested_});
        f.pos = source.position();
        return result;
    }

    // Runs reduction passes over the named items of the top frame from the top down; stops
    // early when an operation starts a nested run, and goes on where it stopped when it is
    // called again after that run.
    void reduce() {
        for (;;) {
            frame *f = &top();
            if (!f->inPass) {
                if (!f->morePasses) return;
                if (f->epochSeen != wakeEpoch()) wake(*f);
                f->inPass = true;
                f->morePasses = false;
                f->namedResult = false;
                f->cursor = names_.size();
                f->passFloor = UINT32_MAX;
            }
            for (;;) {
                if (f->epochSeen != wakeEpoch()) wake(*f);
                if (f->cursor == f->nameBase) break;
                std::size_t n = --f->cursor;
                std::size_t i = names_[n].pos;
                std::size_t above = items_.size() - i - 1;
                if (names_[n].isOperation()) {
                    std::size_t row = names_[n].row();
                    const opInfo &op = reserved[row];
                    auto arity = static_cast<std::size_t>(op.arity);
                    if (above < arity) break;
                    f->passFloor = i;
                    convertAbove(*f, i);
                    std::span<value> args(items_.data() + i + 1, arity);
                    if (!op.fn) {
                        f->returned = true;
                        replace(*f, i, args[0]);
                        continue;
                    }
                    expression::onNumbers fast = onNumbersOfRow(row);
                    if (fast != expression::onNumbers::none &&
                        args[0].tp() == valueType::typeNumber &&
                        args[1].tp() == valueType::typeNumber) {
                        replace(*f, i, onNumbers(fast, args[0].num(), args[1].num()));
                        continue;
                    }
                    value result = callHandler(op.fn, args);
                    if (nested_.tokens) {
                        if (runInPlace(i)) continue;
                        if (runInFrame(i)) return;
                        return startNested(i);
                    }
                    replace(*f, i, std::move(result));
                    continue;
                }
                const nameEntry *name = names_[n].name();
                const value *found = findBinding(name, f->chain);
                if (!found || !isFunction(*found)) {
                    // everything above it is gone, so it is the top name
                    setAside(*f);
                    continue;
                }
                value func = *found; // the call may change the environment that holds it
                std::size_t arity = toParams(func).size();
                if (above < arity) break;
                f->passFloor = i;
                convertAbove(*f, i);
                envRef local = bindCall(func, name, std::span<value>(items_.data() + i + 1, arity));
                bool tail = endsWithTheCall(*f, i);
                if (startCall(i, std::move(func), std::move(local), tail)) continue;
                return;
            }
            f->inPass = false;
            // a reduction at i drops every named item above i, and the pass then visits all those
            // below it, so another pass could only find a result that is itself a name
            f->morePasses = f->namedResult && !f->returned;
            if (!f->morePasses) {
                collapse(*f);
                return;
            }
        }
    }

    // With no named item left in f, nothing can take the items below its top as arguments
    // again, so only the top is kept: a long script does not keep every statement's result.
    void collapse(frame &f) {
        if (names_.size() > f.nameBase || aside_.size() > f.asideBase) return;
        if (items_.size() > f.itemBase + 1) keepTop(f);
    }

    [[gnu::noinline]] void keepTop(frame &f) {
        items_[f.itemBase] = std::move(items_.back());
        dropItemsTo(f.itemBase + 1);
    }

    // Where the token that the item at position k of f came from was read, when that is known:
    // a stream frame notes it for the items that can be shown; a list frame's item shares its
    // payload with the cell of its token, when it is a token's own value.
    std::optional<location> itemLocation(const frame &f, std::size_t k) const {
        if (!f.streamed) return valueLocation(f, items_[k]);
        std::optional<location> stream = f.stream->where();
        if (!stream || k >= streamOffsets_.size() || streamOffsets_[k] == unknownOffset)
            return std::nullopt;
        return location{stream->source, streamOffsets_[k], 0};
    }

    std::optional<location> valueLocation(const frame &f, const value &item) const {
        if (f.streamed) return std::nullopt;
        const std::vector<cell> &cells = f.code->cells;
        for (std::size_t k = 0; k < cells.size(); ++k)
            if (sharesPayload(cells[k].item, item) || sharesPayload(cells[k].literal, item))
                return tokenLocation(f.list(), k);
        return std::nullopt;
    }

    // The function called from position i of a frame, by its name, and where that was read.
    // Its item is the name the passes called, or, for a call made at once, the position of
    // the name among the frame's tokens, which the call's result replaces.
    struct callSite {
        std::string name;
        std::optional<location> where;
    };
    callSite callSiteAt(const frame &caller, std::size_t i) const {
        const value &item = items_[i];
        if (!caller.streamed && item.tp() == valueType::typeNumber &&
            item.num() < static_cast<double>(caller.code->cells.size())) {
            auto pos = static_cast<std::size_t>(item.num());
            return {caller.code->cells[pos].name->text, tokenLocation(caller.list(), pos)};
        }
        return {std::string(item.word()), itemLocation(caller, i)};
    }

    // A stream frame's item just pushed was read at offset.
    void noteStreamOffset(textOffset offset) {
        std::size_t k = items_.size() - 1;
        if (k >= streamOffsets_.size())
            streamOffsets_.resize(std::max<std::size_t>(64, 2 * k + 2), unknownOffset);
        streamOffsets_[k] = offset;
    }

    // Where the top frame stood when an error left it: the operation its pass was reducing, or
    // the token it read last; for a list that kept no locations, where its run was started.
    std::optional<location> whereTopStood() const {
        const frame &f = *top_;
        std::optional<location> at;
        if (f.inPass && f.cursor >= f.nameBase && f.cursor < names_.size())
            at = itemLocation(f, names_[f.cursor].pos);
        else if (f.streamed)
            at = f.stream->where();
        else if (f.pos > 0)
            at = tokenLocation(f.list(), f.pos - 1);
        for (std::size_t k = depth_ - 1; !at && k > 0; --k)
            at = itemLocation(frameAt(k - 1), frameAt(k).itemBase - 1);
        return at;
    }

    // Gives an error leaving the runs from floor up its location, when it has none, and the
    // calls of those runs, innermost first: the functions, and the loads of files.
    void trace(error &e, std::size_t floor) const {
        if (e.tracedDownTo == SIZE_MAX) placeError(e, whereTopStood());
        for (std::size_t k = std::min(depth_, e.tracedDownTo);
             k-- > std::max<std::size_t>(floor, 1);) {
            const frame &f = frameAt(k);
            const frame &caller = frameAt(k - 1);
            if (f.passesFlag) continue; // run and if
            if (f.streamed) {
                std::optional<location> site;
                if (caller.inPass && caller.cursor < names_.size())
                    site = itemLocation(caller, names_[caller.cursor].pos);
                std::optional<location> file = f.stream->where();
                addCall(e, "load of " + (file ? file->source->name() : "a file"), site);
                continue;
            }
            callSite site = callSiteAt(caller, f.itemBase - 1);
            if (f.tailCalled) site.name += " (and the tail calls from it)";
            addCall(e, site.name, site.where);
        }
        e.tracedDownTo = floor;
    }

    // At the end of f's input, the operation or function on top of its named items is still
    // short of arguments, and so is everything waiting below it.
    [[gnu::noinline]] void warnWaiting(const frame &f) {
        const namedItem &waiting = names_.back();
        std::size_t has = items_.size() - waiting.pos - 1, needs = 0;
        std::string_view name;
        if (waiting.isOperation()) {
            name = reserved[waiting.row()].name;
            needs = static_cast<std::size_t>(reserved[waiting.row()].arity);
        } else {
            name = waiting.name()->text;
            const value *found = findBinding(waiting.name(), f.chain);
            if (!found || !isFunction(*found)) return;
            needs = toParams(*found).size();
        }
        if (has >= needs) return;
        warn(itemLocation(f, waiting.pos),
             fillMessage(msg::waitingAtEnd,
                         {name, static_cast<std::int64_t>(has), static_cast<std::int64_t>(needs),
                          needs == 1 ? msg::argumentWord : msg::argumentsWord}));
    }

    // Frames live in blocks, which grow without moving the frames in use.
    static constexpr std::size_t framesPerBlock = 4096;
    // out of the way of pushFrame, which runs for every call
    [[gnu::noinline]] void addFrameBlock() {
        frames_.push_back(std::make_unique<frame[]>(framesPerBlock));
    }
    frame &frameAt(std::size_t k) { return frames_[k / framesPerBlock][k % framesPerBlock]; }
    const frame &frameAt(std::size_t k) const {
        return frames_[k / framesPerBlock][k % framesPerBlock];
    }
    std::vector<std::unique_ptr<frame[]>> frames_;
    std::size_t depth_ = 0;      // frames in use
    frame *top_ = nullptr;       // the last of them
    std::size_t nestedRuns_ = 0; // the runs they hold: one each, and one per list run in place
#ifdef QUILL_STEP_BUDGET
    std::uint64_t steps_ = 0;
    static constexpr std::size_t reservedItems = 0; // fuzzing starts a machine for every input
#else
    static constexpr std::size_t reservedItems = std::size_t{1} << 22;
#endif
    itemStack items_;
    // where the items of stream frames that can be shown were read, by position
    std::vector<textOffset> streamOffsets_;
    std::vector<namedItem> names_; // by position, lowest first
    std::vector<namedItem> aside_; // set-aside plain names, by frame, then by position
    scanProvider noSource_;
    nestedRun nested_; // what an operation asks for; startNested empties it
    // reading the tokens of a literal from a stream
    bool assemblingLiteral_ = false;

    // Cells of stream tokens by their text: a script repeats its names and numbers, and
    // decoding a token interns its name and copies its text. Emptied when it grows too big.
    struct textHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, cell, textHash, std::equal_to<>> streamCells_;
    static constexpr std::size_t mostStreamCells = 4096;

    const cell &streamCell(std::string_view token) {
        auto found = streamCells_.find(token);
        if (found != streamCells_.end()) return found->second;
        if (streamCells_.size() >= mostStreamCells) streamCells_.clear();
        return streamCells_.emplace(std::string(token), decode(token)).first->second;
    }
};

} // namespace

int reservedRow(std::string_view name) {
    // reserved names are lower case, so a name is compared only with the few rows that share
    // its first letter: cheaper than hashing it, and every bare-name token comes here
    static const auto rowsByFirstLetter = [] {
        std::array<std::vector<int>, 26> rows{};
        for (std::size_t row = 0; row < reserved.size(); ++row)
            rows[static_cast<std::size_t>(reserved[row].name[0] - 'a')].push_back(
                static_cast<int>(row));
        return rows;
    }();
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return -1;
    for (int row : rowsByFirstLetter[static_cast<std::size_t>(name[0] - 'a')])
        if (reserved[static_cast<std::size_t>(row)].name == name) return row;
    return -1;
}

runResult interpret(scanProvider &source, envs &chain) {
    machine state;
    source.askUnfinished([&state] { return state.unfinished(); });
    auto now = std::chrono::system_clock::now().time_since_epoch();
    state.random.seed(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    return state.interpret(source, chain);
}

} // namespace quill

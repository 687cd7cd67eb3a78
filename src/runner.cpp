// The program runner: the steps of a compiled statement, and the hand-over to the passes when a
// name stands for something else by the time its step runs.
#include "runner.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "bind.h"
#include "calls.h"
#include "ctrl.h"
#include "error.h"
#include "evaluate.h"
#include "hints.h"
#include "interrupt.h"
#include "opTable.h"
#include "passes.h"
#include "slotCode.h"
#include "trace.h"

namespace quill {

void runFrom(machine &m, frame &f, const instruction *at) {
    using does = instruction::does;
    place here{f.chain, f.list(), f.returned};
    const instruction *s = at;
    try {
        for (;; ++s) {
            switch (s->what) {
            case does::open:
                // an operation takes no place until its result; a call's place, where the
                // passes would have its raw name, holds the function until the call, and then
                // marks the call site while it runs
                if (s->row != plainName) break;
                if (const value *found = functionOfArity(s->c->name, f.chain, s->arity)) {
                    m.items.push_back(*found);
                    break;
                }
                m.items.emplace_back();
                return handOverChanged(m, f, s + 1);
            case does::leaf:
                m.items.push_back(leafOf(here, *s->c, s->at));
                break;
            case does::lastRead:
                m.items.push_back(lastReadOf(here, *s->c, s->at));
                break;
            case does::pure: {
                value result = evaluate(m, here, *s->expr);
                if (result.tp() == valueType::typeUnknown && isBareName(result.word())) {
                    // pushed by a step, it is offered to the call rule by the next pass
                    m.items.emplace_back();
                    fallBack(m, f, s + 1);
                    return replace(m, f, m.items.size() - 1, std::move(result));
                }
                m.items.push_back(std::move(result));
                break;
            }
            case does::check:
                if (!callable(f, *s)) return handOverChanged(m, f, s + 1);
                break;
            case does::word:
                if (s->converted == instruction::truth::none)
                    m.items.push_back(s->c->item);
                else
                    m.items.push_back(boolValue(s->converted == instruction::truth::yes));
                if (namesFunction(f, *s)) return handOverChanged(m, f, s + 1);
                break;
            case does::stillWord:
                if (namesFunction(f, *s)) return handOverChanged(m, f, s + 1);
                break;
            case does::reduce:
                if (!reduceStep(m, f, *s)) return;
                break;
            case does::call:
                if (!callStep(m, f, *s)) return;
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

[[gnu::noinline]] value lastReadOf(const place &at, const cell &c, std::size_t pos) {
    // a call's own environment, where the callees cannot look, and none that outlives an error:
    // not the global one, and not one a loaded file runs in (no global entry)
    envs &chain = at.chain;
    bool callsOwn = chain[2] && chain[0].get() != chain[2].get();
    if (callsOwn)
        if (value *bound = chain[0]->slotValueOf(c.name, c.slotHint))
            // only a list changes in place; a function stays, as the hints of an error before
            // the make look for functions among the bindings
            if (bound->tp() == valueType::typeList && !isFunction(*bound)) return std::move(*bound);
    return leafOf(at, c, pos);
}

bool callable(const frame &f, const instruction &s) {
    return functionOfArity(s.c->name, f.chain, s.arity) != nullptr;
}

bool namesFunction(const frame &f, const instruction &s) {
    return functionNamed(s.c->name, f.chain) != nullptr;
}

bool reduceStep(machine &m, frame &f, const instruction &s) {
    std::size_t first = m.items.size() - s.arity;
    std::span<value> args(m.items.data() + first, s.arity);
    if (value fast = numberFastPath(s.fast, args); fast.tp() != valueType::typeUnknown) {
        args[0] = std::move(fast);
        m.items.pop_back();
        return true;
    }
    for (std::size_t k = first; k < m.items.size(); ++k)
        if (m.items[k].tp() == valueType::typeUnknown) convertItem(m, f, k);
    const opInfo &op = reserved[static_cast<std::size_t>(s.row)];
    value result;
    if (!op.fn) {
        f.returned = true;
        result = std::move(args[0]);
    } else if (const nameEntry *name = op.is.assigns ? plainTarget(args[0]) : nullptr) {
        // a typed value made under a plain name is bound as make's handler would bind it
        f.chain[0]->set(name, args[1]);
        result = std::move(args[1]);
    } else {
        result = withOperandHint(op.name, args, [&] {
            return op.fn(opContext{args, m.noSource, f.chain, f.returned, m, m.nested});
        });
    }
    m.dropItemsTo(first);
    m.items.emplace_back();
    if (result.tp() == valueType::typeUnknown && isBareName(result.word())) {
        // the pass that reduced it goes on below it, and the next pass offers it to the
        // call rule
        fallBack(m, f, &s + 1);
        std::size_t i = m.items.size() - 1;
        m.passFrom(f, i);
        replace(m, f, i, std::move(result));
        return false;
    }
    m.items.back() = std::move(result);
    return true;
}

bool callStep(machine &m, frame &f, const instruction &s) {
    std::size_t i = m.items.size() - 1 - s.arity;
    if (s.lookAgain) {
        const value *found = functionOfArity(s.c->name, f.chain, s.arity);
        if (!found) {
            handOverChanged(m, f, &s);
            return false;
        }
        m.items[i] = *found;
    }
    // held apart from the environment, which the call may change
    value func = std::move(m.items[i]);
    convertAbove(m, f, i);
    std::span<value> args(m.items.data() + i + 1, s.arity);
    if (value whole; callWhole(m, func, s.c->name, args, f.chain, whole)) {
        replace(m, f, i, std::move(whole));
        return true;
    }
    // a return that is the frame's first item and its last token, with this call its
    // argument, leaves the frame nothing to do but end with the call's result
    bool tail = s.tail && nothingLeftBelow(m, f, i) && !f.passesFlag;
    if (tail && f.holder.get() == func.listPart() && f.chain[0]->refs == 1) {
        callAgainInFrame(m, f, func, s, args);
        return false;
    }
    envRef local = bindCall(func, s.c->name, args);
    // the name's position marks the call site while the call runs
    m.items[i] = numberValue(static_cast<double>(s.at));
    if (startCall(m, i, std::move(func), std::move(local), tail)) return true;
    if (!tail) f.pc = &s + 1;
    return false;
}

void callAgainInFrame(machine &m, frame &f, const value &func, const instruction &call,
                      std::span<value> args) {
    try {
        checkInterrupt();
    } catch (error &e) {
        placeError(e, tokenLocation(f.list(), call.at)); // an interrupt stops a call at its site
        throw;
    }
    environ &env = *f.chain[0];
    const nameEntry *name = call.c->name;
    auto params = toParamNames(func);
    bool distinct =
        hasDistinctParams(func) && std::find(params.begin(), params.end(), name) == params.end();
    if (!distinct || !env.rebindCall(name, params, args)) {
        value kept = func; // emptying the environment may let go of the binding func is
        env.empty();
        (void)bindCall(kept, name, args, &env);
    }
    clearForTailCall(m, f);
    f.pos = 1;
    f.pc = nullptr;
}

bool callAgainAtOnce(machine &m, frame &f, const program &prog) {
    const instruction *steps = prog.steps.data();
    const instruction &open = steps[1], &call = steps[open.arity + 2];
    // the frame has nothing left to do but the call, and the name stands for the function the
    // frame runs; its arguments change no binding, so this holds after them too
    if (m.items.size() != f.itemBase || f.pos != f.end || f.passesFlag ||
        m.names.size() != f.nameBase || m.aside.size() != f.asideBase)
        return false;
    const value *found = functionOfArity(open.c->name, f.chain, open.arity);
    if (!found || f.holder.get() != found->listPart() || f.chain[0]->refs != 1) return false;
    place here{f.chain, f.list(), f.returned};
    // the arguments wait on the stack, which the frame's next run starts empty
    std::size_t i = m.items.size();
    for (std::size_t j = 0; j < open.arity; ++j) {
        const instruction &a = steps[2 + j];
        // the commonest argument: a variable's value, copied straight to its place
        if (a.what == instruction::does::leaf && a.c->kind == cellKind::colonName)
            if (const value *bound = findBinding(a.c->name, f.chain, a.c->slotHint)) {
                m.items.emplace_back(*bound);
                continue;
            }
        try {
            m.items.push_back(a.what == instruction::does::leaf ? leafOf(here, *a.c, a.at)
                                                                : evaluate(m, here, *a.expr));
        } catch (error &e) {
            placeError(e, tokenLocation(f.list(), a.at));
            throw;
        }
        // its conversion may fail, which the steps place
        if (m.items.back().tp() == valueType::typeUnknown) {
            m.dropItemsTo(i);
            return false;
        }
    }
    callAgainInFrame(m, f, *found, call, std::span<value>(m.items.data() + i, open.arity));
    return true;
}

[[gnu::noinline]] void handOverChanged(machine &m, frame &f, const instruction *done) {
    const cell &root = f.code->cells[(done - done->index)->at];
    root.buildDue = root.rebuilds < mostRebuilds;
    fallBack(m, f, done);
}

[[gnu::noinline]] void fallBack(machine &m, frame &f, const instruction *done) {
    using does = instruction::does;
    // an operation or call waiting for its arguments, or a plain name taken as one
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
        case does::word:
            waiting.push_back({s, offset++, held++});
            break;
        case does::leaf:
        case does::lastRead:
        case does::pure:
            ++offset;
            ++held;
            break;
        case does::reduce:
        case does::call:
            // the plain names above the operation or call were its arguments
            while (waiting.back().step->what == does::word)
                waiting.pop_back();
            offset = waiting.back().offset + 1;
            held = waiting.back().held + 1;
            waiting.pop_back();
            break;
        case does::check:
        case does::stillWord:
        case does::end:
            break;
        }
    }
    std::size_t base = m.items.size() - held;
    for (const opened &o : waiting) {
        std::size_t at = base + o.offset;
        // a plain name's item is in its place; the passes set it aside, or call it if it has
        // become a function
        if (o.step->what == does::word) {
            m.items[at] = o.step->c->item;
            m.names.push_back({static_cast<std::uint32_t>(at), plainName, o.step->c->name});
            continue;
        }
        // the operations below it have taken their places, so a call's is here now
        if (o.step->row == plainName)
            m.items[at] = o.step->c->item;
        else
            m.items.insert(at, o.step->c->item);
        m.names.push_back({static_cast<std::uint32_t>(at), o.step->row, o.step->c->name});
    }
    f.pos = (done - 1)->next;
}

} // namespace quill

// The slot compiler: a function body's tokens, read with the arities its names have at its first
// call, to slot code; a body that does anything slot code cannot do is refused for good.
#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bind.h"
#include "decode.h"
#include "error.h"
#include "opTable.h"
#include "slotCode.h"

namespace quill {

namespace {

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
        word,
        op,
        call,
        make,
        makeElement,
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

// Reads a body's tokens into a tree, as the arities its names have at its first call give the
// calls their arguments; false for a body that does what slot code cannot.
class bodyReader {
  public:
    bodyReader(const functionParts &parts, const value &func, const nameEntry *own,
               std::span<const value> args, const environ *captured, const environ *global)
        : tokens_(parts.body->tokens), func_(func), own_(own), args_(args), captured_(captured),
          global_(global), body_(*parts.body) {
        cells_.reserve(tokens_.size());
        for (const std::string &token : tokens_)
            cells_.push_back(decode(token));
        markLineStarts(body_, cells_);
    }

    bool read(node &body) {
        if (tokens_.size() < 2 || !hasDistinctParams(func_)) return false;
        for (const std::string &token : tokens_)
            if (!plainToken(token)) return false;
        for (const nameEntry *param : toParamNames(func_))
            names_.push_back(param);
        params_ = static_cast<std::uint32_t>(names_.size());
        collectMadeNames();
        body.is = node::kind::list;
        pos_ = 1;
        return statements(tokens_.size() - 1, body);
    }

    // The names the slots stand for, the parameters first.
    [[nodiscard]] const std::vector<const nameEntry *> &names() const { return names_; }
    [[nodiscard]] std::uint32_t params() const { return params_; }

  private:
    // Brackets stand apart in a list's text; any other token with one at an end is refused, as
    // is an index path cut short, which its literal warns of.
    static bool plainToken(const std::string &token) {
        if (token.empty() || token == "\n") return false;
        if (token == "[" || token == "]") return true;
        if (token.front() == '[') return false;
        if (token.find('[') != std::string::npos && !token.ends_with("\\]")) return false;
        if (token.back() == ']' && !token.ends_with("\\]")) return false;
        return true;
    }

    // The names the body makes by a quoted plain name after make get slots after the parameters.
    void collectMadeNames() {
        for (std::size_t k = 0; k + 1 < tokens_.size(); ++k) {
            if (cells_[k].row < 0 || !reserved[static_cast<std::size_t>(cells_[k].row)].is.assigns)
                continue;
            const cell &target = cells_[k + 1];
            if (target.kind != cellKind::item || target.item.tp() != valueType::typeWord) continue;
            keepDecodedPath(target.item);
            if (const nameEntry *name = plainTarget(target.item)) slotOf(name, true);
        }
    }

    std::optional<std::uint32_t> slotOf(const nameEntry *name, bool add = false) {
        auto found = std::find(names_.begin(), names_.end(), name);
        if (found != names_.end()) return static_cast<std::uint32_t>(found - names_.begin());
        if (!add) return std::nullopt;
        names_.push_back(name);
        return static_cast<std::uint32_t>(names_.size() - 1);
    }

    // The function a plain name stands for where the body reads it: its own name, else the
    // chain beyond the body's own names.
    [[nodiscard]] const value *functionAt(const nameEntry *name) const {
        if (name == own_) return &func_;
        const value *found = captured_ ? captured_->find(name) : nullptr;
        if (!found && global_) found = global_->find(name);
        return found && isFunction(*found) ? found : nullptr;
    }

    // The statements up to position close.
    bool statements(std::size_t close, node &list) {
        while (pos_ < close) {
            node s;
            if (!statement(close, s)) return false;
            list.args.push_back(std::move(s));
        }
        return pos_ == close;
    }

    bool statement(std::size_t close, node &out) {
        const cell &c = cells_[pos_];
        if (c.row >= 0) {
            const opInfo &op = reserved[static_cast<std::size_t>(c.row)];
            // return is the one operation the loop does itself, with no handler. In the list of an
            // if or a run that an expression waits for, it ends the function only once the rest of
            // that expression's statement is done, which slot code does not do.
            if (!op.fn) {
                if (inListOfExpression_ > 0) return false;
                ++pos_;
                out.is = node::kind::ret;
                return argument(close, out);
            }
            if (op.is.assigns) return make(close, out);
        }
        // a plain word of its own is left over, which the passes warn of
        if (c.row == plainName && !functionAt(c.name)) return false;
        const opProperties *is =
            c.row >= 0 ? &reserved[static_cast<std::size_t>(c.row)].is : nullptr;
        listIsStatement_ = is && (is->choosesList || is->runsList);
        return expression(close, out);
    }

    bool make(std::size_t close, node &out) {
        ++pos_;
        if (pos_ >= close || cells_[pos_].beginsLine) return false;
        const cell &target = cells_[pos_];
        if (target.kind != cellKind::item || target.item.tp() != valueType::typeWord) {
            out.is = node::kind::makeNamed;
            return argument(close, out) && argument(close, out);
        }
        ++pos_;
        keepDecodedPath(target.item);
        if (const nameEntry *name = plainTarget(target.item)) {
            out.is = node::kind::make;
            out.slot = *slotOf(name);
            return argument(close, out);
        }
        singleIndex index = singleIndexOf(target.item);
        auto list = index.list && !index.reserved ? slotOf(index.list) : std::nullopt;
        if (!list || index.term.name == index.list || !term(index.term, out)) return false;
        out.is = node::kind::makeElement;
        out.slot = *list;
        return argument(close, out);
    }

    // An index term: digits, or a name the body has a slot for.
    bool term(const pathTerm &t, node &out) {
        if (t.is == pathTerm::kind::number) {
            out.term = t.number;
            return true;
        }
        if (t.is != pathTerm::kind::name) return false;
        auto slot = slotOf(t.name);
        if (!slot) return false;
        out.termIsSlot = true;
        out.term = *slot;
        return true;
    }

    // An argument: on the line of the name that takes it, as the passes warn otherwise.
    bool argument(std::size_t close, node &of) {
        if (pos_ >= close || cells_[pos_].beginsLine) return false;
        node arg;
        if (!expression(close, arg)) return false;
        of.args.push_back(std::move(arg));
        return true;
    }

    bool expression(std::size_t close, node &out) {
        const cell &c = cells_[pos_];
        const std::string &token = tokens_[pos_];
        if (token == "[") return literal(out);
        if (token == "]") return false;
        switch (c.kind) {
        case cellKind::item:
            if (c.item.tp() == valueType::typeUnknown) return false;
            out.val = c.item;
            ++pos_;
            return true;
        case cellKind::colonName:
            ++pos_;
            if (auto slot = slotOf(c.name)) {
                out.is = node::kind::slot;
                out.slot = *slot;
            } else {
                out.is = node::kind::outer;
                out.name = c.name;
            }
            return true;
        case cellKind::colon: {
            ++pos_;
            // a name of more colons than one is refused
            if (!c.indexed) return false;
            auto list = c.single.list ? slotOf(c.single.list) : std::nullopt;
            if (list && term(c.single.term, out)) {
                out.is = node::kind::element;
                out.slot = *list;
                return true;
            }
            keepDecodedPath(c.item);
            out.is = node::kind::path;
            out.val = c.item;
            return true;
        }
        case cellKind::named:
            return c.row >= 0 ? operation(close, out) : call(close, out);
        default:
            return false;
        }
    }

    bool operation(std::size_t close, node &out) {
        const cell &c = cells_[pos_++];
        const opInfo &op = reserved[static_cast<std::size_t>(c.row)];
        if (op.is.choosesList) return choose(close, out);
        if (op.is.runsList) return run(close, out);
        if (op.is.readsNamedBinding || op.is.exportsBinding) {
            out.is = op.is.readsNamedBinding ? node::kind::thing : node::kind::exportName;
            return argument(close, out);
        }
        if (!op.is.pure && !op.is.writesOutput && !op.is.drawsRandom) return false;
        out.is = node::kind::op;
        out.row = c.row;
        for (int k = 0; k < op.arity; ++k)
            if (!argument(close, out)) return false;
        return true;
    }

    // if between two literal lists, neither of function shape: both are compiled in place.
    bool choose(std::size_t close, node &out) {
        bool inExpression = !std::exchange(listIsStatement_, false);
        out.is = node::kind::choose;
        if (!argument(close, out)) return false;
        inListOfExpression_ += inExpression;
        bool read = ranList(close, out) && ranList(close, out);
        inListOfExpression_ -= inExpression;
        return read;
    }

    // run of a literal list of no function shape, compiled in place.
    bool run(std::size_t close, node &out) {
        bool inExpression = !std::exchange(listIsStatement_, false);
        out.is = node::kind::run;
        inListOfExpression_ += inExpression;
        bool read = ranList(close, out);
        inListOfExpression_ -= inExpression;
        return read;
    }

    // A literal list that an if or a run runs, on the line of its name.
    bool ranList(std::size_t close, node &of) {
        if (pos_ >= close || tokens_[pos_] != "[" || cells_[pos_].beginsLine) return false;
        std::size_t end = matching(pos_);
        if (end >= close || tokens_[pos_ + 1] == "[") return false;
        ++pos_;
        node list;
        list.is = node::kind::list;
        if (!statements(end, list)) return false;
        ++pos_;
        of.args.push_back(std::move(list));
        return true;
    }

    bool call(std::size_t close, node &out) {
        const cell &c = cells_[pos_++];
        const value *func = nullptr;
        if (auto slot = slotOf(c.name)) {
            // a parameter that held a function on the first call is called through its slot;
            // a name the body makes is no call
            if (*slot >= params_ || !isFunction(args_[*slot])) return false;
            func = &args_[*slot];
            out.viaSlot = true;
            out.slot = *slot;
        } else {
            func = functionAt(c.name);
        }
        if (!func) {
            // a plain word: only a truth value, which nothing reads before its conversion
            try {
                out.val = toValue(c.item, nullptr);
            } catch (const error &) {
                return false;
            }
            if (out.val.tp() != valueType::typeBool) return false;
            out.is = node::kind::word;
            out.name = c.name;
            return true;
        }
        out.is = node::kind::call;
        out.name = c.name;
        for (std::size_t k = 0, n = arityOf(*func); k < n; ++k)
            if (!argument(close, out)) return false;
        return true;
    }

    // A list literal as a value: assembled as the loop would, and of no function shape.
    bool literal(node &out) {
        std::size_t end = matching(pos_);
        if (end >= tokens_.size()) return false;
        scanProvider rest = scanProvider::overTokens(body_, pos_ + 1, tokens_.size() - 1);
        try {
            out.val = literalValue(assembleList(tokens_[pos_], tokenLocation(body_, pos_), rest));
        } catch (const error &) {
            return false;
        }
        // of function shape, it captures the body's bindings where it is made
        if (out.val.tp() == valueType::typeUnknown && out.val.listPart())
            out.is = node::kind::capture;
        else if (out.val.tp() != valueType::typeList)
            return false;
        pos_ = end + 1;
        return true;
    }

    [[nodiscard]] std::size_t matching(std::size_t open) const {
        std::size_t depth = 0;
        for (std::size_t k = open; k < tokens_.size(); ++k) {
            if (tokens_[k] == "[") ++depth;
            if (tokens_[k] == "]" && --depth == 0) return k;
        }
        return tokens_.size();
    }

    const std::vector<std::string> &tokens_;
    std::vector<cell> cells_;
    const value &func_;
    const nameEntry *own_;
    std::span<const value> args_;
    const environ *captured_, *global_;
    const tokenList &body_;
    std::vector<const nameEntry *> names_; // by slot
    std::uint32_t params_ = 0;
    std::size_t pos_ = 0;
    // the expression a statement begins with is an if or a run, whose lists run as the
    // statement's own
    bool listIsStatement_ = false;
    // how many ifs and runs that an expression waits for the lists read now stand in
    int inListOfExpression_ = 0;
};

// Lays a body's tree out as steps.
class stepWriter {
  public:
    stepWriter(std::uint32_t slots, std::uint32_t params) : slots_(slots), params_(params) {}

    // The steps of a body, which ends with its last statement's value unless it returns first.
    void writeBody(const node &body) {
        emitList(body, listPlace{}, true);
        emit(slotStep::does::ret);
        settleNumberSteps();
        for (std::size_t k = 0; k < steps_.size(); ++k)
            if (steps_[k].what == slotStep::does::call)
                steps_[k].leavesFrameUnread = unreadAfter(k + 1);
    }
    [[nodiscard]] std::vector<slotStep> steps() && { return std::move(steps_); }

    // The most values the steps hold at once beyond the slots, each step's count found from
    // the steps that lead to it: the one before, unless it jumps away, and those that jump to it,
    // all of them earlier. A tail call that may start its body again does so only where the
    // stack holds just its arguments, which is also where it cannot be told apart otherwise.
    [[nodiscard]] std::size_t settleHeld() {
        using does = slotStep::does;
        constexpr std::size_t unreached = SIZE_MAX;
        std::vector<std::size_t> before(steps_.size() + 1, unreached);
        before[0] = 0;
        std::size_t most = 0;
        bool even = true; // every step is reached holding as many values on every way
        auto reach = [&](std::size_t k, std::size_t held) {
            if (before[k] == unreached)
                before[k] = held;
            else if (before[k] != held)
                even = false, before[k] = std::max(before[k], held);
        };
        for (std::size_t k = 0; k < steps_.size(); ++k) {
            slotStep &s = steps_[k];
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
            for (slotStep &s : steps_)
                s.restarts = false;
        return most;
    }

  private:
    slotStep &emit(slotStep::does what) {
        steps_.emplace_back().what = what;
        return steps_.back();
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
            slotStep &store = emit(does::store);
            store.keep = keep;
            store.slot = s.slot;
            return;
        }
        case node::kind::makeElement: {
            emitExpression(s.args[0], at);
            slotStep &store = emit(does::storeElement);
            store.keep = keep;
            store.slot = s.slot;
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

    // Whether the steps from k to the body's end read no slot and no binding, change nothing and
    // jump nowhere: only constants and pure operations on what the stack holds, then the return.
    [[nodiscard]] bool unreadAfter(std::size_t k) const {
        using does = slotStep::does;
        for (; k < steps_.size(); ++k) {
            const slotStep &s = steps_[k];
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

    // A capture copies every binding; thing and export read one by a name computed as they run,
    // and a path reads those it names in an environment made of them all.
    static bool readsBindingsByName(const slotStep &s) {
        return s.what == slotStep::does::capture || s.what == slotStep::does::thing ||
               s.what == slotStep::does::exportName || s.what == slotStep::does::path;
    }

    // The step of an operation with a number fast path whose arguments come from left and right.
    static slotStep::does numberStep(slotStep::from left, slotStep::from right) {
        using from = slotStep::from;
        using does = slotStep::does;
        if (right == from::stack)
            return left == from::constant ? does::numberConstantStack : does::numberStackStack;
        bool slot = right == from::slot;
        if (left == from::stack) return slot ? does::numberStackSlot : does::numberStackConstant;
        if (left == from::constant) return does::numberConstantSlot;
        return slot ? does::numberSlotSlot : does::numberSlotConstant;
    }

    // What each number step does with two numbers, once it is known whether an if reads it.
    void settleNumberSteps() {
        using numbers = slotStep::onTwoNumbers;
        for (slotStep &s : steps_) {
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

    // Constants, slots and operations with a number fast path on such.
    static bool ofNumbersAlone(const node &n) {
        if (n.is == node::kind::constant || n.is == node::kind::slot) return true;
        if (n.is != node::kind::op ||
            reserved[static_cast<std::size_t>(n.row)].onNumbers == numberOp::none)
            return false;
        return std::all_of(n.args.begin(), n.args.end(), ofNumbersAlone);
    }
    static bool readsSlot(const node &n, std::uint32_t slot) {
        if (n.is == node::kind::slot) return n.slot == slot;
        return std::any_of(n.args.begin(), n.args.end(),
                           [&](const node &arg) { return readsSlot(arg, slot); });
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
                          bindsItsResult(s.what) || (s.what == does::call && s.viaSlot);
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

// A body's slot code, or null when it has none.
std::shared_ptr<slotCode> compiled(const functionParts &parts, const value &func,
                                   const nameEntry *own, std::span<const value> args,
                                   const environ *captured, const environ *global) {
    bodyReader reader(parts, func, own, args, captured, global);
    node body;
    if (!reader.read(body)) return nullptr;
    auto code = std::make_shared<slotCode>();
    code->params = reader.params();
    code->names = reader.names();
    code->slots = static_cast<std::uint32_t>(code->names.size());
    code->parts = &parts;
    stepWriter writer(code->slots, code->params);
    writer.writeBody(body);
    if (writer.settleHeld() > mostHeldValues) return nullptr;
    code->steps = std::move(writer).steps();
    for (slotStep &s : code->steps) {
        s.to = code->steps.data() + s.target;
        s.label = runLabel(s);
    }
    return code;
}

} // namespace

const slotCode *compileSlotCode(const functionParts &parts, const value &func,
                                const nameEntry *name, std::span<const value> args,
                                const environ *captured, const environ *global) {
    parts.compiled = compiled(parts, func, name, args, captured, global);
    parts.slotsRefused = !parts.compiled;
    return parts.compiled.get();
}

} // namespace quill

// The slot compiler: a function body's tokens, read with the arities its names have at its first
// call into a tree, then written as slot code; a body that does anything slot code cannot do is
// refused for good.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bind.h"
#include "decode.h"
#include "error.h"
#include "opTable.h"
#include "slotCode.h"
#include "slotTree.h"

namespace quill {

namespace {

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
        if (!index.list) return makePath(close, target.item, out);
        auto list = !index.reserved ? slotOf(index.list) : std::nullopt;
        if (!list || index.term.name == index.list || !term(index.term, out)) return false;
        out.is = node::kind::makeElement;
        out.slot = *list;
        return argument(close, out);
    }

    // make through an index path that slot code walks itself (pathOnSlots).
    bool makePath(std::size_t close, const value &target, node &out) {
        auto list = pathOnSlots(target);
        if (!list) return false;
        out.is = node::kind::makePath;
        out.slot = *list;
        out.val = target;
        return argument(close, out);
    }

    // The slot of the list that a name with an index path of more than one single term reads
    // through, when the body has a slot for it and each term is digits or a name the body has a
    // slot for but the list's own; slot code then walks the path itself.
    std::optional<std::uint32_t> pathOnSlots(const value &word) {
        wordPath path = pathOfWord(word);
        auto list = path.name && !path.reserved ? slotOf(path.name) : std::nullopt;
        if (!list || path.groups.size() < 2) return std::nullopt;
        for (const pathGroup &group : path.groups) {
            node ignored;
            if (group.range || group.left.name == path.name || !term(group.left, ignored))
                return std::nullopt;
        }
        return list;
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
            if (auto along = pathOnSlots(c.item)) {
                out.is = node::kind::elementAlong;
                out.slot = *along;
            }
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
    std::size_t held = 0;
    code->steps = writeSteps(body, code->slots, code->params, held);
    if (held > mostHeldValues) return nullptr;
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

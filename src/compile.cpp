// Expressions evaluated at once and the statement programs compiled from a list's cells.
#include "compile.h"

#include <algorithm>
#include <array>

#include "bind.h"
#include "error.h"

namespace quill {

namespace {

// Operations that read the token source or nest on the C++ stack are left to the passes; run
// and if only as the outermost operation, whose nested run the loop then starts.
bool evaluatesAtOnce(const opInfo &op, bool outermost) {
    if (op.is.startsNestedRun) return outermost;
    return !op.is.readsSource && !op.is.nestsOnStack;
}

// Deep enough for any expression written by hand; the evaluation recurses in C++.
constexpr int deepestExpression = 32;

// The expression of the reserved operation at position k, if all its arguments follow it
// before end; next is then the position after it.
std::unique_ptr<const expression> expressionAt(const tokenList &tokens,
                                               const std::vector<cell> &cells, std::size_t k,
                                               std::size_t end, std::size_t &next, int depth) {
    const cell &c = cells[k];
    if (c.kind != cellKind::named || c.row < 0 || depth > deepestExpression) return nullptr;
    const opInfo &op = reserved[static_cast<std::size_t>(c.row)];
    if (!evaluatesAtOnce(op, depth == 0)) return nullptr;
    auto e = std::make_unique<expression>();
    e->row = c.row;
    e->at = static_cast<std::uint32_t>(k);
    e->fast = op.onNumbers;
    e->keepsBindings = !op.is.changesBindings;
    e->returns = !op.fn;
    std::size_t pos = k + 1;
    for (int j = 0; j < op.arity; ++j) {
        if (pos >= end) return nullptr;
        const cell &a = cells[pos];
        if (a.beginsLine) return nullptr; // warned of by the passes
        expression::argument arg;
        arg.at = pos;
        switch (a.kind) {
        case cellKind::item:
        case cellKind::colonName:
        case cellKind::colon:
            arg.leaf = &a;
            ++pos;
            break;
        case cellKind::literal:
            try {
                assembleAt(tokens, a, pos, end);
            } catch (const error &) {
                return nullptr; // raised when the loop reaches it, as without evaluating at once
            }
            arg.leaf = &a;
            pos += a.extent;
            break;
        case cellKind::named:
            arg.inner = expressionAt(tokens, cells, pos, end, pos, depth + 1);
            if (!arg.inner || (arg.inner->returns && j + 1 < op.arity)) return nullptr;
            e->keepsBindings = e->keepsBindings && arg.inner->keepsBindings;
            e->returns = e->returns || arg.inner->returns;
            break;
        case cellKind::skip:
            return nullptr;
        }
        e->args.push_back(std::move(arg));
    }
    auto plainLiteral = [](const expression::argument &arg) {
        return arg.leaf && arg.leaf->kind == cellKind::literal &&
               arg.leaf->literal.tp() == valueType::typeList;
    };
    e->choosesLiteral = op.is.choosesList && plainLiteral(e->args[1]) && plainLiteral(e->args[2]);
    const cell *name = e->args.empty() ? nullptr : e->args[0].leaf;
    e->makesWord = op.is.assigns && name && name->kind == cellKind::item &&
                   name->item.tp() == valueType::typeWord;
    if (e->makesWord) {
        keepDecodedPath(name->item);
        e->makesName = plainTarget(name->item);
        e->makesElement = singleIndexOf(name->item);
    }
    next = pos;
    return e;
}

// Compiles the statement at a position of a decoded list into a program.
class programBuilder {
  public:
    programBuilder(const tokenList &tokens, const std::vector<cell> &cells, std::size_t end,
                   const envs &chain)
        : tokens_(tokens), cells_(cells), end_(end), chain_(chain) {}

    // The program of the statement at position k, when it calls a function; next is then the
    // position after it.
    std::shared_ptr<const program> build(std::size_t k, std::size_t &next) {
        std::size_t pos = k;
        bool rebinds = false;
        if (!piece(pos, 0, rebinds) || !(calls_ || words_)) return nullptr;
        const cell &root = cells_[k];
        std::vector<instruction> &steps = prog_->steps;
        // return's argument is the call just before its reduction
        if (root.row >= 0 && !reserved[static_cast<std::size_t>(root.row)].fn &&
            steps[steps.size() - 2].what == instruction::does::call)
            steps[steps.size() - 2].tail = true;
        add({.what = instruction::does::end, .at = static_cast<std::uint32_t>(pos)}, pos);
        prog_->returnsPlainCall = returnsPlainCall(steps);
        if (instruction *read = lastReadOfRebound(steps, pos))
            read->what = instruction::does::lastRead;
        next = pos;
        return std::move(prog_);
    }

  private:
    // Arguments whose evaluation has no effect: leaves, and arithmetic and comparisons of them.
    static bool isPlain(const expression::argument &arg) { return arg.leaf || isPlain(*arg.inner); }
    static bool isPlain(const expression &e) {
        return e.fast != numberOp::none && isPlain(e.args[0]) && isPlain(e.args[1]);
    }

    static bool returnsPlainCall(const std::vector<instruction> &steps) {
        using does = instruction::does;
        if (steps.size() < 5 || steps[1].what != does::open || steps[1].row != plainName)
            return false;
        std::size_t arity = steps[1].arity;
        if (arity > mostPlainArguments || steps.size() != arity + 5 ||
            steps[arity + 2].what != does::call || !steps[arity + 2].tail)
            return false;
        for (std::size_t j = 0; j < arity; ++j) {
            const instruction &a = steps[2 + j];
            bool plain = a.what == does::leaf || (a.what == does::pure && isPlain(*a.expr));
            if (!plain) return false;
        }
        return true;
    }

    // In make of a plain quoted name, the step of the one colon read of that name in the value,
    // when the rest of the statement, up to end, can observe the binding in no other way before
    // the make binds it again: the other tokens are operations that see no bindings, calls of
    // functions, whose bodies see only their own bindings and those they captured, and leaves
    // that neither name it nor are list literals, which may capture the environment. Null when
    // there is none.
    instruction *lastReadOfRebound(std::vector<instruction> &steps, std::size_t end) const {
        using does = instruction::does;
        if (steps.size() < 2) return nullptr;
        const instruction &name = steps[1];
        if (steps[0].row < 0 || !reserved[static_cast<std::size_t>(steps[0].row)].is.assigns ||
            name.what != does::leaf || name.c->kind != cellKind::item ||
            name.c->item.tp() != valueType::typeWord)
            return nullptr;
        keepDecodedPath(name.c->item);
        const nameEntry *target = plainTarget(name.c->item);
        if (!target) return nullptr;
        const cell *read = nullptr;
        for (std::size_t k = name.at + 1; k < end; ++k) {
            const cell &c = cells_[k];
            bool unseen = true;
            switch (c.kind) {
            case cellKind::skip:
                break;
            case cellKind::named:
                unseen = c.row >= 0 ? reserved[static_cast<std::size_t>(c.row)].is.seesNoBindings
                                    : c.name != target;
                break;
            case cellKind::colonName:
                if (c.name == target) {
                    unseen = !read;
                    read = &c;
                }
                break;
            case cellKind::item:
                unseen = !namesTarget(c.item, target);
                break;
            case cellKind::colon:
            case cellKind::literal:
                unseen = false;
                break;
            }
            if (!unseen) return nullptr;
        }
        auto isRead = [read](const instruction &s) { return s.what == does::leaf && s.c == read; };
        auto found = std::find_if(steps.begin(), steps.end(), isRead);
        return read && found != steps.end() ? &*found : nullptr;
    }

    // A quoted word that names the variable, with or without an index path.
    static bool namesTarget(const value &item, const nameEntry *target) {
        std::string_view word = item.tp() == valueType::typeWord ? item.word() : "";
        if (!word.starts_with('"')) return false;
        word.remove_prefix(1);
        return word.substr(0, word.find('[')) == target->text;
    }

    void add(instruction step, std::size_t next) {
        step.index = static_cast<std::uint32_t>(prog_->steps.size());
        step.next = static_cast<std::uint32_t>(next);
        prog_->steps.push_back(step);
    }

    // Adds the steps of the piece at pos, an argument or the statement itself, and moves pos
    // past it; rebinds tells whether it may change what a name stands for.
    bool piece(std::size_t &pos, int depth, bool &rebinds) {
        using does = instruction::does;
        while (pos < end_ && cells_[pos].kind == cellKind::skip)
            ++pos;
        // an argument that begins a line of its own is warned of by the passes
        if (pos >= end_ || depth > deepestExpression || (cells_[pos].beginsLine && depth > 0))
            return false;
        const cell &c = cells_[pos];
        auto at = static_cast<std::uint32_t>(pos);
        switch (c.kind) {
        case cellKind::item:
        case cellKind::colonName:
        case cellKind::colon:
            add({.what = does::leaf, .at = at, .c = &c}, ++pos);
            return true;
        case cellKind::literal:
            try {
                assembleAt(tokens_, c, pos, end_);
            } catch (const error &) {
                return false; // raised when the loop reaches it
            }
            pos += c.extent;
            add({.what = does::leaf, .at = at, .c = &c}, pos);
            return true;
        case cellKind::skip:
            return false;
        case cellKind::named:
            break;
        }
        if (c.expr && depth > 0) {
            // the loop evaluates it at once when it steps there
            const opInfo &op = reserved[static_cast<std::size_t>(c.expr->row)];
            if (c.expr->returns || op.is.startsNestedRun) return false;
            rebinds = rebinds || !c.expr->keepsBindings;
            pos += c.exprExtent;
            add({.what = does::pure, .at = at, .expr = c.expr.get()}, pos);
            return true;
        }
        if (c.row >= 0) return operation(pos, depth, rebinds);
        const value *found = functionNamed(c.name, chain_);
        if (!found) {
            // an argument, which its operation or call converts; a statement of its own is
            // left to the passes, which warn of it
            if (depth == 0) return false;
            using known = instruction::truth;
            known truth = !isBool(c.item) ? known::none : toBool(c.item) ? known::yes : known::no;
            add({.what = does::word, .converted = truth, .at = at, .c = &c}, ++pos);
            words_ = true;
            return true;
        }
        auto arity = static_cast<std::uint32_t>(arityOf(*found));
        add({.what = does::open, .row = plainName, .at = at, .arity = arity, .c = &c}, ++pos);
        bool argsRebind = false;
        if (!arguments(pos, depth, arity, argsRebind, &c)) return false;
        rebinds = rebinds || argsRebind;
        add({.what = does::call, .lookAgain = argsRebind, .at = at, .arity = arity, .c = &c}, pos);
        calls_ = true;
        rebinds = true;
        return true;
    }

    bool operation(std::size_t &pos, int depth, bool &rebinds) {
        using does = instruction::does;
        const cell &c = cells_[pos];
        const opInfo &op = reserved[static_cast<std::size_t>(c.row)];
        // those that read the token source or start nested runs are left to the loop; return
        // only ends the statement, whose frame then ends
        if (!evaluatesAtOnce(op, false) || (!op.fn && depth > 0)) return false;
        auto at = static_cast<std::uint32_t>(pos);
        add({.what = does::open, .row = c.row, .at = at, .c = &c}, ++pos);
        if (!arguments(pos, depth, static_cast<std::uint32_t>(op.arity), rebinds, nullptr))
            return false;
        rebinds = rebinds || op.is.changesBindings;
        add({.what = does::reduce,
             .fast = op.onNumbers,
             .row = c.row,
             .at = at,
             .arity = static_cast<std::uint32_t>(op.arity),
             .c = &c},
            pos);
        return true;
    }

    // The steps of the arguments of the operation or call opened at pos - 1 (callee: the call's
    // name cell). A step that may bind a name is followed by checks of what the passes would look
    // at again after it: the callee's name, before its last argument, and the plain names taken
    // as arguments so far, which the passes set aside and wake when one may have become a
    // function.
    bool arguments(std::size_t &pos, int depth, std::uint32_t arity, bool &rebinds,
                   const cell *callee) {
        using does = instruction::does;
        std::vector<const cell *> words;
        for (std::uint32_t j = 0; j < arity; ++j) {
            bool argRebinds = false;
            if (!piece(pos, depth + 1, argRebinds)) return false;
            rebinds = rebinds || argRebinds;
            const instruction &last = prog_->steps.back();
            if (last.what == does::word) {
                words.push_back(last.c);
                continue;
            }
            if (!argRebinds) continue;
            for (const cell *w : words)
                add({.what = does::stillWord, .at = positionOf(*w), .c = w}, pos);
            if (callee && j + 1 < arity)
                add({.what = does::check, .at = positionOf(*callee), .arity = arity, .c = callee},
                    pos);
        }
        return true;
    }

    std::uint32_t positionOf(const cell &c) const {
        return static_cast<std::uint32_t>(&c - cells_.data());
    }

    const tokenList &tokens_;
    const std::vector<cell> &cells_;
    std::size_t end_;
    const envs &chain_;
    std::shared_ptr<program> prog_ = std::make_shared<program>();
    bool calls_ = false;
    bool words_ = false; // a plain name that stands for no function is an argument
};

// An expression that, as a statement, gives a value with its type: the next statement of a frame
// would let it go at once, with no name waiting to take it as an argument.
bool givesItsOwnValue(const expression &e) {
    return !e.returns && reserved[static_cast<std::size_t>(e.row)].is.givesTypedValue;
}

// Whether the tokens between the outer brackets are two or more such statements.
bool isStatementSequence(const std::vector<cell> &cells, std::size_t end) {
    std::size_t count = 0;
    for (std::size_t k = 1; k < end;) {
        const cell &c = cells[k];
        if (c.kind == cellKind::skip) {
            ++k;
            continue;
        }
        if (!c.expr || !givesItsOwnValue(*c.expr)) return false;
        k += c.exprExtent;
        ++count;
    }
    return count >= 2;
}

// Finds in the cells of a list the expressions, the programs and the shape of the whole that let
// the loop take a faster way than the passes.
void planFasterWays(const tokenList &tokens, decodedTokens &decoded, const envs &chain) {
    std::vector<cell> &cells = decoded.cells;
    // the outer brackets are never run
    std::size_t end = cells.empty() ? 0 : cells.size() - 1;
    for (std::size_t k = 1; k < end; ++k) {
        std::size_t next = k;
        if (auto e = expressionAt(tokens, cells, k, end, next, 0)) {
            cells[k].expr = std::move(e);
            cells[k].exprExtent = next - k;
            while (next < end && cells[next].kind == cellKind::skip)
                ++next;
            cells[k].valueLetGo = next < end;
        }
    }
    for (std::size_t k = 1; k < end; ++k) {
        std::size_t next = k;
        if (cells[k].kind != cellKind::named || cells[k].expr) continue;
        if (auto p = programBuilder(tokens, cells, end, chain).build(k, next)) {
            cells[k].prog = std::move(p);
            cells[k].progExtent = next - k;
        } else {
            cells[k].buildDue = cells[k].row == plainName;
        }
    }
    using shape = decodedTokens::shape;
    if (end <= 1) {
        decoded.whole = shape::empty;
    } else if (cells[1].expr && cells[1].exprExtent == end - 1 &&
               !reserved[static_cast<std::size_t>(cells[1].expr->row)].is.startsNestedRun) {
        const expression &e = *cells[1].expr;
        bool returnsLeaf = !reserved[static_cast<std::size_t>(e.row)].fn && e.args[0].leaf;
        decoded.whole = returnsLeaf ? shape::returnedLeaf : shape::expression;
    } else if (end == 2 &&
               (cells[1].kind == cellKind::item || cells[1].kind == cellKind::colonName ||
                cells[1].kind == cellKind::colon)) {
        decoded.whole = shape::leaf;
    } else if (isStatementSequence(cells, end)) {
        decoded.whole = shape::statements;
    }
}

[[gnu::noinline]] void decodeAll(const tokenList &tokens, const envs &chain) {
    auto decoded = std::make_shared<decodedTokens>();
    decoded->tokens = &tokens;
    decoded->cells.reserve(tokens.tokens.size());
    for (const std::string &token : tokens.tokens)
        decoded->cells.push_back(decode(token));
    markLineStarts(tokens, decoded->cells);
    if (!detail::generalPathsOnly) planFasterWays(tokens, *decoded, chain);
    tokens.decoded = std::move(decoded);
}

} // namespace

// The source is read once, over the span of the tokens.
void markLineStarts(const tokenList &tokens, std::vector<cell> &cells) {
    if (!tokens.source || tokens.offsets.size() != cells.size()) return;
    textOffset first = unknownOffset, last = 0;
    for (textOffset offset : tokens.offsets)
        if (offset != unknownOffset) {
            first = std::min(first, offset);
            last = std::max(last, offset);
        }
    if (first == unknownOffset) return;
    std::optional<std::string> span = tokens.source->bytes(first, last);
    if (!span) return;
    std::optional<textOffset> previous;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        textOffset offset = tokens.offsets[k];
        if (offset == unknownOffset) {
            previous.reset();
            continue;
        }
        if (previous && offset > *previous) {
            std::size_t end = span->find('\n', *previous - first);
            cells[k].beginsLine = end < offset - first;
        }
        previous = offset;
    }
}

const decodedTokens &decodedOf(const tokenList &tokens, const envs &chain) {
    if (!tokens.decoded) decodeAll(tokens, chain);
    return *tokens.decoded;
}

void rebuildProgram(const decodedTokens &code, std::size_t k, const envs &chain) {
    const cell &c = code.cells[k];
    ++c.rebuilds;
    if (c.prog) code.retired.push_back(std::move(c.prog));
    std::size_t next = k;
    c.prog = programBuilder(*code.tokens, code.cells, code.cells.size() - 1, chain).build(k, next);
    c.progExtent = next - k;
    c.buildDue = !c.prog && c.row == plainName && c.rebuilds < mostRebuilds;
}

} // namespace quill

// Environments: lookup and assignment with index paths, namespace commands, workspace files.
#include "bind.h"

#include <charconv>
#include <cmath>

#include "ctrl.h"
#include "error.h"
#include "files.h"
#include "interp.h"
#include "list.h"
#include "scan.h"

namespace quill {

namespace {

// Reads the pieces of a name with index path from left to right; each step consumes what it
// accepts and tells whether it accepted anything.
class pathReader {
  public:
    explicit pathReader(std::string_view text) : text_(text) {}

    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // An ASCII letter, then letters, digits and underscores.
    bool name() {
        if (pos_ == text_.size() || !isLetter(text_[pos_])) return false;
        while (++pos_ < text_.size() && isWordChar(text_[pos_])) {
        }
        return true;
    }

    bool digits() {
        std::size_t start = pos_;
        while (pos_ < text_.size() && isDigit(text_[pos_]))
            ++pos_;
        return pos_ > start;
    }

    bool term() { return name() || digits(); }

    // t, t1:t2, t:, :t or :
    bool content() {
        bool left = term();
        if (!take(':')) return left;
        (void)term();
        return true;
    }

    bool atEnd() const { return pos_ == text_.size(); }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The name and index texts of a text that has the shape of a name with index path.
nameWithIndex splitPath(std::string_view text) {
    nameWithIndex parts;
    std::size_t open = text.find('[');
    parts.name = text.substr(1, open - 1);
    while (open != std::string_view::npos) {
        std::size_t next = text.find('[', open + 1);
        std::string_view piece = text.substr(open + 1, next - open - 1);
        // the last group ends with the escape before its bracket
        piece.remove_suffix(next == std::string_view::npos ? 2 : 1);
        parts.index.emplace_back(piece);
        open = next;
    }
    return parts;
}

// The text of a value without the quote of a word.
std::string_view unquoted(const value &val) {
    std::string_view text = val.word();
    if (isWord(val)) text.remove_prefix(1);
    return text;
}

// A signed decimal integer: an optional sign, then digits only, in the 64-bit range.
std::int64_t decimalInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    bool allDigits = !digits.empty();
    for (char c : digits)
        if (!isDigit(c)) allDigits = false;
    if (!allDigits) raise(msg::integer, {msg::invalidInteger});
    // from_chars takes a minus but no plus
    if (text[0] == '+') text.remove_prefix(1);
    std::int64_t result = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (ec != std::errc()) raise(msg::integer, {msg::invalidInteger});
    return result;
}

// An integral number as an integer; fractions, NaN and numbers beyond 64 bits are refused.
std::int64_t integralNumber(double num) {
    // -2^63 is exact as a double and 2^63 is the first one beyond the range
    constexpr double limit = 9223372036854775808.0;
    if (!(num >= -limit && num < limit) || std::trunc(num) != num)
        raise(msg::integer, {msg::invalidInteger});
    return static_cast<std::int64_t>(num);
}

std::int64_t termToInt(std::string_view term, const envs &chain) {
    return toInt(rawValue(std::string(term)), chain);
}

lookup failed(std::string_view format, std::string_view message, std::string_view detail) {
    return {value{}, fillMessage(format, {message, detail})};
}

value raiseIfFailed(lookup found) {
    if (!found.error.empty()) throw error{std::move(found.error)};
    return std::move(found.val);
}

// The source text that reads back as the same value.
std::string sourceText(const value &val) {
    return val.tp() == valueType::typeWord ? std::string(val.word()) : toString(val);
}

std::string workspaceText(const environ &env) {
    std::string text;
    env.forEach([&text](const binding &b) {
        text += "make \"";
        text += b.name->text;
        text += ' ';
        text += sourceText(b.val);
        text += '\n';
    });
    return text;
}

} // namespace

const value *findBinding(std::string_view name, const envs &chain) {
    return findBinding(intern(name), chain);
}

bool isNameWithIndexText(std::string_view wordText) {
    pathReader reader(wordText);
    if (!reader.take('"') || !reader.name()) return false;
    if (reader.atEnd()) return true;
    // every group ends with ], the last one with the escaped \]
    while (reader.take('[') && reader.content()) {
        if (reader.take('\\')) return reader.take(']') && reader.atEnd();
        if (!reader.take(']')) return false;
    }
    return false;
}

bool isNameWithIndex(const value &val) { return isNameWithIndexText(val.word()); }

nameWithIndex toNameWithIndex(const value &val) {
    if (!isNameWithIndex(val)) raise(msg::name, {msg::invalidName});
    return splitPath(val.word());
}

std::int64_t toInt(const value &term, const envs &chain) {
    if (isBareName(term.word())) {
        lookup found = getValue("\"" + std::string(term.word()), chain);
        // an unbound name is dropped: the term's own text then fails as an integer
        if (found.error.empty()) {
            if (found.val.tp() == valueType::typeNumber) return integralNumber(found.val.num());
            return decimalInteger(unquoted(found.val));
        }
    }
    return decimalInteger(unquoted(term));
}

lookup getValue(std::string_view text, const envs &chain) {
    // every :x comes here, so a plain name is looked up without splitting
    if (isNameText(text)) {
        std::string_view name = text.substr(1);
        if (const value *found = findBinding(name, chain)) return {*found, {}};
        return failed(msg::get, msg::nameNotFound, name);
    }
    if (!isNameWithIndexText(text)) return failed(msg::get, msg::invalidName, text);
    nameWithIndex path = splitPath(text);
    const value *found = findBinding(path.name, chain);
    if (!found) return failed(msg::get, msg::nameNotFound, path.name);

    std::string current = toString(*found);
    for (const std::string &index : path.index) {
        std::vector<std::string> elements = parseList(current).elements;
        std::size_t colon = index.find(':');
        if (colon == std::string::npos) {
            std::string element = indexOfList(elements, termToInt(index, chain));
            // an element comes back as word text, so it reads back as a word or a number
            current = element[0] == '[' ? std::move(element) : "\"" + element;
            continue;
        }
        std::string_view left = std::string_view(index).substr(0, colon);
        std::string_view right = std::string_view(index).substr(colon + 1);
        // left before right
        std::int64_t first = left.empty() ? 0 : termToInt(left, chain);
        std::int64_t end =
            right.empty() ? static_cast<std::int64_t>(elements.size()) : termToInt(right, chain);
        current = rangeOfList(elements, first, end);
    }
    return {rawValue(std::move(current)), {}};
}

lookup setValue(std::string_view text, value val, const envs &chain) {
    if (!isNameWithIndexText(text)) return failed(msg::set, msg::invalidName, text);
    nameWithIndex path;
    if (isNameText(text))
        path.name = text.substr(1);
    else
        path = splitPath(text);
    if (reservedRow(path.name) >= 0) return failed(msg::set, msg::nameReserved, path.name);

    environ &current = *chain[0];
    const nameEntry *name = intern(path.name);
    if (!path.index.empty()) {
        // removed before the index path is evaluated, so its terms cannot see the old value
        std::optional<value> old = current.take(name);
        if (!old) return failed(msg::set, msg::nameNotFound, path.name);
        val = rawValue(assign(toString(*old), path.index, toString(val), chain));
    }
    val = toValue(std::move(val), chain[0]);
    current.set(name, val);
    return {std::move(val), {}};
}

std::string assign(std::string_view listText, std::span<const std::string> index,
                   std::string_view element, const envs &chain) {
    if (index.empty()) return std::string(element);
    checkStackRoom(); // one level of recursion per index of the path
    std::vector<std::string> elements = parseList(listText).elements;
    // the whole index text is the term, so a range fails here as an integer
    std::int64_t position = termToInt(index[0], chain);
    std::string replacement[] = {
        assign(indexOfList(elements, position), index.subspan(1), element, chain)};
    return spliceList(elements, position, 1, replacement);
}

value opMake(const opContext &ctx) {
    return raiseIfFailed(setValue(ctx.arg[0].word(), ctx.arg[1], ctx.chain));
}

value opThing(const opContext &ctx) {
    return raiseIfFailed(getValue(ctx.arg[0].word(), ctx.chain));
}

value opErase(const opContext &ctx) {
    std::string_view name = toName(ctx.arg[0]);
    const nameEntry *entry = intern(name);
    for (const auto &env : ctx.chain) {
        if (!env) continue;
        if (std::optional<value> removed = env->take(entry)) return std::move(*removed);
    }
    raise(msg::erase, {msg::nameNotFound, name});
}

value opExport(const opContext &ctx) {
    std::string_view name = toName(ctx.arg[0]);
    const value *found = ctx.chain[0]->find(name);
    if (!found) raise(msg::exportName, {msg::nameNotFound, name});
    value exported = *found;
    // inside a loaded file there is no global environment to write into
    if (ctx.chain[2]) ctx.chain[2]->set(name, exported);
    return exported;
}

value opErAll(const opContext &ctx) {
    ctx.chain[0]->clear();
    return boolValue(true);
}

value opPoAll(const opContext &ctx) {
    std::vector<std::string> names;
    names.reserve(ctx.chain[0]->size());
    ctx.chain[0]->forEach([&names](const binding &b) { names.push_back(b.name->text); });
    return rawValue(makeList(names));
}

value opSave(const opContext &ctx) {
    std::string name(toName(ctx.arg[0]));
    if (!replaceFile(name, workspaceText(*ctx.chain[0]))) raise(msg::save, {msg::fileError, name});
    return ctx.arg[0];
}

value opLoad(const opContext &ctx) {
    std::string name(toName(ctx.arg[0]));
    std::string text;
    if (!readFile(name, text)) raise(msg::load, {msg::fileError, name});
    scanProvider source = scanProvider::overText(std::move(text));
    envs fileChain{ctx.chain[0], nullptr, nullptr};
    // a return in the file ends only the loading
    (void)ctx.state.interpret(source, fileChain);
    return boolValue(true);
}

} // namespace quill

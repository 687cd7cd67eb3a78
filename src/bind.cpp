// Environments: lookup and assignment with index paths, namespace commands, workspace files.
#include "bind.h"

#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <unordered_map>

#include "error.h"
#include "files.h"
#include "list.h"
#include "reservedNames.h"
#include "scan.h"
#include "stackRoom.h"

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

// The name and index texts of a text that has the shape of a name with index path, read from
// the text one group at a time.
class pathTexts {
  public:
    explicit pathTexts(std::string_view text) : text_(text), open_(text.find('[')) {}

    [[nodiscard]] std::string_view name() const { return text_.substr(1, open_ - 1); }
    [[nodiscard]] bool atEnd() const { return open_ == std::string_view::npos; }
    // The next index text; the path must not be at its end.
    std::string_view next() {
        std::size_t after = text_.find('[', open_ + 1);
        std::string_view piece = text_.substr(open_ + 1, after - open_ - 1);
        // the last group ends with the escape before its bracket
        piece.remove_suffix(after == std::string_view::npos ? 2 : 1);
        open_ = after;
        return piece;
    }

  private:
    std::string_view text_;
    std::size_t open_;
};

nameWithIndex splitPath(std::string_view text) {
    pathTexts path(text);
    nameWithIndex parts{std::string(path.name()), {}};
    while (!path.atEnd())
        parts.index.emplace_back(path.next());
    return parts;
}

// The text of a value without the quote of a word.
std::string_view unquoted(const value &val) {
    std::string_view text = val.word();
    if (isWord(val)) text.remove_prefix(1);
    return text;
}

// The error of every index term that is no integer; out of line, so the paths that read terms
// stay small.
[[noreturn, gnu::noinline, gnu::cold]] void raiseInvalidInteger() {
    raise(msg::integer, {msg::invalidInteger});
}

// A signed decimal integer: an optional sign, then digits only, in the 64-bit range.
std::optional<std::int64_t> decimalIntegerOf(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    bool allDigits = !digits.empty();
    for (char c : digits)
        if (!isDigit(c)) allDigits = false;
    if (!allDigits) return std::nullopt;
    // from_chars takes a minus but no plus
    if (text[0] == '+') text.remove_prefix(1);
    std::int64_t result = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (ec != std::errc()) return std::nullopt;
    return result;
}

std::int64_t decimalInteger(std::string_view text) {
    std::optional<std::int64_t> result = decimalIntegerOf(text);
    if (!result) raiseInvalidInteger();
    return *result;
}

// An integral number as an integer; fractions, NaN and numbers beyond 64 bits are refused.
std::int64_t integralNumber(double num) {
    // -2^63 is exact as a double and 2^63 is the first one beyond the range
    constexpr double limit = 9223372036854775808.0;
    if (!(num >= -limit && num < limit)) raiseInvalidInteger();
    // within the range the conversion drops the fraction, and an integer converts back exactly
    auto integer = static_cast<std::int64_t>(num);
    if (static_cast<double>(integer) != num) raiseInvalidInteger();
    return integer;
}

// The binding of a name as a lookup sees it while entry 0 holds no binding of it.
const value *findBindingOutside(const nameEntry *name, const envs &chain) {
    for (const envRef &env : chain) {
        if (!env || env == chain[0]) continue;
        if (const value *found = env->find(name)) return found;
    }
    return nullptr;
}

// The integer of a variable that an index term names.
std::int64_t integerOfVariable(const value &found) {
    if (found.tp() == valueType::typeNumber) return integralNumber(found.num());
    return decimalInteger(unquoted(found));
}

// toInt of an index term; while a name is being assigned through an index path, its terms do
// not see its binding in entry 0.
std::int64_t termToInt(std::string_view term, const envs &chain,
                       const nameEntry *assigned = nullptr) {
    if (isBareName(term)) {
        const nameEntry *name = intern(term);
        const value *found =
            name == assigned ? findBindingOutside(name, chain) : findBinding(name, chain);
        // an unbound name is dropped: the term's own text then fails as an integer
        if (found) return integerOfVariable(*found);
    }
    return decimalInteger(term);
}

} // namespace

// A name with index path, decoded from its word text: what a lookup or assignment through it
// would otherwise read again from the text every time.
struct namePath {
    const nameEntry *name = nullptr;
    bool reserved = false;
    std::vector<pathGroup> groups; // empty for a plain name
    singleIndex single;            // the path as a single index, when it is one
};

namespace {

pathTerm termOf(std::string_view term) {
    pathTerm decoded;
    if (term.empty()) return decoded;
    if (isBareName(term)) {
        decoded.is = pathTerm::kind::name;
        decoded.name = intern(term);
        return decoded;
    }
    std::optional<std::int64_t> number = decimalIntegerOf(term);
    decoded.is = number ? pathTerm::kind::number : pathTerm::kind::invalid;
    decoded.number = number.value_or(0);
    return decoded;
}

// The decoded form of a text that has the shape of a name with index path.
namePath decodedPath(std::string_view text) {
    pathTexts path(text);
    namePath decoded{intern(path.name()), reservedRow(path.name()) >= 0, {}, {}};
    while (!path.atEnd()) {
        std::string_view p = path.next();
        std::size_t colon = p.find(':');
        pathGroup group;
        group.range = colon != std::string_view::npos;
        group.left = termOf(p.substr(0, colon));
        if (group.range) group.right = termOf(p.substr(colon + 1));
        decoded.groups.push_back(group);
    }
    if (decoded.groups.size() == 1) {
        const pathGroup &group = decoded.groups[0];
        bool single = !group.range && (group.left.is == pathTerm::kind::number ||
                                       group.left.is == pathTerm::kind::name);
        if (single)
            decoded.single = {
                .list = decoded.name, .term = group.left, .reserved = decoded.reserved};
    }
    return decoded;
}

// Hashes the characters of a word text after its quote, held or viewed.
struct charsHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view chars) const {
        return std::hash<std::string_view>{}(chars);
    }
};

// The decoded names with index paths, by the characters of their word text after the quote. A
// word built anew with a text decoded before, as word builds a name at every lookup through a
// computed name, finds its decoded form here. Kept for the whole run, as interned names are.
using decodedPathTable = std::unordered_map<std::string, namePath, charsHash, std::equal_to<>>;
decodedPathTable &decodedPaths() {
    // never destroyed: a payload may point into it while the process exits
    static auto *paths = new decodedPathTable;
    return *paths;
}

// The entry of the table for a word text given by its characters after the quote, decoded now if
// it is not there yet; null when the text is no name with index path. Out of line, so that
// pathOfChars stays small.
[[gnu::noinline]] const decodedPathTable::value_type *decodedEntryOf(std::string_view chars) {
    auto &paths = decodedPaths();
    auto found = paths.find(chars);
    if (found != paths.end()) return &*found;
    std::string wordText = '"' + std::string(chars);
    if (!isNameWithIndexText(wordText)) return nullptr;
    return &*paths.emplace(std::string(chars), decodedPath(wordText)).first;
}

// The decoded form of a word text given by its characters after the quote, or null when the
// text is no name with index path.
const namePath *pathOfChars(std::string_view chars) {
    // a computed name is often built again at once, read and then bound: the names decoded last
    // are kept at hand, as interned names are
    static std::array<const decodedPathTable::value_type *, 256> recent{};
    std::size_t slot = recentSlot(chars, recent.size());
    if (!recent[slot] || recent[slot]->first != chars) {
        const decodedPathTable::value_type *entry = decodedEntryOf(chars);
        if (!entry) return nullptr;
        recent[slot] = entry;
    }
    return &recent[slot]->second;
}

// namePathOf for a text whose payload has noted no decoded path yet; out of line, so that the
// common case stays small.
[[gnu::noinline]] const namePath *notedPathOf(const textPayload &text) {
    std::string_view chars;
    if (text.run)
        chars = {text.run->bytes() + text.from, text.to - text.from};
    else if (text.text.starts_with('"'))
        chars = {text.text.data() + 1, text.text.size() - 1};
    else
        return nullptr; // no quote
    text.path = pathOfChars(chars);
    return text.path;
}

// The decoded form of a name's text, or null when the text is no name with index path; noted on
// the payload of a word, which then finds it at once.
[[gnu::always_inline]] inline const namePath *namePathOf(const value &target) {
    const textPayload *text = target.textPart();
    if (!text) return nullptr; // a number, a boolean or a list has no name's text
    return text->path ? text->path : notedPathOf(*text);
}

// The name of a word that is a plain name, as toName gives it, read through its decoded form.
const nameEntry *plainNameOf(const value &val) {
    const namePath *path = namePathOf(val);
    if (!path || !path->groups.empty()) raise(msg::name, {msg::invalidName});
    return path->name;
}

// toInt of a decoded index term, as termToInt reads its text.
std::int64_t termToInt(const pathTerm &term, const envs &chain,
                       const nameEntry *assigned = nullptr) {
    switch (term.is) {
    case pathTerm::kind::number:
        return term.number;
    case pathTerm::kind::name: {
        const value *found = term.name == assigned ? findBindingOutside(term.name, chain)
                                                   : findBinding(term.name, chain);
        if (found) return integerOfVariable(*found);
        break;
    }
    case pathTerm::kind::absent:
    case pathTerm::kind::invalid:
        break;
    }
    raiseInvalidInteger();
}

// The text an element stands for when it is handed back on its own.
std::string quotedElementText(const value &element) {
    std::string text = elementText(element);
    return text.starts_with('[') ? text : '"' + text;
}

// The list under an index: a list value, or the list of a text that begins with a bracket;
// anything else fails with its text.
value listUnder(const value &val, std::string_view text) {
    if (val.listPart()) return val;
    if (!text.starts_with('[')) raise(msg::listWithText, {msg::listExpected, text});
    return listLiteral(text);
}

// The list held by a variable, for its index path.
value listOfVariable(const value &val) {
    if (val.listPart()) return val;
    return listUnder(val, toString(val));
}

// The list that an element of a list holds; the texts in errors are those an index path on text
// shows: with the quote it gets back on lookup, without it on assignment.
value listOfElement(const value &element, bool quoted) {
    if (element.tp() == valueType::typeList) return element;
    std::string text = quoted ? quotedElementText(element) : elementText(element);
    return listUnder(element, text);
}

// Reads an index path on a variable's value, element by element.
value readPath(const value &found, std::span<const pathGroup> groups, const envs &chain) {
    value current = found.listPart() ? found : listOfVariable(found);
    const value *element = nullptr; // the last element read, if the last step read one
    for (const pathGroup &group : groups) {
        if (element) current = listOfElement(*element, true);
        auto elements = toElements(current);
        if (!group.range) {
            element = &elements[checkedIndex(termToInt(group.left, chain), elements.size())];
            continue;
        }
        // left before right
        std::int64_t start =
            group.left.is == pathTerm::kind::absent ? 0 : termToInt(group.left, chain);
        std::int64_t end = group.right.is == pathTerm::kind::absent
                               ? static_cast<std::int64_t>(elements.size())
                               : termToInt(group.right, chain);
        current = rangeOfElements(current, start, end);
        element = nullptr;
    }
    return element ? elementValue(*element) : current;
}

// The positions an assignment through an index path replaces, checked as the text of the lists
// on the path would be, before anything changes. Gives false when a list on the path is one of
// text.
bool pathPositions(const value &old, std::span<const pathGroup> groups, const envs &chain,
                   const nameEntry *assigned, std::span<std::size_t> positions) {
    bool elementsOnly = old.listPart() != nullptr;
    value current = listOfVariable(old);
    for (std::size_t k = 0;; ++k) {
        auto elements = toElements(current);
        // the whole index text is the term, so a range fails here as an integer
        if (groups[k].range) raiseInvalidInteger();
        std::size_t at = checkedIndex(termToInt(groups[k].left, chain, assigned), elements.size());
        positions[k] = at;
        if (k + 1 == groups.size()) return elementsOnly;
        const value &element = elements[at];
        elementsOnly = elementsOnly && element.tp() == valueType::typeList;
        current = listOfElement(element, false);
    }
}

// Whether nothing but this value holds the list and its run, so that its slots may change.
bool heldAlone(const value &list) {
    const listPayload *p = list.listPart();
    return p->refs == 1 && p->run->refs == 1;
}

} // namespace

// The list with the element at the end of the path replaced. The lists on the path that nothing
// else holds, an outer part of it, change in place; the others are copied, before anything
// changes, so that a failure (running out of memory) leaves list as it was. A loop rather than a
// recursion, the write reaches any depth that the path's positions were checked for.
value replacedAlong(value &list, std::span<const std::size_t> positions, value element) {
    // lists[d] is the list at depth d of the path, a slot of the one above it; most paths are
    // short enough to need no allocation
    std::array<value *, 8> fewLists;
    std::vector<value *> manyLists;
    std::span<value *> lists(fewLists.data(), positions.size());
    if (positions.size() > fewLists.size()) {
        manyLists.resize(positions.size());
        lists = manyLists;
    }
    lists[0] = &list;
    std::size_t alone = heldAlone(list) ? 1 : 0;
    for (std::size_t d = 1; d < positions.size(); ++d) {
        const listPayload *above = lists[d - 1]->listPart();
        lists[d] = &above->run->slots[above->from + positions[d - 1]];
        if (alone == d && heldAlone(*lists[d])) ++alone;
    }
    for (std::size_t d = positions.size(); d-- > alone;) {
        element = withElement(*lists[d], positions[d], std::move(element));
        if (d > 0) element = elementOf(element);
    }
    for (std::size_t d = alone; d-- > 0;) {
        element = withElement(std::move(*lists[d]), positions[d], std::move(element));
        if (d > 0) element = elementOf(element);
    }
    return element;
}

namespace {

// The list bound to name with the element at the end of the path replaced, changed where it is
// bound. Nothing converted meanwhile can capture the binding; a result of function shape is
// converted with the binding taken out.
value replacedWhereBound(environ &current, const nameEntry *name, value &bound,
                         std::span<const std::size_t> positions, value element, const envs &chain) {
    value changed = replacedAlong(bound, positions, std::move(element));
    if (changed.tp() == valueType::typeUnknown) {
        (void)current.take(name);
        changed = toValue(std::move(changed), chain[0]);
        current.set(name, changed);
        return changed;
    }
    bound = changed;
    return changed;
}

lookup failed(std::string_view format, std::string_view message, std::string_view detail) {
    return {value{}, fillMessage(format, {message, detail})};
}

value raiseIfFailed(lookup found) {
    if (!found.error.empty()) throw error{std::move(found.error)};
    return std::move(found.val);
}

lookup lookupThrough(const namePath &path, const envs &chain) {
    const value *found = findBinding(path.name, chain);
    if (!found) return failed(msg::get, msg::nameNotFound, path.name->text);
    if (path.groups.empty()) return {*found, {}};
    return {readPath(*found, path.groups, chain), {}};
}

// Assignment through a decoded name with index path; an assignment into a list of text takes
// its index texts from the word text of target, the name.
lookup assignThrough(const namePath &path, const value &target, value val, const envs &chain) {
    if (path.reserved) return failed(msg::set, msg::nameReserved, path.name->text);
    environ &current = *chain[0];
    if (!path.groups.empty()) {
        const value *old = current.find(path.name);
        if (!old) return failed(msg::set, msg::nameNotFound, path.name->text);
        // every check comes first, so a failed assignment leaves the binding as it was
        positionsRoom room(path.groups.size());
        std::span<std::size_t> positions = room.all();
        bool elementsOnly = pathPositions(*old, path.groups, chain, path.name, positions);
        value element = elementOf(val);
        if (elementsOnly && nestsAsElement(element)) {
            if (value *bound = current.moveToEnd(path.name))
                return {replacedWhereBound(current, path.name, *bound, positions,
                                           std::move(element), chain),
                        {}};
        }
        // taken out while the new value is built, so that neither the index terms nor a function
        // it makes can see it; put back where a new binding goes when building fails
        value taken = std::move(*current.take(path.name));
        try {
            if (elementsOnly && nestsAsElement(element))
                val = replacedAlong(taken, positions, std::move(element));
            else
                val = rawValue(
                    assign(toString(taken), splitPath(target.word()).index, toString(val), chain));
            val = toValue(std::move(val), chain[0]);
        } catch (...) {
            current.set(path.name, std::move(taken));
            throw;
        }
        current.set(path.name, val);
        return {std::move(val), {}};
    }
    val = toValue(std::move(val), chain[0]);
    current.set(path.name, val);
    return {std::move(val), {}};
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

value replacedAt(value &list, std::size_t k, value element) {
    std::array<std::size_t, 1> position{k};
    return replacedAlong(list, position, std::move(element));
}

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
    return termToInt(unquoted(term), chain);
}

lookup getValue(std::string_view text, const envs &chain) {
    // a plain name is looked up without decoding
    if (isNameText(text)) {
        std::string_view name = text.substr(1);
        if (const value *found = findBinding(name, chain)) return {*found, {}};
        return failed(msg::get, msg::nameNotFound, name);
    }
    const namePath *path = text.starts_with('"') ? pathOfChars(text.substr(1)) : nullptr;
    if (!path) return failed(msg::get, msg::invalidName, text);
    return lookupThrough(*path, chain);
}

lookup getValue(const value &target, const envs &chain) {
    const namePath *path = namePathOf(target);
    if (!path) return failed(msg::get, msg::invalidName, target.word());
    return lookupThrough(*path, chain);
}

void keepDecodedPath(const value &word) { (void)namePathOf(word); }

const value *detail::elementAlongPath(const value &target, const envs &chain) {
    const textPayload *text = target.textPart();
    if (!text || !text->path || text->path->groups.empty()) return nullptr;
    const namePath &path = *text->path;
    const value *element = findBinding(path.name, chain);
    for (const pathGroup &group : path.groups) {
        std::uint8_t hint = 0;
        std::int64_t k = 0;
        if (!element || group.range || !positionInList(*element, group.left, chain, hint, k))
            return nullptr;
        element = &toElements(*element)[static_cast<std::size_t>(k)];
    }
    return standsAsItIs(*element) ? element : nullptr;
}

wordPath pathOfWord(const value &word) {
    const textPayload *text = word.textPart();
    if (!text || !text->path) return {};
    const namePath &path = *text->path;
    return {path.name, path.reserved, path.groups};
}

singleIndex singleIndexOf(const value &word) {
    const textPayload *text = word.textPart();
    return text && text->path ? text->path->single : singleIndex{};
}

const value *putNumberAt(const singleIndex &index, const value &val, const envs &chain) {
    // a term that is the list's own name does not see its binding while it is assigned
    // (termToInt), which the general path then reads
    if (!index.list || index.reserved || index.term.name == index.list) return nullptr;
    environ &current = *chain[0];
    const value *old = current.find(index.list, index.listHint);
    // every check comes first, so a failed one leaves the binding as it was
    std::int64_t k = 0;
    if (!old || !positionInList(*old, index.term, chain, index.termHint, k) ||
        !takesNumberInPlace(*old->listPart(), val))
        return nullptr;
    const value *bound = current.moveToEnd(index.list, old);
    if (!bound) return nullptr;
    putNumberInSlot(*bound->listPart(), static_cast<std::size_t>(k), val);
    return bound;
}

const nameEntry *plainTarget(const value &target) {
    const textPayload *text = target.textPart();
    if (!text || !text->path || text->path->reserved || !text->path->groups.empty()) return nullptr;
    return text->path->name;
}

value assignAtOnce(const value &target, value val, const envs &chain) {
    const namePath *path = namePathOf(target);
    if (!path) raise(msg::set, {msg::invalidName, target.word()});
    if (!path->reserved && path->groups.empty() && val.tp() != valueType::typeUnknown) {
        chain[0]->set(path->name, val);
        return val;
    }
    if (const value *changed = putNumberAt(path->single, val, chain)) return *changed;
    return raiseIfFailed(assignThrough(*path, target, std::move(val), chain));
}

lookup setValue(std::string_view text, value val, const envs &chain) {
    return setValue(rawValue(std::string(text)), std::move(val), chain);
}

lookup setValue(const value &target, value val, const envs &chain) {
    const namePath *path = namePathOf(target);
    if (!path) return failed(msg::set, msg::invalidName, target.word());
    return assignThrough(*path, target, std::move(val), chain);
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
    return assignAtOnce(ctx.arg[0], std::move(ctx.arg[1]), ctx.chain);
}

value opThing(const opContext &ctx) {
    // a plain name's binding is the value itself; anything else takes getValue's whole way
    if (const namePath *path = namePathOf(ctx.arg[0]); path && path->groups.empty())
        if (const value *found = findBinding(path->name, ctx.chain)) return *found;
    return raiseIfFailed(getValue(ctx.arg[0], ctx.chain));
}

value opErase(const opContext &ctx) {
    const nameEntry *name = plainNameOf(ctx.arg[0]);
    for (const auto &env : ctx.chain) {
        if (!env) continue;
        if (std::optional<value> removed = env->take(name)) return std::move(*removed);
    }
    raise(msg::erase, {msg::nameNotFound, name->text});
}

value opExport(const opContext &ctx) {
    const nameEntry *name = plainNameOf(ctx.arg[0]);
    const value *found = ctx.chain[0]->find(name);
    if (!found) raise(msg::exportName, {msg::nameNotFound, name->text});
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
    std::string text, reason;
    // the system's reason goes on the line after the location, as for a script
    if (!readFile(name, text, reason))
        throw error{fillMessage(msg::load, {msg::fileError, name}), reason + "\n"};
    scanProvider source = scanProvider::overText(std::move(text), name);
    envs fileChain{ctx.chain[0], nullptr, nullptr};
    // a return in the file ends only the loading
    (void)ctx.state.interpret(source, fileChain);
    return boolValue(true);
}

} // namespace quill

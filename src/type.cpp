// Values, number text, word text and list text, and the conversions between them.
#include "type.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "error.h"

namespace quill {

namespace {

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view text, std::string_view lowerText) {
    if (text.size() != lowerText.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != lowerText[i]) return false;
    return true;
}

// Checks number text by hand and copies it without its digit separators, so that from_chars
// sees only the syntax it knows.
class numberReader {
  public:
    explicit numberReader(std::string_view text) : text_(text) {}

    // Reads digits with separators; an underscore needs a digit (or, with mayLead, the hex
    // prefix) just before it and a digit just after it. Gives the number of digits read.
    std::size_t digits(bool hex, bool mayLead) {
        std::size_t count = 0;
        bool afterDigit = mayLead;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (hex ? isHexDigit(c) : isDigit(c)) {
                clean_ += c;
                ++count;
                afterDigit = true;
            } else if (c == '_' && afterDigit && pos_ + 1 < text_.size() &&
                       (hex ? isHexDigit(text_[pos_ + 1]) : isDigit(text_[pos_ + 1]))) {
                afterDigit = false;
            } else {
                break;
            }
            ++pos_;
        }
        return count;
    }

    // A mantissa: digits with at most one point, at least one digit.
    bool mantissa(bool hex) {
        std::size_t count = digits(hex, hex);
        if (peek('.')) {
            clean_ += '.';
            count += digits(hex, false);
        }
        return count > 0;
    }

    // An exponent marker, an optional sign and at least one digit.
    bool exponent(char marker) {
        if (!(peek(marker) || peek(static_cast<char>(marker - 'a' + 'A')))) return false;
        clean_ += marker;
        if (peek('+'))
            clean_ += '+';
        else if (peek('-'))
            clean_ += '-';
        return digits(false, false) > 0;
    }

    bool peek(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool atEnd() const { return pos_ == text_.size(); }
    const std::string &clean() const { return clean_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::string clean_;
};

std::optional<double> readMagnitude(std::string_view text) {
    numberReader reader(text);
    bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) {
        reader.peek('0');
        if (!reader.peek('x')) reader.peek('X');
    }
    if (!reader.mantissa(hex)) return std::nullopt;
    if (hex) {
        if (!reader.exponent('p')) return std::nullopt;
    } else if (!reader.atEnd() && !reader.exponent('e')) {
        return std::nullopt;
    }
    if (!reader.atEnd()) return std::nullopt;

    const std::string &clean = reader.clean();
    double num = 0;
    auto format = hex ? std::chars_format::hex : std::chars_format::general;
    auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), num, format);
    if (ec == std::errc::result_out_of_range) {
        // from_chars says the same for overflow and underflow; strtod tells them apart.
        std::string full = hex ? "0x" + clean : clean;
        errno = 0;
        if (std::isinf(std::strtod(full.c_str(), nullptr))) return std::nullopt;
        return 0.0;
    }
    if (ec != std::errc() || end != clean.data() + clean.size()) return std::nullopt;
    return num;
}

std::string_view textOf(const value &val) {
    std::string_view text = val.word();
    if (isWord(val)) text.remove_prefix(1);
    return text;
}

std::optional<bool> boolOfText(std::string_view text) {
    static constexpr std::string_view trueTexts[] = {"1", "t", "T", "TRUE", "true", "True"};
    static constexpr std::string_view falseTexts[] = {"0", "f", "F", "FALSE", "false", "False"};
    for (auto t : trueTexts)
        if (text == t) return true;
    for (auto t : falseTexts)
        if (text == t) return false;
    return std::nullopt;
}

std::optional<bool> boolOf(const value &val) {
    if (val.tp() == valueType::typeBool) return val.b();
    if (val.tp() == valueType::typeNumber) {
        if (val.num() == 0) return false;
        if (val.num() == 1) return true;
        return std::nullopt;
    }
    return boolOfText(textOf(val));
}

std::optional<double> numberOf(const value &val) {
    if (val.tp() == valueType::typeNumber) return val.num();
    return parseNumber(textOf(val));
}

texts share(std::vector<std::string> parts) {
    return std::make_shared<const std::vector<std::string>>(std::move(parts));
}

tokensRef shareTokens(std::vector<std::string> tokens) {
    return std::make_shared<const tokenList>(tokenList{std::move(tokens), nullptr});
}

// Environments are made a block at a time and kept for the next call when freed, so a call's
// local environment costs no allocation of its own. The most ever in use at once stay allocated.
constexpr std::size_t environmentsPerBlock = 1024;

struct environmentStore {
    std::vector<std::unique_ptr<environ[]>> blocks;
    std::vector<environ *> spare;
};

environmentStore &environments() {
    // never destroyed: an environment may be freed while the process exits
    static auto *store = new environmentStore;
    return *store;
}

} // namespace

const nameEntry *intern(std::string_view name) {
    static std::unordered_map<std::string_view, std::unique_ptr<nameEntry>> names;
    auto found = names.find(name);
    if (found != names.end()) return found->second.get();
    auto entry = std::make_unique<nameEntry>(nameEntry{std::string(name)});
    const nameEntry *interned = entry.get();
    names.emplace(interned->text, std::move(entry));
    return interned;
}

namespace {

std::size_t setAsideItems = 0;

} // namespace

void noteSetAside(const nameEntry *name, bool aside) {
    name->setAside += aside ? 1 : -1;
    setAsideItems += aside ? 1 : -1;
}

namespace {

// What the release of last references leaves to free. Freeing a payload or an environment
// releases what it holds, which may hold more: a chain of captured environments can be millions
// long. Only the outermost release frees; those it causes wait here, so the C++ stack stays flat
// however long the chain.
struct pendingFrees {
    bool freeing = false;
    std::vector<const payload *> payloads;
    std::vector<environ *> environments;
};

// never destroyed: a value may be freed while the process exits
pendingFrees &pending() {
    static pendingFrees *const frees = new pendingFrees;
    return *frees;
}

void recycle(environ *env);
// Frees what waits, then lets the next release free at once again.
void freePending(pendingFrees &frees) {
    while (!frees.payloads.empty() || !frees.environments.empty()) {
        if (!frees.environments.empty()) {
            environ *env = frees.environments.back();
            frees.environments.pop_back();
            recycle(env);
        } else {
            const payload *p = frees.payloads.back();
            frees.payloads.pop_back();
            delete p;
        }
    }
    frees.freeing = false;
}

} // namespace

void dropRef(const payload *p) {
    pendingFrees &frees = pending();
    if (frees.freeing) {
        frees.payloads.push_back(p);
        return;
    }
    frees.freeing = true;
    delete p;
    freePending(frees);
}

value value::ofPayload(valueType tp, const payload *p) {
    value val;
    val.tp_ = tp;
    val.counted_ = true;
    val.heavy_ = p;
    ++p->refs;
    return val;
}

const textPayload *value::textPart() const {
    if (!heavy() || heavy_->is != payload::kind::text) return nullptr;
    return static_cast<const textPayload *>(heavy_);
}

const listPayload *value::listPart() const {
    if (!heavy() || heavy_->is != payload::kind::list) return nullptr;
    return static_cast<const listPayload *>(heavy_);
}

std::string_view value::word() const {
    if (tp_ == valueType::typeList) return {};
    if (const textPayload *text = textPart()) return text->text;
    // an unconverted list literal: its text is the list's own
    if (const listPayload *list = listPart()) {
        if (!list->text) list->text = makeList(*list->list);
        return *list->text;
    }
    return {};
}

std::size_t environ::position(const nameEntry *name) const {
    for (std::size_t k = 0; k < items_.size(); ++k)
        if (items_[k].name == name) return k;
    return items_.size();
}

const value *environ::find(std::string_view name) const { return find(intern(name)); }

const value *environ::findInMap(const nameEntry *name) const {
    const placedValue *found = map_.find(name);
    return found ? &found->val : nullptr;
}

void environ::setAnyway(const nameEntry *name, value val) {
    if (name->setAside && isFunction(val)) ++detail::wakeEpoch;
    if (map_.empty()) {
        if (setInList(name, val)) return;
        moveListToMap();
    }
    // a replaced binding keeps its place
    const placedValue *old = map_.find(name);
    std::uint64_t place = old ? old->place : nextPlace_++;
    map_.set(name, {std::move(val), place});
}

void environ::moveListToMap() {
    for (std::size_t k = 0; k < items_.size(); ++k)
        map_.set(items_[k].name, {std::move(items_[k].val), nextPlace_++});
    items_.clear();
}

std::vector<binding> environ::mapInOrder() const {
    std::vector<const bindingMap::entry *> entries;
    entries.reserve(map_.size());
    map_.forEach([&entries](const auto &e) { entries.push_back(&e); });
    std::sort(entries.begin(), entries.end(),
              [](const auto *a, const auto *b) { return a->m.place < b->m.place; });
    std::vector<binding> ordered;
    ordered.reserve(entries.size());
    for (const auto *e : entries)
        ordered.push_back({e->k, e->m.val});
    return ordered;
}

std::optional<value> environ::take(const nameEntry *name) {
    std::optional<value> taken;
    if (!map_.empty()) {
        if (std::optional<placedValue> placed = map_.take(name)) taken = std::move(placed->val);
    } else if (std::size_t k = position(name); k < items_.size()) {
        taken = std::move(items_[k].val);
        // the order of the others is kept: save and poall show them in the order they were made
        items_.erase(k);
    }
    // a removed binding may have hidden a function
    if (taken && name->setAside) ++detail::wakeEpoch;
    return taken;
}

void environ::clear() {
    if (setAsideItems) ++detail::wakeEpoch;
    empty();
}

envRef environ::copy() const {
    envRef copied = newEnvironment();
    copied->items_ = items_;
    // shares every node of the map until one side changes
    copied->map_ = map_;
    copied->nextPlace_ = nextPlace_;
    return copied;
}

void environ::empty() {
    items_.clear();
    map_ = {};
    nextPlace_ = 0;
}

namespace {

void recycle(environ *env) {
    // no chain holds it any more, so no lookup can see it go
    env->empty();
    environments().spare.push_back(env);
}

} // namespace

void dropRef(environ *env) {
    pendingFrees &frees = pending();
    if (frees.freeing) {
        frees.environments.push_back(env);
        return;
    }
    frees.freeing = true;
    recycle(env);
    freePending(frees);
}

envRef newEnvironment() {
    environmentStore &store = environments();
    if (store.spare.empty()) {
        auto &block = store.blocks.emplace_back(std::make_unique<environ[]>(environmentsPerBlock));
        for (std::size_t k = environmentsPerBlock; k-- > 0;)
            store.spare.push_back(&block[k]);
    }
    environ *env = store.spare.back();
    store.spare.pop_back();
    return envRef(env);
}

std::optional<double> parseNumber(std::string_view text) {
    bool negative = false;
    std::string_view magnitude = text;
    if (!magnitude.empty() && (magnitude[0] == '+' || magnitude[0] == '-')) {
        negative = magnitude[0] == '-';
        magnitude.remove_prefix(1);
    }
    if (equalsIgnoringCase(magnitude, "inf") || equalsIgnoringCase(magnitude, "infinity"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (equalsIgnoringCase(text, "nan")) return std::nan("");
    auto num = readMagnitude(magnitude);
    if (!num) return std::nullopt;
    return negative ? -*num : *num;
}

std::string formatNumber(double num) {
    if (std::isnan(num)) return "NaN";
    if (std::isinf(num)) return num > 0 ? "+Inf" : "-Inf";
    if (num == 0) return std::signbit(num) ? "-0" : "0";

    // Shortest round-trip digits, as d.ddde±x; the layout around them is ours.
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::fabs(num), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view expText = sci.substr(e + 1);
    if (expText[0] == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

    std::string out = num < 0 ? "-" : "";
    if (exponent < -4 || exponent >= 6) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (exponent >= 0) {
        auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out.append(digits, 0, whole);
            out += '.';
            out.append(digits, whole);
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

value wordValue(std::string wordText) {
    return value::ofPayload(valueType::typeWord, new textPayload(std::move(wordText)));
}

value rawValue(std::string text) {
    return value::ofPayload(valueType::typeUnknown, new textPayload(std::move(text)));
}

value emptyListValue() {
    static const value empty = [] {
        auto *list = new listPayload;
        list->list = share({});
        list->split = shareTokens({"[", "]"});
        return value::ofPayload(valueType::typeList, list);
    }();
    return empty;
}

value parseWord(std::string_view token) {
    std::string text(token);
    if (text.size() > 1) {
        // escape a leading [ and a final ] so the word can stand in list text
        if (text[1] == '[') text.insert(1, 1, '\\');
        if (text.back() == ']') {
            std::size_t backslashes = 0;
            for (std::size_t i = text.size() - 1; i > 0 && text[i - 1] == '\\'; --i)
                ++backslashes;
            if (backslashes % 2 == 0) text.insert(text.size() - 1, 1, '\\');
        }
    }
    return wordValue(std::move(text));
}

std::string escapeWord(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            if (++i == text.size()) break;
        }
        out += text[i];
    }
    return out;
}

std::string makeList(std::span<const std::string> elements) {
    std::size_t size = 3;
    for (const auto &e : elements)
        size += e.size() + 1;
    std::string out;
    out.reserve(size);
    out += '[';
    for (const auto &e : elements) {
        out += ' ';
        out += e;
    }
    out += " ]";
    return out;
}

listParts parseList(std::string_view text) {
    if (text.empty() || text[0] != '[') raise(msg::listWithText, {msg::listExpected, text});
    listParts parts;
    // one token more than there are spaces; sized once, as lists are split on every conversion
    auto tokenCount = static_cast<std::size_t>(std::count(text.begin(), text.end(), ' ')) + 1;
    parts.tokens.reserve(tokenCount);
    std::vector<std::size_t> starts;
    starts.reserve(tokenCount);
    for (std::size_t start = 0;;) {
        std::size_t space = text.find(' ', start);
        starts.push_back(start);
        parts.tokens.emplace_back(text.substr(start, space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    // the first and the last token are never examined
    int depth = 0;
    std::size_t first = 1;
    for (std::size_t k = 1; k + 1 < parts.tokens.size(); ++k) {
        const std::string &token = parts.tokens[k];
        if (token == "[")
            ++depth;
        else if (token == "]")
            --depth;
        if (depth == 0) {
            std::size_t end = starts[k] + token.size();
            parts.elements.emplace_back(text.substr(starts[first], end - starts[first]));
            first = k + 1;
        }
    }
    return parts;
}

bool isBareName(std::string_view text) {
    if (text.empty() || !isLetter(text[0])) return false;
    for (char c : text.substr(1))
        if (!isWordChar(c)) return false;
    return true;
}

bool isNameText(std::string_view wordText) {
    return !wordText.empty() && wordText[0] == '"' && isBareName(wordText.substr(1));
}

bool isWord(const value &val) {
    if (val.tp() == valueType::typeWord) return true;
    std::string_view text = val.word();
    return !text.empty() && text[0] == '"';
}

bool isList(const value &val) {
    if (val.tp() == valueType::typeList || val.listPart()) return true;
    std::string_view text = val.word();
    return !text.empty() && text[0] == '[';
}

bool isName(const value &val) { return isNameText(val.word()); }

std::string_view toName(const value &val) {
    if (!isName(val)) raise(msg::name, {msg::invalidName});
    return val.word().substr(1);
}

bool detail::isNumberOfText(const value &val) { return numberOf(val).has_value(); }

double detail::toNumberOfText(const value &val) {
    auto num = numberOf(val);
    if (!num) raise(msg::number, {msg::invalidNumber});
    return *num;
}

bool isBool(const value &val) { return boolOf(val).has_value(); }

bool toBool(const value &val) {
    auto b = boolOf(val);
    if (!b) raise(msg::boolean, {msg::invalidBool});
    return *b;
}

bool isEmpty(const value &val) {
    if (val.tp() == valueType::typeWord) return val.word() == "\"";
    if (val.tp() == valueType::typeList) return val.listPart()->list->empty();
    raise(msg::empty, {msg::wordOrListExpected});
}

bool isFunction(const value &val) {
    const listPayload *list = val.listPart();
    return val.tp() == valueType::typeList && list && list->param;
}

std::span<const std::string> toElements(const value &list) { return *list.listPart()->list; }

const tokensRef &toTokens(const value &list) { return list.listPart()->split; }

std::span<const std::string> toParams(const value &func) { return *func.listPart()->param; }

std::span<const nameEntry *const> toParamNames(const value &func) {
    return *func.listPart()->paramNames;
}

const tokensRef &toBody(const value &func) { return func.listPart()->body; }

const envRef &toCaptured(const value &func) { return func.listPart()->env; }

namespace {

// The list value of a list text: a plain list, or a function that has not yet captured an
// environment.
value listOfText(std::string_view text, valueType tp) {
    listParts parts = parseList(text);
    auto *list = new listPayload;
    value val = value::ofPayload(tp, list);
    bool functionShape =
        parts.elements.size() == 2 && parts.elements[0][0] == '[' && parts.elements[1][0] == '[';
    if (functionShape) {
        std::vector<std::string> params = parseList(parts.elements[0]).elements;
        for (const auto &p : params)
            if (!isBareName(p)) functionShape = false;
        if (functionShape) {
            std::vector<const nameEntry *> names;
            for (const auto &p : params)
                names.push_back(intern(p));
            list->paramNames = std::make_shared<const std::vector<const nameEntry *>>(names);
            list->param = share(std::move(params));
            list->body = shareTokens(parseList(parts.elements[1]).tokens);
        }
    }
    list->list = share(std::move(parts.elements));
    list->split = shareTokens(std::move(parts.tokens));
    return val;
}

// A function value of the shape of list that captures a fresh copy of env.
value capture(const listPayload &shape, const envRef &env) {
    auto *func = new listPayload;
    func->list = shape.list;
    func->split = shape.split;
    func->param = shape.param;
    func->paramNames = shape.paramNames;
    func->body = shape.body;
    func->env = env ? env->copy() : newEnvironment();
    return value::ofPayload(valueType::typeList, func);
}

} // namespace

value listLiteral(std::string_view text) {
    value val = listOfText(text, valueType::typeUnknown);
    if (val.listPart()->param) return val;
    return value::ofPayload(valueType::typeList, val.listPart());
}

value parseFunc(std::string_view text, const envRef &env) {
    value val = listOfText(text, valueType::typeList);
    const listPayload *list = val.listPart();
    if (!list->param) return val;
    // every conversion captures a fresh copy of the environment
    return capture(*list, env);
}

value toValue(value val, const envRef &env) {
    if (val.tp() != valueType::typeUnknown) return val;
    if (const listPayload *literal = val.listPart()) {
        if (literal->param) return capture(*literal, env);
        return value::ofPayload(valueType::typeList, literal);
    }
    std::string_view text = val.word();
    // numbers first: "12 is the number 12, not a word
    if (auto num = numberOf(val)) return numberValue(*num);
    if (!text.empty() && text[0] == '"') return parseWord(text);
    if (!text.empty() && text[0] == '[') return parseFunc(text, env);
    if (auto b = boolOfText(text)) return boolValue(*b);
    raise(msg::value, {msg::valueExpected});
}

std::string toString(const value &val) {
    switch (val.tp()) {
    case valueType::typeNumber:
        return formatNumber(val.num());
    case valueType::typeWord:
        return std::string(val.word().substr(1));
    case valueType::typeList: {
        const listPayload *list = val.listPart();
        if (!list->text) list->text = makeList(*list->list);
        return *list->text;
    }
    case valueType::typeBool:
        return val.b() ? "true" : "false";
    case valueType::typeUnknown:
        break;
    }
    raise(msg::string, {msg::valueExpected});
}

value opIsName(const opContext &ctx) { return boolValue(isName(ctx.arg[0])); }
value opIsNumber(const opContext &ctx) { return boolValue(isNumber(ctx.arg[0])); }
value opIsWord(const opContext &ctx) { return boolValue(isWord(ctx.arg[0])); }
value opIsList(const opContext &ctx) { return boolValue(isList(ctx.arg[0])); }
value opIsBool(const opContext &ctx) { return boolValue(isBool(ctx.arg[0])); }
value opIsEmpty(const opContext &ctx) { return boolValue(isEmpty(ctx.arg[0])); }

} // namespace quill

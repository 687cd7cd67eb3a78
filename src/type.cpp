// Values, number text, word text and list text, and the conversions between them.
#include "type.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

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

const std::string emptyWordText = "\"";

std::string_view textOf(const value &val) {
    std::string_view text = val.word;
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
    if (val.tp == valueType::typeBool) return val.b;
    if (val.tp == valueType::typeNumber) {
        if (val.num == 0) return false;
        if (val.num == 1) return true;
        return std::nullopt;
    }
    return boolOfText(textOf(val));
}

std::optional<double> numberOf(const value &val) {
    if (val.tp == valueType::typeNumber) return val.num;
    return parseNumber(textOf(val));
}

texts share(std::vector<std::string> parts) {
    return std::make_shared<const std::vector<std::string>>(std::move(parts));
}

} // namespace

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

value numberValue(double num) {
    value val;
    val.tp = valueType::typeNumber;
    val.num = num;
    return val;
}

value boolValue(bool b) {
    value val;
    val.tp = valueType::typeBool;
    val.b = b;
    return val;
}

value wordValue(std::string wordText) {
    value val;
    val.tp = valueType::typeWord;
    val.word = std::move(wordText);
    return val;
}

value rawValue(std::string text) {
    value val;
    val.word = std::move(text);
    return val;
}

value emptyListValue() {
    static const texts noElements = share({});
    static const texts brackets = share({"[", "]"});
    value val;
    val.tp = valueType::typeList;
    val.list = noElements;
    val.split = brackets;
    return val;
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
    std::vector<std::size_t> starts;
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
    return val.tp == valueType::typeWord || (!val.word.empty() && val.word[0] == '"');
}

bool isList(const value &val) {
    return val.tp == valueType::typeList || (!val.word.empty() && val.word[0] == '[');
}

bool isName(const value &val) { return isNameText(val.word); }

std::string_view toName(const value &val) {
    if (!isName(val)) raise(msg::name, {msg::invalidName});
    return std::string_view(val.word).substr(1);
}

bool isNumber(const value &val) { return numberOf(val).has_value(); }

double toNumber(const value &val) {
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
    if (val.tp == valueType::typeWord) return val.word == emptyWordText;
    if (val.tp == valueType::typeList) return val.list->empty();
    raise(msg::empty, {msg::wordOrListExpected});
}

bool isFunction(const value &val) { return val.param != nullptr; }

std::span<const std::string> toElements(const value &list) { return *list.list; }

namespace {

// The parts of a list value that depend on its text alone.
struct listShape {
    texts list, split;
    texts param, body; // null unless the text has function shape
};

listShape shapeOf(std::string_view text) {
    listParts parts = parseList(text);
    listShape shape;
    bool functionShape =
        parts.elements.size() == 2 && parts.elements[0][0] == '[' && parts.elements[1][0] == '[';
    if (functionShape) {
        std::vector<std::string> params = parseList(parts.elements[0]).elements;
        for (const auto &p : params)
            if (!isBareName(p)) functionShape = false;
        if (functionShape) {
            shape.param = share(std::move(params));
            shape.body = share(parseList(parts.elements[1]).tokens);
        }
    }
    shape.list = share(std::move(parts.elements));
    shape.split = share(std::move(parts.tokens));
    return shape;
}

// The same literals are converted again on every run of a body, so the shapes of short texts
// are kept; the shape is a pure function of the text, so keeping it changes nothing else.
constexpr std::size_t longestKeptText = 4096;
constexpr std::size_t keptBytesLimit = std::size_t{16} << 20;

const listShape &keptShapeOf(std::string_view text) {
    static std::unordered_map<std::string, listShape, textHash, std::equal_to<>> kept;
    static std::size_t keptBytes = 0;
    auto found = kept.find(text);
    if (found != kept.end()) return found->second;
    if (keptBytes > keptBytesLimit) {
        kept.clear();
        keptBytes = 0;
    }
    keptBytes += text.size();
    return kept.emplace(std::string(text), shapeOf(text)).first->second;
}

} // namespace

value parseFunc(std::string_view text, const std::shared_ptr<environ> &env) {
    listShape shape = text.size() <= longestKeptText ? keptShapeOf(text) : shapeOf(text);
    value val;
    val.tp = valueType::typeList;
    val.list = std::move(shape.list);
    val.split = std::move(shape.split);
    if (shape.param) {
        val.param = std::move(shape.param);
        val.body = std::move(shape.body);
        // every conversion captures a fresh copy of the environment
        val.env = std::make_shared<environ>(*env);
    }
    return val;
}

value toValue(value val, const std::shared_ptr<environ> &env) {
    if (val.tp != valueType::typeUnknown) return val;
    // numbers first: "12 is the number 12, not a word
    if (auto num = numberOf(val)) return numberValue(*num);
    if (!val.word.empty() && val.word[0] == '"') return parseWord(val.word);
    if (!val.word.empty() && val.word[0] == '[') return parseFunc(val.word, env);
    if (auto b = boolOfText(val.word)) return boolValue(*b);
    raise(msg::value, {msg::valueExpected});
}

std::string toString(const value &val) {
    switch (val.tp) {
    case valueType::typeNumber:
        return formatNumber(val.num);
    case valueType::typeWord:
        return val.word.substr(1);
    case valueType::typeList:
        return makeList(*val.list);
    case valueType::typeBool:
        return val.b ? "true" : "false";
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

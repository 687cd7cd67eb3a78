// Values, number text and word text, and the conversions between them and list text.
#include "type.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "error.h"
#include "names.h"
#include "slabs.h"
#include "valueParts.h"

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

// Whether a text may be a number text by its first character past a sign: a digit, a point, or
// the first letter of inf, infinity or nan. Most words are not, and are told apart by this alone.
bool mayBeginNumber(std::string_view text) {
    std::size_t first = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (first == text.size()) return false;
    char c = lower(text[first]);
    return isDigit(c) || c == '.' || c == 'i' || c == 'n';
}

// out of line, so that parseNumber stays small for the texts it refuses at their first character
[[gnu::noinline]] std::optional<double> readMagnitude(std::string_view text) {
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

} // namespace

// Whether parseWord leaves the word text of these characters as it is.
bool charsKeepEscapes(std::string_view chars) {
    if (chars.empty()) return true;
    if (chars[0] == '[') return false;
    if (chars.back() != ']') return true;
    std::size_t backslashes = 0;
    for (std::size_t i = chars.size() - 1; i > 0 && chars[i - 1] == '\\'; --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

// Whether the word text of these characters converts to the word itself: it reads as no number
// and parseWord keeps its escapes. Most words pass without a call of parseNumber.
bool convertsToItsWord(std::string_view chars) {
    return charsKeepEscapes(chars) && !(mayBeginNumber(chars) && parseNumber(chars));
}

namespace {

// The text that the tests of a text payload read: a word's characters, or the whole of another
// text.
std::string_view testedText(const textPayload &text) {
    if (text.run) return {text.run->bytes() + text.from, text.to - text.from};
    std::string_view whole = text.text;
    return whole.starts_with('"') ? whole.substr(1) : whole;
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
    const textPayload *text = val.textPart();
    std::uint8_t traits = text ? traitsOf(*text) : 0;
    if (traits & textTrait::isTrue) return true;
    if (traits & textTrait::isFalse) return false;
    return std::nullopt;
}

std::optional<double> numberOf(const value &val) {
    if (val.tp() == valueType::typeNumber) return val.num();
    if (!isNumber(val)) return std::nullopt;
    return parseNumber(testedText(*val.textPart()));
}

} // namespace

tokensRef shareTokens(std::vector<std::string> tokens) {
    return std::make_shared<const tokenList>(tokenList{std::move(tokens), nullptr, {}, {}});
}

namespace {

// Freed payload blocks by their size in words, each linked to the next through its first bytes.
// A shelf keeps a bounded number, so a long list freed at once gives most of its memory back.
struct freedBlock {
    freedBlock *next;
};
struct blockShelf {
    freedBlock *first = nullptr;
    std::size_t count = 0;
};
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUILL_ADDRESS_SANITIZER)
// none under the sanitizer, which then still sees a payload used after it is freed
constexpr std::size_t blocksKept = 0;
#else
constexpr std::size_t blocksKept = 4096;
#endif
std::array<blockShelf, 16> shelves; // blocks of up to 15 words

// Blocks of up to this many words, a list slice's size, are cut from slabs: an allocation of its
// own would cost a slice half its size again, and one is made at every level of a
// first/butfirst recursion. As with environments, such blocks stay allocated once cut, and their
// shelves keep every one freed.
constexpr std::size_t slabWords = blocksKept > 0 ? 4 : 0;
std::array<slabCutter, slabWords + 1> slabBlocks; // by block size in words

} // namespace

void *payloadBlock(std::size_t size) {
    // every block of a shelf has the shelf's whole size, whatever size asked for it
    std::size_t words = (size + sizeof(void *) - 1) / sizeof(void *);
    if (words >= shelves.size()) return ::operator new(size);
    blockShelf &shelf = shelves[words];
    if (!shelf.first) {
        if (words <= slabWords) return slabBlocks[words].cut(words * sizeof(void *));
        return ::operator new(words * sizeof(void *));
    }
    freedBlock *block = shelf.first;
    shelf.first = block->next;
    --shelf.count;
    return block;
}

void freePayloadBlock(void *block, std::size_t size) noexcept {
    std::size_t words = (size + sizeof(void *) - 1) / sizeof(void *);
    if (words >= shelves.size()) return ::operator delete(block);
    blockShelf &shelf = shelves[words];
    if (shelf.count == blocksKept && words > slabWords) return ::operator delete(block);
    shelf.first = new (block) freedBlock{shelf.first};
    ++shelf.count;
}

namespace {

void destroy(const payload *p) {
    if (p->is == payload::kind::text)
        delete static_cast<const textPayload *>(p);
    else
        delete static_cast<const listPayload *>(p);
}

} // namespace

void dropRef(const payload *p) { freeFlat<destroy>(p); }

ref<byteRun> byteRun::ofCapacity(std::size_t capacity) {
    checkRunSize(capacity);
    auto *run = new (payloadBlock(sizeof(byteRun) + capacity)) byteRun;
    run->capacity = capacity;
    return ref<byteRun>(run);
}

void dropRef(byteRun *run) {
    std::size_t size = sizeof(byteRun) + run->capacity;
    run->~byteRun();
    freePayloadBlock(run, size);
}

value value::ofPayload(valueType tp, const payload *p) {
    // the address goes below the tag: x86-64 and AArch64 Linux hand out user-space addresses
    // of 47 or 48 bits
    static_assert(sizeof(p) == sizeof(std::uint64_t));
    auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    assert(address != 0 && (address & ~valueBits::addressMask) == 0);
    // a word holds a text and a list a list, as textPart and listPart read them off the tag
    assert(tp == valueType::typeUnknown ||
           (tp == valueType::typeWord && p->is == payload::kind::text) ||
           (tp == valueType::typeList && p->is == payload::kind::list));
    value val;
    val.bits_ = valueBits::tag(tp) | address;
    ++p->refs;
    return val;
}

std::string_view value::word() const {
    if (tp() == valueType::typeList) return {};
    if (const textPayload *text = textPart()) {
        if (text->run && text->text.empty()) {
            text->text = '"';
            text->text.append(text->run->bytes() + text->from, text->to - text->from);
        }
        return text->text;
    }
    // an unconverted list: its text is the list's own
    if (const listPayload *list = listPart()) return listText(*list);
    return {};
}

std::optional<double> parseNumber(std::string_view text) {
    if (!mayBeginNumber(text)) return std::nullopt;
    bool negative = text[0] == '-';
    std::string_view magnitude = text;
    if (text[0] == '+' || text[0] == '-') magnitude.remove_prefix(1);
    switch (lower(magnitude[0])) {
    case 'i':
        if (equalsIgnoringCase(magnitude, "inf") || equalsIgnoringCase(magnitude, "infinity"))
            return negative ? -HUGE_VAL : HUGE_VAL;
        return std::nullopt;
    case 'n':
        // nan takes no sign
        if (equalsIgnoringCase(text, "nan")) return std::nan("");
        return std::nullopt;
    default:
        break;
    }
    auto num = readMagnitude(magnitude);
    if (!num) return std::nullopt;
    return negative ? -*num : *num;
}

std::string formatNumber(double num) {
    if (std::isnan(num)) return "NaN";
    if (std::isinf(num)) return num > 0 ? "+Inf" : "-Inf";
    if (num == 0) return std::signbit(num) ? "-0" : "0";
    // an integer below a million is written in full, and its shortest digits are its own
    if (std::fabs(num) < 1e6 && num == std::trunc(num)) {
        char buf[8];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::int32_t>(num));
        return std::string(buf, end);
    }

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

namespace {

// out of line, so that emptyListValue, which every empty branch of an if asks for, stays small
[[gnu::noinline]] value newEmptyList() {
    auto *list = new listPayload;
    list->extra().split = shareTokens({"[", "]"});
    return value::ofPayload(valueType::typeList, list);
}

} // namespace

value emptyListValue() {
    static const value empty = newEmptyList();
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

// The tokens of a text cut at every single space, and where each begins.
std::vector<std::string> splitAtSpaces(std::string_view text, std::vector<std::size_t> *starts) {
    // one token more than there are spaces; sized once
    auto tokenCount = static_cast<std::size_t>(std::count(text.begin(), text.end(), ' ')) + 1;
    std::vector<std::string> tokens;
    tokens.reserve(tokenCount);
    if (starts) starts->reserve(tokenCount);
    for (std::size_t start = 0;;) {
        std::size_t space = text.find(' ', start);
        if (starts) starts->push_back(start);
        tokens.emplace_back(text.substr(start, space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return tokens;
}

listParts parseList(std::string_view text) {
    if (text.empty() || text[0] != '[') raise(msg::listWithText, {msg::listExpected, text});
    listParts parts;
    std::vector<std::size_t> starts;
    parts.tokens = splitAtSpaces(text, &starts);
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

namespace {

// A word whose characters lie in a run.
const textPayload *sharedChars(const value &val) {
    const textPayload *text = val.textPart();
    return text && text->run ? text : nullptr;
}

} // namespace

bool detail::isWordOfText(const value &val) {
    if (sharedChars(val)) return true;
    std::string_view text = val.word();
    return !text.empty() && text[0] == '"';
}

std::uint8_t detail::workOutTraits(const textPayload &text) {
    std::string_view tested = testedText(text);
    std::uint8_t traits = textTrait::known;
    if (parseNumber(tested)) traits |= textTrait::number;
    if (auto b = boolOfText(tested)) traits |= *b ? textTrait::isTrue : textTrait::isFalse;
    if (tested.find('\\') != std::string_view::npos) traits |= textTrait::backslash;
    if (tested.find(' ') != std::string_view::npos) traits |= textTrait::space;
    text.traits = traits;
    return traits;
}

namespace {

// A word of the characters [from, to) of run, in word's own payload when nothing else holds it.
// Inlined: every slice and every growth ends here, and a call costs a third of what it does.
[[gnu::always_inline]] inline value wordOver(value word, ref<byteRun> run, std::size_t from,
                                             std::size_t to, valueType tp) {
    const textPayload *text = word.textPart();
    if (text && text->refs == 1 && text->run) {
        auto *mine = const_cast<textPayload *>(text);
        mine->traits = 0;
        mine->text.clear();
        mine->path = nullptr;
        mine->run = std::move(run);
        mine->from = from;
        mine->to = to;
        return value::ofPayload(tp, mine);
    }
    return value::ofPayload(tp, new textPayload(std::move(run), from, to));
}

// A run of its own for characters, most of the room on the side that grows: a quarter on the
// other lets a word grown at both ends in turn be copied only as often as it doubles.
ref<byteRun> runOf(std::string_view chars, std::size_t room, listEnd side = listEnd::back) {
    std::size_t capacity = std::max<std::size_t>(16, chars.size() + room);
    ref<byteRun> run = byteRun::ofCapacity(capacity);
    std::size_t free = capacity - chars.size();
    run->lo = side == listEnd::back ? free / 4 : free - free / 4;
    run->hi = run->lo + chars.size();
    std::copy(chars.begin(), chars.end(), run->bytes() + run->lo);
    return run;
}

// Whether the characters of a word can have n more written beside them at one end of its run:
// no other word has claimed the bytes there.
bool growsInRun(const value &word, std::size_t n, listEnd side) {
    const textPayload *text = sharedChars(word);
    if (!text) return false;
    const byteRun &run = *text->run;
    if (side == listEnd::back) return text->to == run.hi && run.capacity - run.hi >= n;
    return text->from == run.lo && run.lo >= n;
}

} // namespace

value wordSlice(value word, std::size_t from, std::size_t to) {
    std::string_view chars = wordChars(word).substr(from, to - from);
    // the word its text converts to, or the text unconverted where that would differ
    valueType tp = convertsToItsWord(chars) ? valueType::typeWord : valueType::typeUnknown;
    const textPayload *text = sharedChars(word);
    if (!text) {
        ref<byteRun> run = runOf(chars, 0);
        std::size_t start = run->lo;
        return wordOver(std::move(word), std::move(run), start, start + chars.size(), tp);
    }
    ref<byteRun> run = text->run;
    std::size_t start = text->from;
    return wordOver(std::move(word), std::move(run), start + from, start + to, tp);
}

namespace {

// A word with more written beside its characters in its own run, where growsInRun allows it.
// Inlined: word builds a word this way a character at a time.
[[gnu::always_inline]] inline value grownInRun(value word, std::string_view more, listEnd side) {
    const textPayload *text = sharedChars(word);
    byteRun &run = *text->run;
    if (side == listEnd::back) {
        std::copy(more.begin(), more.end(), run.bytes() + run.hi);
        run.hi += more.size();
    } else {
        run.lo -= more.size();
        std::copy(more.begin(), more.end(), run.bytes() + run.lo);
    }
    ref<byteRun> shared = text->run;
    std::size_t from = side == listEnd::back ? text->from : run.lo;
    std::size_t to = side == listEnd::back ? run.hi : text->to;
    return wordOver(std::move(word), std::move(shared), from, to, valueType::typeWord);
}

// The same in a run of its own, with twice the room it needs for the next characters, on the
// side that grows.
value grownInCopy(value word, std::string_view more, listEnd side) {
    std::string_view chars = wordChars(word);
    ref<byteRun> run = runOf(chars, chars.size() + 2 * more.size(), side);
    if (side == listEnd::back) {
        std::copy(more.begin(), more.end(), run->bytes() + run->hi);
        run->hi += more.size();
    } else {
        run->lo -= more.size();
        std::copy(more.begin(), more.end(), run->bytes() + run->lo);
    }
    std::size_t from = run->lo, to = run->hi;
    return wordOver(std::move(word), std::move(run), from, to, valueType::typeWord);
}

// A word of a few characters keeps its text inside its payload, where the string has room for
// them without an allocation of its own: building it costs no run.
const std::size_t shortWordChars = std::string().capacity() - 1; // the quote takes one

value shortWordOf(std::string_view front, std::string_view back) {
    // written straight into the payload's text, which has room for it
    auto *word = new textPayload(std::string());
    std::string &text = word->text;
    text += '"';
    text += front;
    text += back;
    return value::ofPayload(valueType::typeWord, word);
}

} // namespace

value grownWord(value word, std::string_view more, listEnd side) {
    if (growsInRun(word, more.size(), side)) return grownInRun(std::move(word), more, side);
    std::string_view chars = wordChars(word);
    if (chars.size() + more.size() <= shortWordChars)
        return side == listEnd::back ? shortWordOf(chars, more) : shortWordOf(more, chars);
    return grownInCopy(std::move(word), more, side);
}

value joinedWords(value front, value back) {
    std::string_view frontChars = wordChars(front), backChars = wordChars(back);
    if (backChars.empty()) return front;
    if (frontChars.empty()) return back;
    // whichever can grow in its own run does, the front word first; failing both, the longer
    // one is the word being built up, and its copy keeps room on the side the shorter one joins
    if (growsInRun(front, backChars.size(), listEnd::back))
        return grownInRun(std::move(front), backChars, listEnd::back);
    if (growsInRun(back, frontChars.size(), listEnd::front))
        return grownInRun(std::move(back), frontChars, listEnd::front);
    if (frontChars.size() + backChars.size() <= shortWordChars)
        return shortWordOf(frontChars, backChars);
    if (backChars.size() > frontChars.size())
        return grownInCopy(std::move(back), frontChars, listEnd::front);
    return grownInCopy(std::move(front), backChars, listEnd::back);
}

bool detail::isListOfText(const value &val) {
    if (val.listPart()) return true;
    if (sharedChars(val)) return false;
    std::string_view text = val.word();
    return !text.empty() && text[0] == '[';
}

bool isName(const value &val) { return isNameText(val.word()); }

std::string_view toName(const value &val) {
    if (!isName(val)) raise(msg::name, {msg::invalidName});
    return val.word().substr(1);
}

double detail::toNumberOfText(const value &val) {
    auto num = numberOf(val);
    if (!num) raise(msg::number, {msg::invalidNumber});
    return *num;
}

bool toBool(const value &val) {
    auto b = boolOf(val);
    if (!b) raise(msg::boolean, {msg::invalidBool});
    return *b;
}

void detail::raiseNotEmptiable() { raise(msg::empty, {msg::wordOrListExpected}); }

namespace {

// The list of a list text, its tokens kept as they stand: a plain list, or a function that has
// not yet captured an environment.
value listOfText(std::string_view text, std::vector<textOffset> offsets = {},
                 sourceRef source = {}) {
    listParts parts = parseList(text);
    std::vector<value> elements;
    elements.reserve(parts.elements.size());
    for (const std::string &e : parts.elements)
        elements.push_back(slotOfText(e));
    value list = buildList(std::move(elements));
    if (offsets.size() != parts.tokens.size()) offsets.clear();
    list.listPart()->extra().split = std::make_shared<const tokenList>(
        tokenList{std::move(parts.tokens), nullptr, std::move(offsets), std::move(source)});
    return listResult(std::move(list));
}

// A function value of the shape of list that captures a fresh copy of env.
value capture(const listPayload &shape, const envRef &env) {
    auto *func = new listPayload;
    value val = value::ofPayload(valueType::typeList, func);
    func->run = shape.run;
    func->from = shape.from;
    func->to = shape.to;
    func->textual = shape.textual;
    listExtras &more = func->extra();
    more.split = shape.extras->split;
    more.func = shape.extras->func;
    func->shapeKnown = true;
    captureCopy(more.env, env);
    func->captures = true;
    return val;
}

} // namespace

value listLiteral(std::string_view text, std::vector<textOffset> offsets, sourceRef source) {
    return listOfText(text, std::move(offsets), std::move(source));
}

value listOfElementTexts(std::span<const std::string> elements) {
    // elements without spaces or brackets are the elements the list text splits back into
    auto plain = [](const std::string &e) {
        return !e.empty() && e.find_first_of(" []") == std::string::npos;
    };
    if (elements.empty() || !std::all_of(elements.begin(), elements.end(), plain))
        return listOfText(makeList(elements));
    std::vector<value> slots;
    slots.reserve(elements.size());
    for (const std::string &e : elements)
        slots.push_back(tokenSlot(e));
    return listResult(buildList(std::move(slots)));
}

value parseFunc(std::string_view text, const envRef &env) {
    value val = listOfText(text);
    // every conversion captures a fresh copy of the environment
    if (val.tp() == valueType::typeUnknown) return capture(*val.listPart(), env);
    return val;
}

value detail::convertedValue(value val, const envRef &env) {
    if (const listPayload *list = val.listPart()) {
        if (shapeOf(*list)) return capture(*list, env);
        return value::ofPayload(valueType::typeList, list);
    }
    // numbers first: "12 is the number 12, not a word
    if (auto num = numberOf(val)) return numberValue(*num);
    if (sharedChars(val) && charsKeepEscapes(wordChars(val)))
        return value::ofPayload(valueType::typeWord, val.textPart());
    std::string_view text = val.word();
    if (!text.empty() && text[0] == '"') {
        // a word text that its conversion keeps shares its bytes
        if (keepsEscapes(text)) return value::ofPayload(valueType::typeWord, val.textPart());
        return parseWord(text);
    }
    if (!text.empty() && text[0] == '[') return parseFunc(text, env);
    if (auto b = boolOfText(text)) return boolValue(*b);
    error failed{fillMessage(msg::value, {msg::valueExpected})};
    failed.subject = text; // the hint says what the word may have been meant as
    throw failed;
}

std::string toString(const value &val) {
    switch (val.tp()) {
    case valueType::typeNumber:
        return formatNumber(val.num());
    case valueType::typeWord:
        return std::string(wordChars(val));
    case valueType::typeList:
        return listText(*val.listPart());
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

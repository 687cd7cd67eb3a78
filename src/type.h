// The value record, the text forms of numbers, words and lists, and the conversions between them.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "counted.h"
#include "location.h"

namespace quill {

// The types in the order of their tags (class value): booleans first, so that the tags of the
// types that count a payload come last; numbers, which have no tag, past every tag.
enum class valueType : std::uint8_t { typeBool, typeUnknown, typeWord, typeList, typeNumber = 8 };

// Texts shared between copies of a value; never changed once built.
using texts = std::shared_ptr<const std::vector<std::string>>;

struct decodedTokens;
struct slotCode;

// The tokens of a list text, and the cells the loop decodes from them the first time it runs
// them; the cells depend on the tokens alone. A list literal keeps where each token was read.
struct tokenList {
    std::vector<std::string> tokens;
    mutable std::shared_ptr<const decodedTokens> decoded;
    std::vector<textOffset> offsets; // one per token, or none
    sourceRef source;                // where the offsets are
};
using tokensRef = std::shared_ptr<const tokenList>;

// Where token k of a list was read, when the list kept it.
[[nodiscard]] inline std::optional<location> tokenLocation(const tokenList &list, std::size_t k) {
    if (k >= list.offsets.size() || list.offsets[k] == unknownOffset) return std::nullopt;
    return location{list.source, list.offsets[k], list.tokens[k].size()};
}

struct nameEntry;

// Environments are a unit above values (env.h): a function value holds the one it captured,
// lets go of it, and captures by a copy.
struct environ;
using envRef = ref<environ>;
[[gnu::noinline]] void dropRef(environ *env);
// Makes into a copy of from's bindings for a function value to capture; an empty environment
// when from is null.
void captureCopy(envRef &into, const envRef &from);

// Memory for payloads. A block freed is kept for the next payload of its size, as words and lists
// are made and freed at every level of a first/butfirst recursion; the smallest blocks, those of
// list slices, are cut from slabs.
[[nodiscard]] void *payloadBlock(std::size_t size);
void freePayloadBlock(void *block, std::size_t size) noexcept;

// The heavy part of a word, an unconverted text or a list; never changed once shared. It has no
// virtual destructor, which would cost every payload a pointer: its kind says what to free.
struct payload : counted {
    enum class kind : std::uint8_t { text, list };
    explicit payload(kind k) : is(k) {}
    const kind is;
    static void *operator new(std::size_t size) { return payloadBlock(size); }
    static void operator delete(void *block, std::size_t size) { freePayloadBlock(block, size); }
};
[[gnu::noinline]] void dropRef(const payload *p);

// Refuses, as memory running out, a run of characters or slots larger than a fuzzing build
// allows: a fuzzed program that grows a value without end stops early, as a real one does
// where memory ends.
inline void checkRunSize([[maybe_unused]] std::size_t bytes) {
#ifdef QUILL_RUN_BUDGET
    if (bytes > QUILL_RUN_BUDGET) throw std::bad_alloc();
#endif
}

// Characters shared by the words that are slices of them; as with list elements, the free bytes
// beyond the claimed ones let one word grow at either end without a copy. The bytes follow the
// run in one block, so a word built anew costs one block for its characters.
struct byteRun : counted {
    // A run with room for capacity bytes.
    [[nodiscard]] static ref<byteRun> ofCapacity(std::size_t capacity);
    [[nodiscard]] char *bytes() { return reinterpret_cast<char *>(this + 1); }
    [[nodiscard]] const char *bytes() const { return reinterpret_cast<const char *>(this + 1); }
    std::size_t capacity = 0;
    std::size_t lo = 0, hi = 0; // the bytes claimed so far
};
void dropRef(byteRun *run);

// A name with index path as lookup and assignment decode it, kept by its text (bind.cpp).
struct namePath;

// What the text of a text payload reads as: a word's characters, or the whole of another text.
// The bits are worked out together the first time one is asked for, as words are tested and
// compared again and again; no bit set means not yet.
namespace textTrait {
inline constexpr std::uint8_t known = 1, number = 2, isTrue = 4, isFalse = 8, backslash = 16,
                              space = 32;
} // namespace textTrait

// A text; or a word whose characters are the bytes [from, to) of a run, its text built from them
// when first asked for.
struct textPayload final : payload {
    explicit textPayload(std::string t) : payload(kind::text), text(std::move(t)) {}
    textPayload(ref<byteRun> shared, std::size_t start, std::size_t end)
        : payload(kind::text), run(std::move(shared)), from(start), to(end) {}
    // textTrait bits; first, so that they fill the padding after the payload's kind
    mutable std::uint8_t traits = 0;
    mutable std::string text;
    ref<byteRun> run;
    std::size_t from = 0, to = 0;
    // the text decoded as a name with index path, noted once a lookup or assignment has read it
    mutable const namePath *path = nullptr;
};
// a slice is made at every level of a first/butfirst recursion
static_assert(sizeof(textPayload) <= 72);

class value;

// Element slots shared by the lists that are slices of them, at most 2^32 - 1. A slot inside some
// list's range never changes while another list can see it; the free slots beyond the claimed
// ones let one list grow at either end without copying what it already holds.
struct elementRun : counted {
    elementRun(std::size_t capacity, std::size_t start);
    elementRun(const elementRun &) = delete;
    elementRun &operator=(const elementRun &) = delete;
    ~elementRun();
    // Room for capacity slots in all, the claimed ones where they are: the block grows where it
    // stands when it can, and the values, bits that point at nothing inside it, move with it.
    void growTo(std::size_t capacity);
    value *slots;
    std::size_t capacity;
    std::size_t lo, hi; // the slots claimed so far
    // more than the depth of every run a list in a claimed slot is over, so that lists lead only
    // to shallower runs
    std::size_t depth = 0;
};
void dropRef(elementRun *run);

// The parameters and body of a list of function shape.
struct functionParts {
    std::vector<std::string> param;
    std::vector<const nameEntry *> paramNames; // the same, interned
    bool distinctParams = false;               // no name among them twice
    tokensRef body;                            // tokens of the body, its outer brackets included
    // the bindings a call's environment has room for inside it: the function's own name, the
    // parameters, and the names its body makes by a quoted name after make
    std::size_t callSlots = 0;
    // the body as slot code, compiled on the first call that can use it, or refused for good
    mutable std::shared_ptr<const slotCode> compiled;
    mutable bool slotsRefused = false;
};

// What a list is given or works out beyond its elements, which a slice almost never needs.
struct listExtras {
    tokensRef split; // every token of the list's text, outer brackets included
    // the function parts when it has function shape, worked out when first asked for
    std::shared_ptr<const functionParts> func;
    envRef env;                              // the environment a function value captured
    std::unique_ptr<const std::string> text; // the list text, built when first asked for
    // made and unmade with environments (env.cpp), as they alone know how to let go of env
    listExtras();
    ~listExtras();
    listExtras(const listExtras &) = delete;
    listExtras &operator=(const listExtras &) = delete;
    static void *operator new(std::size_t size) { return payloadBlock(size); }
    static void operator delete(void *block, std::size_t size) { freePayloadBlock(block, size); }
};

// A list: the slots [from, to) of a run. A slot holds a number, a word, a nested list, or the
// element text itself where neither reads back as the same element.
struct listPayload final : payload {
    listPayload() : payload(kind::list) {}
    ~listPayload();
    // an element keeps its place only in the list's own text at the top level, so the list
    // nests in another one through its text
    bool textual = false;
    mutable bool shapeKnown = false; // extras->func is worked out
    bool captures = false;           // a function value: extras->env is its captured environment
    ref<elementRun> run;             // null for no elements
    // 32 bits are enough, as a run never has more slots
    std::uint32_t from = 0, to = 0;
    // apart and made when first set, so that a list slice, made at every level of a
    // first/butfirst recursion, is small; null in most slices
    mutable std::unique_ptr<listExtras> extras;

    // The extras, made if there are none.
    [[nodiscard]] listExtras &extra() const {
        if (!extras) extras = std::make_unique<listExtras>();
        return *extras;
    }
    // The function parts; null without function shape, or before it is worked out.
    [[nodiscard]] const functionParts *func() const {
        return extras ? extras->func.get() : nullptr;
    }
};
// a slice is made at every level of a first/butfirst recursion
static_assert(sizeof(listPayload) <= 32);

// How a value's eight bytes read (class value). A number is its double. Every other value is a
// NaN pattern that no number has, as a number's NaNs are all made the one quiet NaN: its tag in
// the high 16 bits, above those of every number, and the address of its payload, if it counts
// one, in the 48 below, where user-space addresses fit.
namespace valueBits {
inline constexpr int tagShift = 48;
inline constexpr std::uint64_t addressMask = (std::uint64_t{1} << tagShift) - 1;
// the high bits of the tag of each type but numbers, in the order of the types
inline constexpr std::uint16_t firstTagHigh = 0xFFF8;
[[nodiscard]] constexpr std::uint16_t tagHigh(valueType tp) {
    return firstTagHigh + static_cast<std::uint16_t>(tp);
}
[[nodiscard]] constexpr std::uint64_t tag(valueType tp) {
    return static_cast<std::uint64_t>(tagHigh(tp)) << tagShift;
}
inline constexpr std::uint64_t isFalse = tag(valueType::typeBool), isTrue = isFalse | 1;
// the unknown value without a payload; every value above it counts one
inline constexpr std::uint64_t empty = tag(valueType::typeUnknown);
} // namespace valueBits

// One datum of the language in eight bytes, so that the stack of items, the environments' slots
// and the lists' runs hold twice as many as with a tag beside the bits. Copies are cheap and
// share their heavy parts; values are never changed after they are built.
class value {
  public:
    value() = default;
    [[gnu::always_inline]] value(const value &other) : bits_(other.bits_) {
        if (counted()) ++heavy()->refs;
    }
    [[gnu::always_inline]] value(value &&other) noexcept : bits_(other.bits_) {
        other.bits_ = valueBits::empty;
    }
    [[gnu::always_inline]] value &operator=(const value &other) {
        if (other.counted()) ++other.heavy()->refs;
        release();
        bits_ = other.bits_;
        return *this;
    }
    [[gnu::always_inline]] value &operator=(value &&other) noexcept {
        if (this != &other) {
            release();
            bits_ = other.bits_;
            other.bits_ = valueBits::empty;
        }
        return *this;
    }
    [[gnu::always_inline]] ~value() { release(); }
    // Lets go of what this holds and takes what other holds, whose place is given up at once and
    // never let go: a move that leaves nothing behind to clear.
    [[gnu::always_inline]] void takeOver(const value &other) noexcept {
        release();
        bits_ = other.bits_;
    }

    static value ofNumber(double num) {
        // NaNs print alike whatever their sign and payload, and only the quiet NaN stays clear
        // of the tags
        if (std::isnan(num)) num = std::numeric_limits<double>::quiet_NaN();
        value val;
        val.bits_ = std::bit_cast<std::uint64_t>(num);
        return val;
    }
    static value ofBool(bool b) {
        value val;
        val.bits_ = valueBits::isFalse | b;
        return val;
    }
    static value ofPayload(valueType tp, const payload *p);

    [[nodiscard]] valueType tp() const {
        if (isNumber()) return valueType::typeNumber;
        return static_cast<valueType>(highBits() - valueBits::firstTagHigh);
    }
    [[nodiscard]] double num() const { return isNumber() ? heldNumber() : 0; }
    // The number of a value known to be one.
    [[nodiscard]] double heldNumber() const { return std::bit_cast<double>(bits_); }
    [[nodiscard]] bool b() const { return bits_ == valueBits::isTrue; }
    // Word text of a word, or the text of an unconverted value; empty for every other tag.
    [[nodiscard]] std::string_view word() const;
    // The list payload of a list (or of an unconverted list literal), or null.
    [[nodiscard, gnu::always_inline]] const listPayload *listPart() const {
        return static_cast<const listPayload *>(part(valueType::typeList, payload::kind::list));
    }
    [[nodiscard]] const textPayload *textPart() const {
        return static_cast<const textPayload *>(part(valueType::typeWord, payload::kind::text));
    }
    // Whether both hold the same payload.
    friend bool sharesPayload(const value &a, const value &b) {
        return a.counted() && b.counted() && a.heavy() == b.heavy();
    }

  private:
    // The bits of the tag, read alone: most tests of a value look at nothing else.
    [[nodiscard]] std::uint16_t highBits() const {
        static_assert(std::endian::native == std::endian::little);
        std::uint16_t high;
        std::memcpy(&high, reinterpret_cast<const std::byte *>(&bits_) + 6, sizeof high);
        return high;
    }
    [[nodiscard]] bool isNumber() const { return highBits() < valueBits::firstTagHigh; }
    [[nodiscard]] bool counted() const { return bits_ > valueBits::empty; }
    [[nodiscard]] const payload *heavy() const {
        return reinterpret_cast<const payload *>(
            static_cast<std::uintptr_t>(bits_ & valueBits::addressMask));
    }
    // The payload of the kind: that of the type that always holds one of it, told by the tag
    // alone, or that of an unknown value.
    [[nodiscard, gnu::always_inline]] const payload *part(valueType holder, payload::kind k) const {
        if (highBits() == valueBits::tagHigh(holder) || (counted() && heavy()->is == k))
            return heavy();
        return nullptr;
    }
    [[gnu::always_inline]] void release() {
        if (counted() && --heavy()->refs == 0) dropRef(heavy());
    }

    std::uint64_t bits_ = valueBits::empty;
};
static_assert(sizeof(value) == 8);

// The environment chain: current, captured, global. Entries 1 and 2 may be absent (null).
using envs = std::array<envRef, 3>;

// What one run of the loop yields.
struct runResult {
    value val;
    bool returned = false;
};

class scanProvider;

// A nested run that run or if hands to the loop to start in its place: the tokens of a list
// without its outer brackets, run in the caller's chain, which then takes its return flag.
struct nestedRun {
    const tokenList *tokens = nullptr; // null: the operation has its result already
    value holder;                      // keeps the tokens alive
};

// What the operations share beyond their arguments.
class session {
  public:
    virtual ~session() = default;
    // A run of the loop that nests on the C++ stack, as load's is.
    virtual runResult interpret(scanProvider &source, envs &chain) = 0;
    std::mt19937_64 random;
};

// What every operation handler receives: its converted arguments, the token source of the loop
// that reduced it, that loop's chain and return flag, the session, and where to ask for a
// nested run.
struct opContext {
    std::span<value> arg;
    scanProvider &source;
    envs &chain;
    bool &returned;
    session &state;
    nestedRun &nested;
};

using handler = value (*)(const opContext &);

// Number text.
[[nodiscard]] std::optional<double> parseNumber(std::string_view text);
[[nodiscard]] std::string formatNumber(double num);

// Building values.
[[nodiscard]] inline value numberValue(double num) { return value::ofNumber(num); }
[[nodiscard]] inline value boolValue(bool b) { return value::ofBool(b); }
[[nodiscard]] value wordValue(std::string wordText);
[[nodiscard]] value rawValue(std::string text);
[[nodiscard]] value emptyListValue();

// Word text and list text.
[[nodiscard]] value parseWord(std::string_view token);
[[nodiscard]] std::string escapeWord(std::string_view text);
[[nodiscard]] std::string makeList(std::span<const std::string> elements);
// The list value whose text makeList(elements) would be, built without writing that text out
// when the elements allow it.
[[nodiscard]] value listOfElementTexts(std::span<const std::string> elements);

struct listParts {
    std::vector<std::string> elements;
    std::vector<std::string> tokens;
};
[[nodiscard]] listParts parseList(std::string_view text);

// The ASCII character classes of names and numbers.
[[nodiscard]] constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] constexpr bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// Recognisers of the fixed name languages, on word text (quote included).
[[nodiscard]] bool isNameText(std::string_view wordText);
// A bare name: an ASCII letter followed by ASCII letters, digits and underscores.
[[nodiscard]] bool isBareName(std::string_view text);

// Tests and conversions. A typed value's tag decides isWord and isList; only an unconverted
// text is looked at. The other tests of a text read its payload's traits.
namespace detail {
[[nodiscard]] bool isWordOfText(const value &val);
[[nodiscard]] bool isListOfText(const value &val);
[[nodiscard]] std::uint8_t workOutTraits(const textPayload &text);
[[nodiscard]] double toNumberOfText(const value &val);
} // namespace detail
[[nodiscard]] inline std::uint8_t traitsOf(const textPayload &text) {
    return text.traits ? text.traits : detail::workOutTraits(text);
}
[[nodiscard]] inline bool isWord(const value &val) {
    if (val.tp() != valueType::typeUnknown) return val.tp() == valueType::typeWord;
    return detail::isWordOfText(val);
}
// The characters of a word, or of an unconverted word text: what follows the quote.
[[nodiscard, gnu::always_inline]] inline std::string_view wordChars(const value &word) {
    const textPayload *text = word.textPart();
    if (text && text->run) return {text->run->bytes() + text->from, text->to - text->from};
    if (text && !text->text.empty()) return {text->text.data() + 1, text->text.size() - 1};
    return word.word().substr(1);
}
// The characters of a word without their escapes, as words compare: the characters themselves
// when they hold no backslash, else their copy, made in scratch.
[[nodiscard, gnu::always_inline]] inline std::string_view unescapedChars(const value &word,
                                                                         std::string &scratch) {
    const textPayload *text = word.textPart();
    if (text && !(traitsOf(*text) & textTrait::backslash)) return wordChars(word);
    scratch = escapeWord(wordChars(word));
    return scratch;
}
enum class listEnd : bool { front, back };
// Words of a word's characters: from up to, not including, to; and with more characters added
// at one end. The result is the word, or unconverted where its conversion would change it.
[[nodiscard]] value wordSlice(value word, std::size_t from, std::size_t to);
[[nodiscard]] value grownWord(value word, std::string_view more, listEnd side = listEnd::back);
// The word of both words' characters, front first.
[[nodiscard]] value joinedWords(value front, value back);
[[nodiscard]] inline bool isList(const value &val) {
    if (val.tp() != valueType::typeUnknown) return val.tp() == valueType::typeList;
    return detail::isListOfText(val);
}
[[nodiscard]] bool isName(const value &val);
[[nodiscard]] std::string_view toName(const value &val);
// A number value, or a text that reads as one.
[[nodiscard]] inline bool isNumber(const value &val) {
    if (val.tp() == valueType::typeNumber) return true;
    const textPayload *text = val.textPart();
    return text && (traitsOf(*text) & textTrait::number);
}
[[nodiscard]] inline double toNumber(const value &val) {
    return val.tp() == valueType::typeNumber ? val.num() : detail::toNumberOfText(val);
}
// A boolean, the number 0 or 1, or a text that reads as a boolean.
[[nodiscard]] inline bool isBool(const value &val) {
    if (val.tp() == valueType::typeBool) return true;
    if (val.tp() == valueType::typeNumber) return val.num() == 0 || val.num() == 1;
    const textPayload *text = val.textPart();
    return text && (traitsOf(*text) & (textTrait::isTrue | textTrait::isFalse));
}
[[nodiscard]] bool toBool(const value &val);
namespace detail {
[[noreturn]] void raiseNotEmptiable();
} // namespace detail
// The empty word or the empty list; any other value fails.
[[nodiscard]] inline bool isEmpty(const value &val) {
    if (val.tp() == valueType::typeWord) return wordChars(val).empty();
    if (val.tp() != valueType::typeList) detail::raiseNotEmptiable();
    const listPayload *list = val.listPart();
    return list->from == list->to;
}
// Every call asks these, so they are inlined.
[[nodiscard, gnu::always_inline]] inline bool isFunction(const value &val) {
    const listPayload *list = val.listPart();
    return val.tp() == valueType::typeList && list && list->captures;
}

// The elements of a list value, one slot each.
[[nodiscard, gnu::always_inline]] inline std::span<const value> toElements(const value &list) {
    const listPayload *p = list.listPart();
    if (p->from == p->to) return {};
    return {p->run->slots + p->from, p->to - p->from};
}
// The element text of a slot.
[[nodiscard]] std::string elementText(const value &element);
namespace detail {
[[nodiscard]] value elementValueOfPayload(const value &element);
// The words false and true, their traits worked out, as every list they go into asks whether
// they nest.
[[nodiscard]] std::array<value, 2> boolWords();
// The word of a boolean, as lists hold it; inlined, as a list of flags takes one at every mark.
[[nodiscard, gnu::always_inline]] inline const value &wordOfBool(bool b) {
    static const std::array<value, 2> words = boolWords();
    return words[b];
}
[[nodiscard]] value elementOfPayload(const value &val);
[[nodiscard]] bool payloadNestsAsElement(const value &element);
} // namespace detail
// A slot handed back on its own (first, last, an index path): the value its text converts to,
// or the text itself, unconverted, where the conversion depends on where it happens. A number
// or a word, the commonest slots, is that value already.
[[nodiscard, gnu::always_inline]] inline value elementValue(const value &element) {
    if (element.tp() == valueType::typeNumber || element.tp() == valueType::typeWord)
        return element;
    return detail::elementValueOfPayload(element);
}
// The slot that stands for a typed value as one element of a list: a number is its own slot, a
// boolean is held as its word.
[[nodiscard, gnu::always_inline]] inline value elementOf(const value &val) {
    if (val.tp() == valueType::typeNumber) return val;
    if (val.tp() == valueType::typeBool) return detail::wordOfBool(val.b());
    return detail::elementOfPayload(val);
}
// Whether a slot keeps its place when its list nests in another one; a list built of slots that
// do not nests only through its text. A number always does.
[[nodiscard, gnu::always_inline]] inline bool nestsAsElement(const value &element) {
    return element.tp() == valueType::typeNumber || detail::payloadNestsAsElement(element);
}
// Lists built of slots: a list value, or unconverted when it has function shape, so that it
// captures the environment it is converted in.
[[nodiscard]] value listOfElements(std::vector<value> elements);
// Elements from up to, not including, to.
[[nodiscard]] value sliceOf(value list, std::size_t from, std::size_t to);
// The list with elements added at one end, elementsNest telling whether each of them nests
// (nestsAsElement), as the caller knows. The slots beyond that end of its run are used when no
// other list has claimed them, so building a list one element at a time copies nothing.
[[nodiscard]] value extended(value list, std::span<const value> elements, bool elementsNest,
                             listEnd side);
// The elements of both lists, front first.
[[nodiscard]] value concatenated(value front, value back);
// The list with element k replaced, changed in place when nothing else holds the list or its run.
[[nodiscard]] value withElement(value list, std::size_t k, value element);
// The tokens of a list value's text, outer brackets included.
[[nodiscard]] const tokensRef &toTokens(const value &list);
// The parameter names and body tokens of a function value.
[[nodiscard, gnu::always_inline]] inline std::span<const std::string> toParams(const value &func) {
    return func.listPart()->extras->func->param;
}
// How many arguments a call of a function value takes: one per parameter.
[[nodiscard, gnu::always_inline]] inline std::size_t arityOf(const value &func) {
    return toParams(func).size();
}
[[nodiscard]] inline std::span<const nameEntry *const> toParamNames(const value &func) {
    return func.listPart()->extras->func->paramNames;
}
// The slots of a call's environment of a function value.
[[nodiscard]] inline std::size_t toCallSlots(const value &func) {
    return func.listPart()->extras->func->callSlots;
}
// Whether no parameter name of a function value comes twice.
[[nodiscard]] inline bool hasDistinctParams(const value &func) {
    return func.listPart()->extras->func->distinctParams;
}
[[nodiscard]] inline const tokensRef &toBody(const value &func) {
    return func.listPart()->extras->func->body;
}
// The environment a function value captured.
[[nodiscard]] inline const envRef &toCaptured(const value &func) {
    return func.listPart()->extras->env;
}

// The value of an assembled list literal before conversion: a plain list is final already, a
// list of function shape waits to capture the environment it is converted in. The offsets, one
// per token of the text, say where its tokens were read.
[[nodiscard]] value listLiteral(std::string_view text, std::vector<textOffset> offsets = {},
                                sourceRef source = {});
namespace detail {
[[nodiscard]] value convertedValue(value val, const envRef &env);
} // namespace detail
// Gives an unconverted value its type; a list of function shape captures a copy of env. Inlined
// for a value that has its type already, as most have.
[[nodiscard]] inline value toValue(value val, const envRef &env) {
    if (val.tp() != valueType::typeUnknown) return val;
    return detail::convertedValue(std::move(val), env);
}
// The element text of a value.
[[nodiscard]] std::string toString(const value &val);
// A list text as a list value, or as a function value capturing a copy of env.
[[nodiscard]] value parseFunc(std::string_view text, const envRef &env);

// The type-test operations.
value opIsName(const opContext &ctx);
value opIsNumber(const opContext &ctx);
value opIsWord(const opContext &ctx);
value opIsList(const opContext &ctx);
value opIsBool(const opContext &ctx);
value opIsEmpty(const opContext &ctx);

} // namespace quill

// The value record, the text forms of numbers, words and lists, and the conversions between them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "counted.h"
#include "location.h"
#include "persistentMap.h"

namespace quill {

enum class valueType : std::uint8_t { typeUnknown, typeNumber, typeWord, typeList, typeBool };

// Texts shared between copies of a value; never changed once built.
using texts = std::shared_ptr<const std::vector<std::string>>;

struct decodedTokens;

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

// A name as a unique entry: names compare by address once interned.
struct nameEntry {
    std::string text;
    std::uint32_t id = 0;             // names are numbered from 0 in the order they are interned
    mutable std::size_t setAside = 0; // stack items of this name that the loop has set aside
};
[[nodiscard]] const nameEntry *intern(std::string_view name);
// The interned name numbered id.
[[nodiscard]] const nameEntry *internedName(std::uint32_t id);

// The loop sets aside a plain name on its stack that names no function, and looks at it again
// only once the epoch has moved on: a binding or removal that may have made a set-aside name
// callable moves it on.
void noteSetAside(const nameEntry *name, bool aside);
namespace detail {
inline std::uint64_t wakeEpoch = 0;
} // namespace detail
[[nodiscard]] inline std::uint64_t wakeEpoch() { return detail::wakeEpoch; }

struct environ;
using envRef = ref<environ>;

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

// Characters shared by the words that are slices of them; as with list elements, the free bytes
// beyond the claimed ones let one word grow at either end without a copy.
struct byteRun : counted {
    explicit byteRun(std::size_t size) : bytes(new char[size]), capacity(size) {}
    std::unique_ptr<char[]> bytes;
    std::size_t capacity;
    std::size_t lo = 0, hi = 0; // the bytes claimed so far
};
inline void dropRef(byteRun *run) { delete run; }

// A name with index path as lookup and assignment decode it; freed where it is defined.
struct namePath;
struct namePathDeleter {
    void operator()(const namePath *path) const;
};

// What the text of a text payload reads as: a word's characters, or the whole of another text.
// The bits are worked out together the first time one is asked for, as words are tested and
// compared again and again; no bit set means not yet.
namespace textTrait {
inline constexpr std::uint8_t known = 1, number = 2, isTrue = 4, isFalse = 8, backslash = 16;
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
    // the text decoded as a name with index path, kept once a lookup or assignment has read it
    mutable std::unique_ptr<const namePath, namePathDeleter> path;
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
};

// What a list is given or works out beyond its elements, which a slice almost never needs.
struct listExtras {
    tokensRef split; // every token of the list's text, outer brackets included
    // the function parts when it has function shape, worked out when first asked for
    std::shared_ptr<const functionParts> func;
    envRef env;                              // the environment a function value captured
    std::unique_ptr<const std::string> text; // the list text, built when first asked for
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

// One datum of the language: a tag and a number, a boolean or a counted payload, so copies are
// cheap and share their heavy parts. Values are never changed after they are built.
class value {
  public:
    value() : num_(0) {}
    [[gnu::always_inline]] value(const value &other)
        : tp_(other.tp_), counted_(other.counted_), bits_(other.bits_) {
        if (counted_) ++heavy_->refs;
    }
    [[gnu::always_inline]] value(value &&other) noexcept
        : tp_(other.tp_), counted_(other.counted_), bits_(other.bits_) {
        other.forget();
    }
    [[gnu::always_inline]] value &operator=(const value &other) {
        if (other.counted_) ++other.heavy_->refs;
        release();
        tp_ = other.tp_;
        counted_ = other.counted_;
        bits_ = other.bits_;
        return *this;
    }
    [[gnu::always_inline]] value &operator=(value &&other) noexcept {
        if (this != &other) {
            release();
            tp_ = other.tp_;
            counted_ = other.counted_;
            bits_ = other.bits_;
            other.forget();
        }
        return *this;
    }
    [[gnu::always_inline]] ~value() { release(); }

    static value ofNumber(double num) {
        value val;
        val.tp_ = valueType::typeNumber;
        val.num_ = num;
        return val;
    }
    static value ofBool(bool b) {
        value val;
        val.tp_ = valueType::typeBool;
        val.bits_ = 0;
        val.b_ = b;
        return val;
    }
    static value ofPayload(valueType tp, const payload *p);

    [[nodiscard]] valueType tp() const { return tp_; }
    [[nodiscard]] double num() const { return tp_ == valueType::typeNumber ? num_ : 0; }
    [[nodiscard]] bool b() const { return tp_ == valueType::typeBool && b_; }
    // Word text of a word, or the text of an unconverted value; empty for every other tag.
    [[nodiscard]] std::string_view word() const;
    // The list payload of a list (or of an unconverted list literal), or null.
    [[nodiscard]] const listPayload *listPart() const {
        if (!heavy() || heavy_->is != payload::kind::list) return nullptr;
        return static_cast<const listPayload *>(heavy_);
    }
    [[nodiscard]] const textPayload *textPart() const {
        if (!heavy() || heavy_->is != payload::kind::text) return nullptr;
        return static_cast<const textPayload *>(heavy_);
    }
    // Whether both hold the same payload.
    friend bool sharesPayload(const value &a, const value &b) {
        return a.counted_ && b.counted_ && a.heavy_ == b.heavy_;
    }

  private:
    bool heavy() const { return counted_; }
    [[gnu::always_inline]] void release() {
        if (counted_ && --heavy_->refs == 0) dropRef(heavy_);
    }
    void forget() {
        tp_ = valueType::typeUnknown;
        counted_ = false;
        heavy_ = nullptr;
    }

    valueType tp_ = valueType::typeUnknown;
    bool counted_ = false; // heavy_ holds a payload, counted by this value
    union {
        double num_;
        bool b_;
        const payload *heavy_;
        std::uint64_t bits_;
    };
};

// One binding of an environment.
struct binding {
    const nameEntry *name = nullptr;
    value val;
};

// Spreads a name's address over 64 bits. Each step of the mix can be undone, so distinct names
// never share a hash, as the persistent map requires.
struct nameHash {
    std::uint64_t operator()(const nameEntry *name) const {
        auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name));
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9U;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebU;
        return x ^ (x >> 31);
    }
};

// A value bound in a long environment, with its place in the order the bindings were made.
struct placedValue {
    value val;
    std::uint64_t place = 0;
};

// The bindings of an environment that do not fit inside it: while it is short, those past its
// inline ones, in the order they were made; once it is long, all of them, in a persistent map.
struct spilledBindings {
    std::vector<binding> rest;
    persistentMap<const nameEntry *, placedValue, nameHash> map;
    std::uint64_t nextPlace = 0; // the place of the next new binding in map
    bool isLong = false;
};
// Lets go of spilled bindings: they are emptied and kept for the next environment that spills,
// so a call that binds more names than it has room for inside allocates nothing of its own.
struct keepSpilled {
    void operator()(spilledBindings *spill) const;
};
using spillRef = std::unique_ptr<spilledBindings, keepSpilled>;

// Bindings of interned names to typed values, in the order they were made. The first ones live
// inside the environment, their names kept by number apart from their values, in as many slots
// as it was made with: a call's environment is made with room for the names it binds, as a deep
// recursion holds one on every level. Past its slots the bindings spill to a list, and past
// listedSize all of them move to a persistent map, so that a function value captures a long
// environment by sharing it.
struct environ : counted {
    explicit environ(std::size_t slots);
    environ(const environ &) = delete;
    environ &operator=(const environ &) = delete;
    ~environ();

    // The most slots an environment is made with, and the slots of one made for no call.
    static constexpr std::size_t mostSlots = 8, defaultSlots = 4;
    // The bytes of an environment with the slots.
    [[nodiscard]] static constexpr std::size_t bytesFor(std::size_t slots) {
        return valuesOffset(slots) + slots * sizeof(value);
    }
    [[nodiscard]] std::size_t slots() const { return slots_; }

    [[nodiscard, gnu::always_inline]] const value *find(const nameEntry *name) const {
        // a call's environment holds a few names: a scan beats hashing
        const std::uint32_t *ids = slotIds();
        if (ids[0] == name->id) return slotValues();
        if (ids[1] == name->id) return slotValues() + 1;
        for (std::size_t k = scannedIds; k < used_; ++k)
            if (ids[k] == name->id) return slotValues() + k;
        return spill_ ? findSpilled(name) : nullptr;
    }
    // The same, looking first at the slot where hint says it was found before, and noting its
    // slot there when it is found in another: a token that reads a name in a deep slot again
    // and again finds it at once.
    [[nodiscard, gnu::always_inline]] const value *find(const nameEntry *name,
                                                        std::uint8_t &hint) const {
        const std::uint32_t *ids = slotIds();
        if (hint < used_ && ids[hint] == name->id) return slotValues() + hint;
        for (std::size_t k = 0; k < used_; ++k)
            if (ids[k] == name->id) {
                hint = static_cast<std::uint8_t>(k);
                return slotValues() + k;
            }
        return spill_ ? findSpilled(name) : nullptr;
    }
    [[nodiscard]] const value *find(std::string_view name) const;
    void set(const nameEntry *name, value val) {
        // the common case inline: no spilled bindings and a name no stack item waits on
        if (!spill_ && !name->setAside && setInSlots(name, val)) return;
        setAnyway(name, std::move(val));
    }
    void set(std::string_view name, value val) { set(intern(name), std::move(val)); }
    // The same as set for the first binding of an environment that holds none.
    void setFirst(const nameEntry *name, value val) {
        if (name->setAside) return set(name, std::move(val));
        pushAt(0, name, std::move(val));
    }
    // The same as setFirst of name, then set of each parameter to its argument, when the
    // parameters are distinct and none is name, as a call binds them: no binding needs a search.
    void setCall(const nameEntry *name, value func, std::span<const nameEntry *const> params,
                 std::span<value> args);
    // Binds a call to name again, with params distinct and none of them name, in an environment
    // that holds name in a slot: the function's value stays, every other binding goes, and the
    // parameters take the arguments, as emptying it and binding the call would leave it. False,
    // with nothing changed, when that takes more than the slots.
    bool rebindCall(const nameEntry *name, std::span<const nameEntry *const> params,
                    std::span<value> args);
    // Removes the binding of name and gives its value, or nothing when there is none.
    std::optional<value> take(const nameEntry *name);
    // Makes the binding of name the last one made, as taking it and binding it again would, and
    // gives its value to change in place; null when there is none, or when the environment is
    // long, where take and set serve.
    value *moveToEnd(const nameEntry *name);
    // The same, given the value of name that find gave.
    value *moveToEnd(const nameEntry *name, const value *bound) {
        if (spill_) return moveToEnd(name);
        auto k = static_cast<std::size_t>(bound - slotValues());
        if (k + 1 == used_ && !name->setAside) return slotValues() + k;
        return moveBindingToEnd(name, k);
    }
    // Removes every binding (erall).
    void clear();
    // The same for an environment that no chain holds, which no pass can be waiting on.
    void empty();
    [[nodiscard]] std::size_t size() const {
        if (!spill_) return used_;
        return spill_->isLong ? spill_->map.size() : used_ + spill_->rest.size();
    }
    // Calls visit with each binding, in the order they were made.
    template <typename visitor> void forEach(visitor visit) const {
        if (!isLong()) {
            for (std::size_t k = 0, n = size(); k < n; ++k)
                visit(binding{nameAt(k), valueAt(k)});
            return;
        }
        for (const binding &b : mapInOrder())
            visit(b);
    }
    // A copy of every binding, as a function value captures it, with room for them inside it.
    // A long environment's copy shares its map, so this costs the same at any size.
    [[nodiscard]] envRef copy() const;

  private:
    // Past this many bindings an environment moves them from its list to its map.
    static constexpr std::size_t listedSize = 16;
    // The ids a lookup looks at first, without a loop; there is room for them in every
    // environment, as the bytes of one slot's id hold two. Those of no slot in use hold noName
    // (the others past the slots in use need not).
    static constexpr std::size_t scannedIds = 2;
    static constexpr std::uint32_t noName = UINT32_MAX;
    static_assert(mostSlots < listedSize);

    // The slots follow the environment's own bytes: first the numbers of their names, where a
    // lookup finds them without reading how many there are, then their values. The slots in
    // use come first, and only they hold a value; the list spills only once all are in use.
    [[nodiscard]] static constexpr std::size_t valuesOffset(std::size_t slots) {
        std::size_t ids = (slots > scannedIds ? slots : scannedIds) * sizeof(std::uint32_t);
        return sizeof(environ) + (ids + alignof(value) - 1) / alignof(value) * alignof(value);
    }
    [[nodiscard]] const std::uint32_t *slotIds() const {
        return reinterpret_cast<const std::uint32_t *>(reinterpret_cast<const std::byte *>(this) +
                                                       sizeof(environ));
    }
    [[nodiscard]] const value *slotValues() const {
        return reinterpret_cast<const value *>(reinterpret_cast<const std::byte *>(this) +
                                               valuesAt_);
    }
    [[nodiscard]] value *slotValues() {
        return const_cast<value *>(std::as_const(*this).slotValues());
    }
    [[nodiscard]] std::uint32_t *slotIds() {
        return const_cast<std::uint32_t *>(std::as_const(*this).slotIds());
    }
    [[nodiscard]] bool isLong() const { return spill_ && spill_->isLong; }

    // The list of a short environment: binding k, its name and value, and where name is
    // (size() when it is not there).
    [[nodiscard]] const nameEntry *nameAt(std::size_t k) const {
        return k < slots_ ? internedName(slotIds()[k]) : spill_->rest[k - slots_].name;
    }
    [[nodiscard]] const value &valueAt(std::size_t k) const {
        return k < slots_ ? slotValues()[k] : spill_->rest[k - slots_].val;
    }
    [[nodiscard]] value &valueAt(std::size_t k) {
        return const_cast<value &>(std::as_const(*this).valueAt(k));
    }
    void setNameAt(std::size_t k, const nameEntry *name) {
        if (k < slots_)
            slotIds()[k] = name->id;
        else
            spill_->rest[k - slots_].name = name;
    }
    [[nodiscard]] std::size_t indexOf(const nameEntry *name) const;
    // Binds name in its slot when it has one or a slot is free; false, with val left as it was,
    // when every slot holds another name.
    bool setInSlots(const nameEntry *name, value &val) {
        std::uint32_t *ids = slotIds();
        for (std::size_t k = 0; k < used_; ++k)
            if (ids[k] == name->id) {
                slotValues()[k] = std::move(val);
                return true;
            }
        if (used_ == slots_) return false;
        pushAt(used_, name, std::move(val));
        return true;
    }
    // Binds name in the list when it is there already or the list has room; false, with val
    // left as it was, when the list is full.
    bool setInList(const nameEntry *name, value &val);
    // Adds binding k to a short list that holds k bindings.
    void pushAt(std::size_t k, const nameEntry *name, value &&val) {
        if (k >= slots_) return spillAt(name, std::move(val));
        slotIds()[k] = name->id;
        new (slotValues() + k) value(std::move(val));
        ++used_;
    }
    void spillAt(const nameEntry *name, value &&val);
    // Removes binding k of the list, or makes it the last one; those after it move up one place.
    void eraseAt(std::size_t k);
    void moveToEndAt(std::size_t k);
    // moveToEnd of name, which is binding k.
    value *moveBindingToEnd(const nameEntry *name, std::size_t k);
    [[nodiscard]] spilledBindings &spill();
    // never inlined, so the scan of the slots stays as small as it is
    [[nodiscard, gnu::noinline]] const value *findSpilled(const nameEntry *name) const;
    void setAnyway(const nameEntry *name, value val);
    void moveListToMap();
    // The map's bindings sorted by place: only save and poall walk an environment, so they pay
    // for the order rather than every binding made.
    [[nodiscard]] std::vector<binding> mapInOrder() const;

    std::uint8_t slots_;
    std::uint8_t used_ = 0; // the slots in use
    std::uint8_t valuesAt_; // valuesOffset(slots_), kept for the lookups
    spillRef spill_;        // null while every binding fits in the slots, as in most environments
};
static_assert(sizeof(environ) % alignof(value) == 0 && alignof(environ) >= alignof(value));
// a deep recursion of one parameter holds one per level
static_assert(environ::bytesFor(2) <= 56);
[[gnu::noinline]] void dropRef(environ *env);
// A new empty environment with the slots (at most mostSlots).
[[nodiscard]] envRef newEnvironment(std::size_t slots = environ::defaultSlots);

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
    if (text && text->run) return {text->run->bytes.get() + text->from, text->to - text->from};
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
[[nodiscard]] inline bool isFunction(const value &val) {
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
// A slot handed back on its own (first, last, an index path): the value its text converts to,
// or the text itself, unconverted, where the conversion depends on where it happens.
[[nodiscard]] value elementValue(const value &element);
// The slot that stands for a typed value as one element of a list.
[[nodiscard]] value elementOf(const value &val);
// Whether a slot keeps its place when its list nests in another one; a list built of slots that
// do not nests only through its text.
[[nodiscard]] bool nestsAsElement(const value &element);
// Lists built of slots: a list value, or unconverted when it has function shape, so that it
// captures the environment it is converted in.
[[nodiscard]] value listOfElements(std::vector<value> elements);
// Elements from up to, not including, to.
[[nodiscard]] value sliceOf(value list, std::size_t from, std::size_t to);
// The list with elements added at one end. The slots beyond that end of its run are used when
// no other list has claimed them, so building a list one element at a time copies nothing.
[[nodiscard]] value extended(value list, std::span<const value> elements, listEnd side);
// The elements of both lists, front first.
[[nodiscard]] value concatenated(value front, value back);
// The list with element k replaced, changed in place when nothing else holds the list or its run.
[[nodiscard]] value withElement(value list, std::size_t k, value element);
// The tokens of a list value's text, outer brackets included.
[[nodiscard]] const tokensRef &toTokens(const value &list);
// The parameter names and body tokens of a function value.
[[nodiscard]] inline std::span<const std::string> toParams(const value &func) {
    return func.listPart()->extras->func->param;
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

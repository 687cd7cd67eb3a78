// List values: runs of element slots, list text, function shape, slices and growth.
#include "type.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "names.h"
#include "valueParts.h"

namespace quill {

namespace {

// The bytes of a run of size slots; a list's range is held in 32 bits.
std::size_t runBytes(std::size_t size) {
    if (size > UINT32_MAX || size > PTRDIFF_MAX / sizeof(value)) throw std::bad_alloc();
    checkRunSize(size * sizeof(value));
    return size * sizeof(value);
}

} // namespace

elementRun::elementRun(std::size_t size, std::size_t start)
    : slots(nullptr), capacity(size), lo(start), hi(start) {
    // only the claimed slots hold values
    slots = static_cast<value *>(std::malloc(runBytes(size)));
    if (!slots) throw std::bad_alloc();
}

elementRun::~elementRun() {
    std::destroy(slots + lo, slots + hi);
    std::free(slots);
}

void elementRun::growTo(std::size_t size) {
    void *grown = std::realloc(static_cast<void *>(slots), runBytes(size));
    if (!grown) throw std::bad_alloc();
    slots = static_cast<value *>(grown);
    capacity = size;
}

void dropRef(elementRun *run) { delete run; }

listPayload::~listPayload() = default;

namespace {

const listPayload *nestedList(const value &slot) {
    return slot.tp() == valueType::typeList ? slot.listPart() : nullptr;
}

// The least depth of a run that holds the slot: one more than that of the run a list in it is
// over, or 0.
std::size_t depthToHold(const value &slot) {
    const listPayload *nested = slot.listPart();
    return nested && nested->run ? nested->run->depth + 1 : 0;
}

std::size_t depthToHold(std::span<const value> slots) {
    std::size_t depth = 0;
    for (const value &slot : slots)
        depth = std::max(depth, depthToHold(slot));
    return depth;
}

// The element text of a slot that holds no list.
void appendElementText(std::string &out, const value &slot) {
    switch (slot.tp()) {
    case valueType::typeNumber:
        out += formatNumber(slot.num());
        return;
    case valueType::typeWord:
        out += wordChars(slot);
        return;
    default:
        out += slot.word(); // the element text itself
        return;
    }
}

// The list text of a list; nested lists are written from a stack of their own rather than by
// recursion, as lists may nest a million deep.
void appendListText(std::string &out, const listPayload &list) {
    struct level {
        const listPayload *list;
        std::size_t next;
    };
    std::vector<level> open{{&list, list.from}};
    out += '[';
    while (!open.empty()) {
        level &top = open.back();
        if (top.next == top.list->to) {
            out += " ]";
            open.pop_back();
            continue;
        }
        const value &slot = top.list->run->slots[top.next++];
        out += ' ';
        const listPayload *nested = nestedList(slot);
        if (!nested) {
            appendElementText(out, slot);
        } else if (nested->extras && nested->extras->text) {
            out += *nested->extras->text;
        } else {
            out += '[';
            open.push_back({nested, nested->from});
        }
    }
}

} // namespace

const std::string &listText(const listPayload &list) {
    listExtras &more = list.extra();
    if (!more.text) {
        std::string out;
        appendListText(out, list);
        more.text = std::make_unique<const std::string>(std::move(out));
    }
    return *more.text;
}

bool keepsEscapes(std::string_view wordText) { return charsKeepEscapes(wordText.substr(1)); }

namespace {

value textSlot(std::string_view element) { return rawValue(std::string(element)); }

// The slot of an element that is one token: a number whose number text it is, a word that
// converts to itself, or else the text.
// An integer of at most six digits, without leading zeros, is the text it formats to: the
// common element is then read without formatting it back.
std::optional<double> shortIntegerOf(std::string_view text) {
    std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 6 || digits[0] == '0') return std::nullopt;
    double num = 0;
    for (char c : digits) {
        if (!isDigit(c)) return std::nullopt;
        num = num * 10 + (c - '0');
    }
    return text.size() == digits.size() ? num : -num;
}

} // namespace

value tokenSlot(std::string_view element) {
    if (auto num = shortIntegerOf(element)) return numberValue(*num);
    if (auto num = parseNumber(element)) {
        if (formatNumber(*num) == element) return numberValue(*num);
        return textSlot(element);
    }
    std::string wordText = "\"";
    wordText += element;
    if (element.starts_with('[') || !keepsEscapes(wordText)) return textSlot(element);
    return wordValue(std::move(wordText));
}

namespace {

// The body tokens of a function list, with the offsets of the same tokens at the end of the
// list's own split when it kept them.
tokensRef bodyTokens(const listPayload &list, std::vector<std::string> tokens) {
    const tokenList *split = list.extras ? list.extras->split.get() : nullptr;
    if (!split || split->offsets.size() != split->tokens.size() ||
        split->tokens.size() < tokens.size() + 1)
        return shareTokens(std::move(tokens));
    // the split ends with the body's tokens and the list's closing bracket
    std::size_t from = split->tokens.size() - 1 - tokens.size();
    if (!std::equal(tokens.begin(), tokens.end(), split->tokens.begin() + from))
        return shareTokens(std::move(tokens));
    std::vector<textOffset> offsets(split->offsets.begin() + from, split->offsets.end() - 1);
    return std::make_shared<const tokenList>(
        tokenList{std::move(tokens), nullptr, std::move(offsets), split->source});
}

// The bindings a call makes: the function's own name, the parameters (sorted), each other name
// that a make in the body binds as a quoted name, and one name made through a make whose name is
// computed (make word "n :k ...), as a body that makes one often makes one per call. A name made
// any other way spills past the slots, which costs only time.
std::size_t callSlotsOf(std::span<const nameEntry *const> sortedParams, const tokenList &body) {
    std::size_t slots = 1;
    for (std::size_t k = 0; k < sortedParams.size(); ++k)
        if (k == 0 || sortedParams[k] != sortedParams[k - 1]) ++slots;
    std::vector<const nameEntry *> made; // allocated only when the body makes a name
    bool makesComputed = false;
    const std::vector<std::string> &tokens = body.tokens;
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (std::string_view(tokens[k]) != "make") continue;
        std::string_view target = tokens[k + 1];
        if (!target.starts_with('"')) {
            makesComputed = true;
            continue;
        }
        if (!isBareName(target.substr(1))) continue;
        const nameEntry *name = intern(target.substr(1));
        if (!std::binary_search(sortedParams.begin(), sortedParams.end(), name) &&
            std::find(made.begin(), made.end(), name) == made.end())
            made.push_back(name);
    }
    return slots + made.size() + (makesComputed ? 1 : 0);
}

// The names of a parameter list: its elements, when each is a bare name. A list of slots is read
// element by element, so that a long list of numbers is ruled out at its first, without its text.
std::optional<std::vector<std::string>> parameterNames(const value &slot) {
    std::vector<std::string> names;
    if (slot.tp() != valueType::typeList) {
        names = parseList(elementText(slot)).elements;
        if (!std::all_of(names.begin(), names.end(), isBareName)) return std::nullopt;
        return names;
    }
    for (const value &e : toElements(slot)) {
        if (e.tp() == valueType::typeList) return std::nullopt;
        names.push_back(elementText(e));
        if (!isBareName(names.back())) return std::nullopt;
    }
    return names;
}

// The parameters and body of a list of function shape: two elements that are lists, the first
// of bare names. Only nested lists and element texts can begin with a bracket.
std::shared_ptr<const functionParts> functionShape(const listPayload &list) {
    if (list.to - list.from != 2) return nullptr;
    const value *slots = list.run->slots + list.from;
    for (std::size_t k = 0; k < 2; ++k) {
        bool bracket =
            slots[k].tp() == valueType::typeList ||
            (slots[k].tp() == valueType::typeUnknown && slots[k].word().starts_with('['));
        if (!bracket) return nullptr;
    }
    std::optional<std::vector<std::string>> names = parameterNames(slots[0]);
    if (!names) return nullptr;
    std::vector<std::string> params = std::move(*names);
    auto parts = std::make_shared<functionParts>();
    for (const auto &p : params)
        parts->paramNames.push_back(intern(p));
    std::vector<const nameEntry *> sorted = parts->paramNames;
    std::sort(sorted.begin(), sorted.end());
    parts->distinctParams = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    parts->param = std::move(params);
    parts->body = bodyTokens(list, parseList(elementText(slots[1])).tokens);
    parts->callSlots = callSlotsOf(sorted, *parts->body);
    return parts;
}

} // namespace

const functionParts *shapeOf(const listPayload &list) {
    // told at once for most lists, and for one whose elements changed in place
    if (list.to - list.from != 2) return nullptr;
    if (!list.shapeKnown) {
        // a list of another shape needs no extras for it
        if (auto parts = functionShape(list)) list.extra().func = std::move(parts);
        list.shapeKnown = true;
    }
    return list.func();
}

// A list of slots, in a run of their own.
value buildList(std::vector<value> elements) {
    auto *list = new listPayload;
    value val = value::ofPayload(valueType::typeList, list);
    if (!elements.empty()) {
        auto *run = new elementRun(elements.size(), 0);
        list->run = ref<elementRun>(run);
        for (value &e : elements) {
            list->textual = list->textual || !nestsAsElement(e);
            new (run->slots + run->hi++) value(std::move(e));
        }
        list->to = run->hi;
        run->depth = depthToHold({run->slots, run->hi});
    }
    return val;
}

namespace {

// Takes over a list payload that only val holds, so it can be changed and handed on; null when
// something else holds it. Inlined, as every growth and slice in place asks it.
[[gnu::always_inline]] inline listPayload *owned(const value &val) {
    const listPayload *list = val.listPart();
    if (!list || list->refs != 1) return nullptr;
    auto *mine = const_cast<listPayload *>(list);
    // what was worked out from the old elements goes
    mine->extras.reset();
    mine->shapeKnown = false;
    mine->captures = false;
    return mine;
}

// A list for the slots [from, to) of run: val's own payload when nothing else holds it, which
// keeps its hold on the run when it is the same. The caller holds run; a payload of val that
// something else holds stays, and with it its run.
value listOver(value val, elementRun *run, std::size_t from, std::size_t to, bool textual) {
    listPayload *list = owned(val);
    if (!list) {
        list = new listPayload;
        val = value::ofPayload(valueType::typeList, list);
    }
    if (list->run.get() != run) list->run = ref<elementRun>(run);
    list->from = from;
    list->to = to;
    list->textual = textual;
    return listResult(value::ofPayload(valueType::typeList, list));
}

// The list of a text cut from list text at a bracket of its own and closed by its match: its
// brackets nest properly, so a stack of open lists builds it without recursion.
value nestedOfText(std::string_view text) {
    std::vector<std::vector<value>> open;
    for (std::size_t start = 0;;) {
        std::size_t space = text.find(' ', start);
        std::string_view token = text.substr(start, space - start);
        if (token == "[") {
            open.emplace_back();
        } else if (token == "]") {
            value slot = buildList(std::move(open.back()));
            open.pop_back();
            if (open.empty()) return slot;
            open.back().push_back(std::move(slot));
        } else {
            open.back().push_back(tokenSlot(token));
        }
        start = space + 1;
    }
}

} // namespace

// The slot of one element as parseList cut it from list text.
value slotOfText(std::string_view element) {
    if (element.find(' ') == std::string_view::npos) return tokenSlot(element);
    if (element.starts_with("[ ")) return nestedOfText(element);
    return textSlot(element);
}

std::string elementText(const value &element) {
    std::string out;
    if (const listPayload *nested = nestedList(element))
        out = listText(*nested);
    else
        appendElementText(out, element);
    return out;
}

value detail::elementValueOfPayload(const value &element) {
    switch (element.tp()) {
    case valueType::typeList: {
        const listPayload *nested = element.listPart();
        if (shapeOf(*nested)) return value::ofPayload(valueType::typeUnknown, nested);
        return element;
    }
    case valueType::typeUnknown: {
        // an element text: list text as it stands, anything else read back as a word
        std::string_view text = element.word();
        if (text.starts_with('[')) return element;
        std::string quoted = "\"";
        quoted += text;
        return rawValue(std::move(quoted));
    }
    default:
        return element;
    }
}

std::array<value, 2> detail::boolWords() {
    std::array<value, 2> words{wordValue("\"false"), wordValue("\"true")};
    for (const value &word : words)
        (void)traitsOf(*word.textPart());
    return words;
}

value detail::elementOfPayload(const value &val) {
    if (val.tp() == valueType::typeWord) {
        std::string_view chars = wordChars(val);
        if (convertsToItsWord(chars)) return val;
        return tokenSlot(chars);
    }
    const listPayload *list = val.listPart();
    // an element is only its text: a function's captured environment stays out of it
    if (list->captures) {
        auto *plain = new listPayload;
        value slot = value::ofPayload(valueType::typeList, plain);
        plain->run = list->run;
        plain->from = list->from;
        plain->to = list->to;
        plain->textual = list->textual;
        return slot;
    }
    return value::ofPayload(valueType::typeList, list);
}

bool detail::payloadNestsAsElement(const value &element) {
    switch (element.tp()) {
    case valueType::typeList:
        return !element.listPart()->textual;
    case valueType::typeWord: {
        // a word put into many lists has its traits worked out once
        const textPayload *text = element.textPart();
        if (text->traits) return !(text->traits & textTrait::space);
        return wordChars(element).find(' ') == std::string_view::npos;
    }
    case valueType::typeUnknown: {
        std::string_view text = element.word();
        return text.find(' ') == std::string_view::npos && text != "[" && text != "]";
    }
    default:
        return true;
    }
}

value listOfElements(std::vector<value> elements) {
    return listResult(buildList(std::move(elements)));
}

value sliceOf(value list, std::size_t from, std::size_t to) {
    if (from == to) return emptyListValue();
    // a list that nothing else holds becomes the slice, as in a first/butfirst recursion; its run
    // stays as it is, whoever else holds it
    listPayload *mine = list.tp() == valueType::typeList ? owned(list) : nullptr;
    if (mine) {
        mine->to = mine->from + static_cast<std::uint32_t>(to);
        mine->from += static_cast<std::uint32_t>(from);
        return listResult(std::move(list));
    }
    const listPayload *p = list.listPart();
    elementRun *run = p->run.get();
    std::size_t start = p->from;
    bool textual = p->textual;
    return listOver(std::move(list), run, start + from, start + to, textual);
}

namespace {

// Whether the elements can be written into the free slots of the list's run: written there, an
// element that reaches the run would have the run hold itself, and neither would ever be freed.
// Every run is deeper than each run it holds lists over, so lists lead only to shallower runs,
// and no list over a shallower run reaches this one. A run grows deeper only while nothing but
// its one list holds it, when no run holds it to be left as shallow as it.
bool mayHold(const listPayload &list, std::size_t depthNeeded) {
    const elementRun &run = *list.run;
    // held by nothing but the list's own value, the run is reached by nothing
    if (list.refs == 1 && run.refs == 1) return true;
    return depthNeeded <= run.depth;
}

} // namespace

namespace {

// The payload of a list value that nothing else holds, over a run that nothing else holds,
// with n free slots beyond its end on that side, taken over as owned does; else null. The
// commonest growth, a list built one element at a time, writes there without a new payload.
listPayload *ownedWithRoom(const value &list, std::size_t n, listEnd side) {
    const listPayload *p = list.listPart();
    if (list.tp() != valueType::typeList || p->refs != 1 || !p->run || p->run->refs != 1)
        return nullptr;
    const elementRun &run = *p->run;
    bool room = side == listEnd::back ? p->to == run.hi && run.capacity - run.hi >= n
                                      : p->from == run.lo && run.lo >= n;
    return room ? owned(list) : nullptr;
}

// extended where ownedWithRoom refuses: in the free slots of a run that others hold, or in a
// run of its own. Out of line, so that the commonest growth stays small.
[[gnu::noinline]] value extendedElsewhere(value list, std::span<const value> elements,
                                          bool elementsNest, listEnd side) {
    const listPayload *p = list.listPart();
    std::size_t n = elements.size(), length = p->to - p->from;
    bool textual = p->textual || !elementsNest;
    std::size_t depth = depthToHold(elements);
    elementRun *run = p->run && mayHold(*p, depth) ? p->run.get() : nullptr;
    if (side == listEnd::back && run && p->to == run->hi && run->capacity - run->hi >= n) {
        std::uninitialized_copy(elements.begin(), elements.end(), run->slots + run->hi);
        run->hi += n;
        run->depth = std::max(run->depth, depth);
        std::size_t from = p->from, to = p->to + n;
        return listOver(std::move(list), run, from, to, textual);
    }
    if (side == listEnd::front && run && p->from == run->lo && run->lo >= n) {
        std::uninitialized_copy(elements.begin(), elements.end(), run->slots + run->lo - n);
        run->lo -= n;
        run->depth = std::max(run->depth, depth);
        std::size_t from = p->from - n, to = p->to;
        return listOver(std::move(list), run, from, to, textual);
    }
    std::size_t total = length + n;
    // a run that nothing but this list sees, which it ends, grows where it stands
    if (side == listEnd::back && p->refs == 1 && p->run && p->run->refs == 1 &&
        p->to == p->run->hi) {
        listPayload *mine = owned(list);
        elementRun &own = *mine->run;
        own.growTo(std::max<std::size_t>(8, 2 * (own.hi + n)));
        std::uninitialized_copy(elements.begin(), elements.end(), own.slots + own.hi);
        own.hi += n;
        own.depth = std::max(own.depth, depth);
        mine->to += static_cast<std::uint32_t>(n);
        mine->textual = textual;
        return listResult(std::move(list));
    }
    // a run of its own, twice the size, most of the room at the end that grows
    std::size_t capacity = std::max<std::size_t>(8, 2 * total);
    std::size_t room = capacity - total;
    std::size_t start = side == listEnd::back ? room / 4 : room - room / 4;
    auto *fresh = new elementRun(capacity, start);
    ref<elementRun> held(fresh);
    auto own = toElements(list);
    value *at = fresh->slots + start;
    if (side == listEnd::front) at = std::uninitialized_copy(elements.begin(), elements.end(), at);
    // the slots of a run that nothing but this list sees move, as the run goes with the list's
    // old hold on it
    if (p->refs == 1 && p->run && p->run->refs == 1)
        at = std::uninitialized_move(const_cast<value *>(own.data()),
                                     const_cast<value *>(own.data() + own.size()), at);
    else
        at = std::uninitialized_copy(own.begin(), own.end(), at);
    if (side == listEnd::back) std::uninitialized_copy(elements.begin(), elements.end(), at);
    fresh->hi = start + total;
    // the list's own slots are some of its run's, so the run's depth is deep enough for them
    fresh->depth = std::max(depth, p->run ? p->run->depth : 0);
    return listOver(std::move(list), fresh, start, start + total, textual);
}

} // namespace

value extended(value list, std::span<const value> elements, bool elementsNest, listEnd side) {
    std::size_t n = elements.size();
    listPayload *mine = ownedWithRoom(list, n, side);
    if (!mine) return extendedElsewhere(std::move(list), elements, elementsNest, side);
    elementRun &run = *mine->run;
    if (side == listEnd::back) {
        std::uninitialized_copy(elements.begin(), elements.end(), run.slots + run.hi);
        run.hi += n;
        mine->to += n;
    } else {
        std::uninitialized_copy(elements.begin(), elements.end(), run.slots + run.lo - n);
        run.lo -= n;
        mine->from -= n;
    }
    // held by nothing else, the run may grow deeper
    run.depth = std::max(run.depth, depthToHold(elements));
    mine->textual = mine->textual || !elementsNest;
    return listResult(std::move(list));
}

value concatenated(value front, value back) {
    auto frontElements = toElements(front), backElements = toElements(back);
    if (backElements.empty()) return sliceOf(std::move(front), 0, frontElements.size());
    if (frontElements.empty()) return sliceOf(std::move(back), 0, backElements.size());
    // grow whichever can grow in its own run, the front list first
    const listPayload *f = front.listPart(), *b = back.listPart();
    bool frontGrows = f->to == f->run->hi && f->run->capacity - f->run->hi >= backElements.size();
    bool backGrows = b->from == b->run->lo && b->run->lo >= frontElements.size();
    // a list that is not textual holds only elements that nest
    auto nest = [](const listPayload *list, std::span<const value> elements) {
        return !list->textual || std::all_of(elements.begin(), elements.end(), nestsAsElement);
    };
    if (backGrows && !frontGrows)
        return extended(std::move(back), frontElements, nest(f, frontElements), listEnd::front);
    return extended(std::move(front), backElements, nest(b, backElements), listEnd::back);
}

value withElement(value list, std::size_t k, value element) {
    const listPayload *p = list.listPart();
    bool textual = p->textual || !nestsAsElement(element);
    if (p->run->refs == 1) {
        if (listPayload *mine = owned(list)) {
            // nothing else holds the run, so it may grow deeper
            mine->run->depth = std::max(mine->run->depth, depthToHold(element));
            mine->run->slots[mine->from + k] = std::move(element);
            mine->textual = textual;
            return listResult(std::move(list));
        }
    }
    // a run of its own, exactly as long
    auto own = toElements(list);
    auto *copy = new elementRun(own.size(), 0);
    ref<elementRun> held(copy);
    std::uninitialized_copy(own.begin(), own.end(), copy->slots);
    copy->hi = own.size();
    // the other slots are some of the old run's, so its depth is deep enough for them
    copy->depth = std::max(p->run->depth, depthToHold(element));
    copy->slots[k] = std::move(element);
    return listOver(std::move(list), copy, 0, own.size(), textual);
}

const tokensRef &toTokens(const value &list) {
    const listPayload *p = list.listPart();
    listExtras &more = p->extra();
    if (!more.split) more.split = shareTokens(splitAtSpaces(listText(*p), nullptr));
    return more.split;
}

} // namespace quill

// The value record, the text forms of numbers, words and lists, and the conversions between them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quill {

enum class valueType : std::uint8_t { typeUnknown, typeNumber, typeWord, typeList, typeBool };

// Texts shared between copies of a value; never changed once built.
using texts = std::shared_ptr<const std::vector<std::string>>;

struct environ;

// One datum of the language. Values are never changed after they are built, so copies share
// their heavy parts. Outside this unit, read a value through the is... and to... functions.
struct value {
    valueType tp = valueType::typeUnknown;
    double num = 0;
    std::string word;             // word text of a word, or the text of an unconverted value
    texts list;                   // elements of a list
    texts split;                  // every token of a list's text, outer brackets included
    texts param;                  // parameter names of a function; null for every other value
    texts body;                   // tokens of a function's body, its outer brackets included
    std::shared_ptr<environ> env; // the environment a function value captured
    bool b = false;
};

struct textHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// Bindings of names (without their quote) to typed values.
struct environ {
    std::unordered_map<std::string, value, textHash, std::equal_to<>> bindings;
};

// The environment chain: current, captured, global. Entries 1 and 2 may be absent (null).
using envs = std::array<std::shared_ptr<environ>, 3>;

class scanProvider;

// What every operation handler receives: its converted arguments, the token source of the loop
// that reduced it, that loop's chain, and the loop's return flag.
struct opContext {
    std::span<value> arg;
    scanProvider &source;
    envs &chain;
    bool &returned;
};

using handler = value (*)(const opContext &);

// Number text.
[[nodiscard]] std::optional<double> parseNumber(std::string_view text);
[[nodiscard]] std::string formatNumber(double num);

// Building values.
[[nodiscard]] value numberValue(double num);
[[nodiscard]] value boolValue(bool b);
[[nodiscard]] value wordValue(std::string wordText);
[[nodiscard]] value rawValue(std::string text);
[[nodiscard]] value emptyListValue();

// Word text and list text.
[[nodiscard]] value parseWord(std::string_view token);
[[nodiscard]] std::string escapeWord(std::string_view text);
[[nodiscard]] std::string makeList(std::span<const std::string> elements);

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

// Tests and conversions.
[[nodiscard]] bool isWord(const value &val);
[[nodiscard]] bool isList(const value &val);
[[nodiscard]] bool isName(const value &val);
[[nodiscard]] std::string_view toName(const value &val);
[[nodiscard]] bool isNumber(const value &val);
[[nodiscard]] double toNumber(const value &val);
[[nodiscard]] bool isBool(const value &val);
[[nodiscard]] bool toBool(const value &val);
[[nodiscard]] bool isEmpty(const value &val);
[[nodiscard]] bool isFunction(const value &val);
// The elements of a list value.
[[nodiscard]] std::span<const std::string> toElements(const value &list);

// Gives an unconverted value its type; a list of function shape captures a copy of env.
[[nodiscard]] value toValue(value val, const std::shared_ptr<environ> &env);
// The element text of a value.
[[nodiscard]] std::string toString(const value &val);
// A list text as a list value, or as a function value capturing a copy of env.
[[nodiscard]] value parseFunc(std::string_view text, const std::shared_ptr<environ> &env);

// The type-test operations.
value opIsName(const opContext &ctx);
value opIsNumber(const opContext &ctx);
value opIsWord(const opContext &ctx);
value opIsList(const opContext &ctx);
value opIsBool(const opContext &ctx);
value opIsEmpty(const opContext &ctx);

} // namespace quill

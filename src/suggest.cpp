// The names a mistyped name may have meant: operations and bound names by edit distance.
#include "suggest.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "env.h"
#include "error.h"
#include "reservedNames.h"

namespace quill {

namespace {

constexpr std::size_t mostSuggestions = 3;
constexpr std::size_t farthestSuggestion = 2;

// Infix arithmetic and comparison signs are plain names here: print :x * 2 prints :x and leaves *.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> signs{{
    {"+", "add"},
    {"-", "sub"},
    {"*", "mul"},
    {"/", "div"},
    {"=", "eq"},
    {"<", "lt"},
    {">", "gt"},
}};

// Edits that turn a into b: a character put in, taken out, changed, or two neighbours swapped.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t changed = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, changed});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// "a", "a or b", "a, b or c".
std::string alternatives(const std::vector<std::string> &names) {
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) text += k + 1 == names.size() ? " or " : ", ";
        text += names[k];
    }
    return text;
}

// The names near name, as didYouMean lists them; empty when none is.
std::string nearestNames(std::string_view name, const envs &chain) {
    for (const auto &[sign, operation] : signs)
        if (name == sign) return std::string(operation);
    std::vector<std::pair<std::size_t, std::string>> near;
    auto consider = [&near, name](std::string_view candidate) {
        if (candidate == name) return;
        std::size_t d = editDistance(name, candidate);
        if (d > farthestSuggestion || 2 * d >= name.size()) return;
        std::pair<std::size_t, std::string> entry{d, std::string(candidate)};
        if (std::find(near.begin(), near.end(), entry) == near.end()) near.push_back(entry);
    };
    for (std::string_view reservedName : reservedNames)
        consider(reservedName);
    for (const envRef &env : chain)
        if (env) env->forEach([&consider](const binding &b) { consider(b.name->text); });
    std::sort(near.begin(), near.end());
    std::vector<std::string> names;
    for (std::size_t k = 0; k < near.size() && k < mostSuggestions; ++k)
        names.push_back(near[k].second);
    return alternatives(names);
}

} // namespace

std::string didYouMean(std::string_view name, const envs &chain) {
    std::string nearest = nearestNames(name, chain);
    return nearest.empty() ? std::string() : fillMessage(msg::didYouMean, {nearest});
}

} // namespace quill

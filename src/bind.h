// Environments: lookup and assignment with index paths, namespace commands, workspace files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "type.h"

namespace quill {

// A lookup or assignment that may fail in a way some callers ignore: error is empty on success.
struct [[nodiscard]] lookup {
    value val;
    std::string error;
};

// The binding of a bare name in the first entry of the chain that has one, or null.
// Every lookup comes here, so it is always inlined.
[[nodiscard, gnu::always_inline]] inline const value *findBinding(const nameEntry *name,
                                                                  const envs &chain) {
    for (const envRef &env : chain) {
        if (!env) continue;
        if (const value *found = env->find(name)) return found;
    }
    return nullptr;
}
[[nodiscard]] const value *findBinding(std::string_view name, const envs &chain);

// Recogniser of a quoted name with an optional index path, on word text.
[[nodiscard]] bool isNameWithIndexText(std::string_view wordText);
[[nodiscard]] bool isNameWithIndex(const value &val);

struct nameWithIndex {
    std::string name;
    std::vector<std::string> index;
};
[[nodiscard]] nameWithIndex toNameWithIndex(const value &val);

// One index term as an integer: digits, or a name whose variable holds an integral number.
[[nodiscard]] std::int64_t toInt(const value &term, const envs &chain);

// Lookup and assignment through a name's word text. The forms that take the name as a value
// keep its decoded path on the value's payload when something else holds it too.
lookup getValue(std::string_view text, const envs &chain);
lookup getValue(const value &target, const envs &chain);
// Decodes a word of a list's tokens that names a variable, with or without an index path, once
// and for all onto its payload, where lookups and assignments through the word then find it.
void keepDecodedPath(const value &word);
// The element that getValue of target reads when target names a list through an index path of
// single terms and the element is a number or a word: found in place, without a copy. Null in
// every other case, where getValue gives the value or the error. The path is the one decoded
// and kept on target.
[[nodiscard]] const value *elementInPlace(const value &target, const envs &chain);
lookup setValue(std::string_view text, value val, const envs &chain);
lookup setValue(const value &target, value val, const envs &chain);
// The name that assignAtOnce of target binds directly, as a typed value is given to a plain name
// that is not reserved; null in every other case. The path is the one decoded and kept on target.
[[nodiscard]] const nameEntry *plainTarget(const value &target);
// What make does: setValue of target, whose errors are raised; an assignment of a typed value to
// a plain name, or of a number into a list through one index term, without its general path.
value assignAtOnce(const value &target, value val, const envs &chain);
[[nodiscard]] std::string assign(std::string_view listText, std::span<const std::string> index,
                                 std::string_view element, const envs &chain);

value opMake(const opContext &ctx);
value opThing(const opContext &ctx);
value opErase(const opContext &ctx);
value opExport(const opContext &ctx);
value opErAll(const opContext &ctx);
value opPoAll(const opContext &ctx);
value opSave(const opContext &ctx);
value opLoad(const opContext &ctx);

} // namespace quill

// Environments: lookup and assignment with index paths, namespace commands, workspace files.
#include "bind.h"

#include "error.h"

namespace quill {

const value *findBinding(std::string_view name, const envs &chain) {
    for (const auto &env : chain) {
        if (!env) continue;
        auto found = env->bindings.find(name);
        if (found != env->bindings.end()) return &found->second;
    }
    return nullptr;
}

bool isNameWithIndexText(std::string_view) { raise("not built yet"); }
bool isNameWithIndex(const value &) { raise("not built yet"); }
nameWithIndex toNameWithIndex(const value &) { raise("not built yet"); }
std::int64_t toInt(const value &, const envs &) { raise("not built yet"); }
lookup getValue(std::string_view, const envs &) { raise("not built yet"); }
lookup setValue(std::string_view, value, const envs &) { raise("not built yet"); }
std::string assign(std::string_view, std::span<const std::string>, std::string_view, const envs &) {
    raise("not built yet");
}

value opMake(const opContext &) { raise("not built yet"); }
value opThing(const opContext &) { raise("not built yet"); }
value opErase(const opContext &) { raise("not built yet"); }
value opExport(const opContext &) { raise("not built yet"); }
value opErAll(const opContext &) { raise("not built yet"); }
value opPoAll(const opContext &) { raise("not built yet"); }
value opSave(const opContext &) { raise("not built yet"); }
value opLoad(const opContext &) { raise("not built yet"); }

} // namespace quill

// A failed assignment through an index path leaves every binding as it was: the value, and the
// binding's place among the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind.h"
#include "error.h"
#include "type.h"

namespace {

using namespace quill;

std::vector<std::string> bindingsOf(const quill::environ &env) {
    std::vector<std::string> shown;
    env.forEach(
        [&shown](const binding &b) { shown.push_back(b.name->text + "=" + toString(b.val)); });
    return shown;
}

TEST(assignment, failedIndexPathKeepsEveryBinding) {
    envRef env = newEnvironment();
    envs chain{env, nullptr, env};
    env->set("a", toValue(rawValue("[ 1 [ 2 3 ] ]"), env));
    env->set("i", numberValue(1.5));
    env->set("w", toValue(rawValue("[ x ]"), env));
    const std::vector<std::string> before = bindingsOf(*env);
    for (const char *path : {"\"a[9\\]", "\"a[1][2\\]", "\"a[0][0\\]", "\"a[i\\]", "\"a[k\\]",
                             "\"a[0:1\\]", "\"a[1][a\\]"}) {
        EXPECT_THROW((void)setValue(path, numberValue(5), chain), error) << path;
        EXPECT_EQ(bindingsOf(*env), before) << path;
    }
    lookup missing = setValue("\"b[0\\]", numberValue(5), chain);
    EXPECT_EQ(missing.error, "set: name not found (b)");
    EXPECT_EQ(bindingsOf(*env), before);

    // a successful one moves the binding to the end, as a new binding would be
    lookup done = setValue("\"a[1][0\\]", numberValue(5), chain);
    EXPECT_TRUE(done.error.empty());
    EXPECT_EQ(bindingsOf(*env), (std::vector<std::string>{"i=1.5", "w=[ x ]", "a=[ 1 [ 5 3 ] ]"}));
}

} // namespace

namespace {

// A path far deeper than a recursion on the thread's stack could follow: the write reaches its
// end, and the binding holds the changed list.
TEST(assignment, writeThroughDeepPathKeepsTheBinding) {
    constexpr std::size_t depth = 1'000'000;
    envRef env = newEnvironment();
    envs chain{env, nullptr, env};
    std::string text;
    for (std::size_t k = 0; k < depth; ++k)
        text += "[ ";
    text += "1";
    for (std::size_t k = 0; k < depth; ++k)
        text += " ]";
    env->set("a", toValue(rawValue(text), env));
    std::string path = "\"a";
    for (std::size_t k = 1; k < depth; ++k)
        path += "[0]";
    path += "[0\\]";
    EXPECT_EQ(setValue(path, numberValue(5), chain).error, "");
    lookup changed = getValue(path, chain);
    EXPECT_EQ(changed.error, "");
    EXPECT_EQ(toString(changed.val), "5");
}

} // namespace

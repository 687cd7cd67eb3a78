// Environments: bindings found, replaced and removed, in the order they were made, short or long.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "type.h"

namespace {

using quill::envRef;
using quill::numberValue;

std::vector<std::string> namesOf(const quill::environ &env) {
    std::vector<std::string> names;
    env.forEach([&names](const quill::binding &b) { names.push_back(b.name->text); });
    return names;
}

std::string nameOf(int k) { return "n" + std::to_string(k); }

// Sizes on both sides of the bindings kept inside an environment and of the index kept beside a
// long one, with bindings removed from the front, the middle and the back.
TEST(environment, keepsOrderAndValuesThroughRemovals) {
    for (int size : {1, 3, 4, 5, 15, 16, 17, 40}) {
        envRef env = quill::newEnvironment();
        std::vector<std::string> expected;
        for (int k = 0; k < size; ++k) {
            env->set(nameOf(k), numberValue(k));
            expected.push_back(nameOf(k));
        }
        for (int k : {size - 1, size / 2, 0}) {
            if (k < 0 || !env->find(nameOf(k))) continue;
            auto taken = env->take(quill::intern(nameOf(k)));
            ASSERT_TRUE(taken) << size << " " << k;
            EXPECT_EQ(quill::toNumber(*taken), k);
            std::erase(expected, nameOf(k));
        }
        EXPECT_EQ(namesOf(*env), expected) << size;
        EXPECT_EQ(env->size(), expected.size()) << size;
        for (const std::string &name : expected)
            EXPECT_EQ(quill::toNumber(*env->find(name)), std::stoi(name.substr(1))) << size;
        EXPECT_FALSE(env->take(quill::intern("absent")));
    }
}

TEST(environment, replacesInPlaceAndCopiesWhole) {
    envRef env = quill::newEnvironment();
    for (int k = 0; k < 20; ++k)
        env->set(nameOf(k), numberValue(k));
    env->set(nameOf(3), numberValue(33));
    EXPECT_EQ(quill::toNumber(*env->find(nameOf(3))), 33);
    EXPECT_EQ(namesOf(*env)[3], nameOf(3)); // a replaced binding keeps its place

    envRef copy = env->copy();
    env->set(nameOf(4), numberValue(44));
    env->clear();
    EXPECT_EQ(env->size(), 0u);
    EXPECT_FALSE(env->find(nameOf(0)));
    ASSERT_EQ(copy->size(), 20u);
    EXPECT_EQ(quill::toNumber(*copy->find(nameOf(3))), 33);
    EXPECT_EQ(quill::toNumber(*copy->find(nameOf(4))), 4);
}

} // namespace

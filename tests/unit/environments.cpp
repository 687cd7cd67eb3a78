// Environments: bindings found, replaced and removed, in the order they were made, short or long;
// copies that stay apart; a watched name heard of when a binding may make it callable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "env.h"

namespace {

using quill::envRef;
using quill::numberValue;

std::vector<std::string> namesOf(const quill::environ &env) {
    std::vector<std::string> names;
    env.forEach([&names](const quill::binding &b) { names.push_back(b.name->text); });
    return names;
}

std::string nameOf(int k) { return "n" + std::to_string(k); }

// The slot counts an environment is made with.
constexpr std::size_t slotCounts[] = {0, 1, 2, 3, 4, 8};

// Sizes on both sides of the slots of an environment, of its spilled list and of the map kept
// for a long one, with bindings removed from the front, the middle and the back.
TEST(environment, keepsOrderAndValuesThroughRemovals) {
    for (std::size_t slots : slotCounts)
        for (int size : {1, 2, 3, 4, 5, 8, 9, 15, 16, 17, 40}) {
            SCOPED_TRACE(slots);
            envRef env = quill::newEnvironment(slots);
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
            // a binding made after the removals comes last, wherever the list kept the others
            env->set(nameOf(100), numberValue(100));
            expected.push_back(nameOf(100));
            EXPECT_EQ(namesOf(*env), expected) << size;
            EXPECT_EQ(env->size(), expected.size()) << size;
            for (const std::string &name : expected)
                EXPECT_EQ(quill::toNumber(*env->find(name)), std::stoi(name.substr(1))) << size;
            EXPECT_FALSE(env->take(quill::intern("absent")));
            // a binding moved to the end keeps its value and changes in place
            if (quill::value *moved = env->moveToEnd(quill::intern(expected.front()))) {
                *moved = numberValue(-1);
                std::rotate(expected.begin(), expected.begin() + 1, expected.end());
            }
            EXPECT_EQ(namesOf(*env), expected) << size;
            EXPECT_EQ(namesOf(*env->copy()), expected) << size;
            env->empty();
            EXPECT_EQ(env->size(), 0u);
            env->set(nameOf(7), numberValue(7));
            EXPECT_EQ(namesOf(*env), std::vector<std::string>{nameOf(7)}) << size;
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

// A copy of a long environment shares its bindings; changes on either side afterwards, a copy of
// the copy among them, reach no other, and each side keeps the order its bindings were made in.
TEST(environment, copiesOfLongEnvironmentsStayApart) {
    envRef original = quill::newEnvironment();
    for (int k = 0; k < 40; ++k)
        original->set(nameOf(k), numberValue(k));
    envRef copy = original->copy();
    original->set(nameOf(5), numberValue(55));
    original->set("late", numberValue(1));
    (void)original->take(quill::intern(nameOf(0)));
    copy->set(nameOf(6), numberValue(66));
    (void)copy->take(quill::intern(nameOf(1)));
    copy->set(nameOf(1), numberValue(11)); // made again: now the last
    envRef copyOfCopy = copy->copy();
    copy->clear();

    std::vector<std::string> originalNames, copyNames;
    for (int k = 1; k < 40; ++k)
        originalNames.push_back(nameOf(k));
    originalNames.push_back("late");
    for (int k = 0; k < 40; ++k)
        if (k != 1) copyNames.push_back(nameOf(k));
    copyNames.push_back(nameOf(1));
    EXPECT_EQ(namesOf(*original), originalNames);
    EXPECT_EQ(namesOf(*copyOfCopy), copyNames);
    EXPECT_EQ(copy->size(), 0u);

    EXPECT_EQ(quill::toNumber(*original->find(nameOf(5))), 55);
    EXPECT_EQ(quill::toNumber(*original->find(nameOf(6))), 6);
    EXPECT_EQ(quill::toNumber(*original->find(nameOf(1))), 1);
    EXPECT_EQ(quill::toNumber(*copyOfCopy->find(nameOf(5))), 5);
    EXPECT_EQ(quill::toNumber(*copyOfCopy->find(nameOf(6))), 66);
    EXPECT_EQ(quill::toNumber(*copyOfCopy->find(nameOf(1))), 11);
    EXPECT_TRUE(copyOfCopy->find(nameOf(0)));
    EXPECT_FALSE(copyOfCopy->find("late"));
}

// A long environment changed many times over after it was copied, and copied again on the way,
// leaves each copy with the bindings of its own time, and keeps the order its bindings were made.
TEST(environment, copiesKeepTheirTimeThroughManyChanges) {
    envRef env = quill::newEnvironment();
    for (int k = 0; k < 40; ++k)
        env->set(nameOf(k), numberValue(k));
    envRef first = env->copy();
    std::vector<envRef> later;
    for (int round = 1; round <= 4; ++round) {
        for (int k = 0; k < 40; ++k)
            env->set(nameOf(k), numberValue(round * 100 + k));
        later.push_back(env->copy());
    }
    (void)env->take(quill::intern(nameOf(0)));
    env->set(nameOf(0), numberValue(-1));

    std::vector<std::string> made, remade;
    for (int k = 0; k < 40; ++k)
        made.push_back(nameOf(k));
    remade.assign(made.begin() + 1, made.end());
    remade.push_back(nameOf(0));
    EXPECT_EQ(namesOf(*first), made);
    EXPECT_EQ(namesOf(*env), remade);
    for (int k = 0; k < 40; ++k) {
        EXPECT_EQ(quill::toNumber(*first->find(nameOf(k))), k);
        for (int round = 1; round <= 4; ++round) {
            EXPECT_EQ(namesOf(*later[round - 1]), made);
            EXPECT_EQ(quill::toNumber(*later[round - 1]->find(nameOf(k))), round * 100 + k);
        }
        EXPECT_EQ(quill::toNumber(*env->find(nameOf(k))), k == 0 ? -1 : 400 + k);
    }
}

// What a test's watcher has heard.
int heardCount = 0;
void hearInTest() { ++heardCount; }

// A test's watcher of bindings, the one installed before it back when the test ends.
struct testWatcher {
    testWatcher() : before(quill::installBindingWatcher(hearInTest)) { heardCount = 0; }
    testWatcher(const testWatcher &) = delete;
    testWatcher &operator=(const testWatcher &) = delete;
    ~testWatcher() { quill::installBindingWatcher(before); }
    quill::bindingWatcher before;
};

// A watched name is heard of when it is bound to a function or removed, and only then; short
// and long environments alike.
TEST(environment, tellsOfWatchedNamesOnlyWhenTheyMayBecomeCallable) {
    testWatcher watcher;
    const quill::nameEntry *waiting = quill::intern("waiting");
    for (int size : {2, 40}) {
        envRef env = quill::newEnvironment();
        for (int k = 0; k < size; ++k)
            env->set(nameOf(k), numberValue(k));
        quill::value func = quill::parseFunc("[ [ ] [ ] ]", env);
        quill::watch(waiting);
        int heard = heardCount;
        env->set(waiting, numberValue(1));
        env->set(nameOf(0), func);
        EXPECT_EQ(heardCount, heard) << size;
        env->set(waiting, func);
        EXPECT_EQ(heardCount, ++heard) << size;
        EXPECT_TRUE(env->take(waiting));
        EXPECT_EQ(heardCount, ++heard) << size;
        EXPECT_FALSE(env->take(waiting));
        EXPECT_EQ(heardCount, heard) << size;
        env->clear();
        EXPECT_EQ(heardCount, ++heard) << size;
        quill::unwatch(waiting);
        env->clear();
        EXPECT_EQ(heardCount, heard) << size;
    }
}

// A call's bindings made without searching come out as set would make them: in order, past the
// inline ones and past the list into the map, and a watched parameter bound to a function is
// heard of.
TEST(environment, bindsCallsAsSetWould) {
    testWatcher watcher;
    const quill::nameEntry *self = quill::intern("self");
    const quill::nameEntry *waiting = quill::intern("waiting");
    for (int count : {0, 3, 4, 15, 16, 20}) {
        std::vector<const quill::nameEntry *> params;
        std::vector<quill::value> args;
        std::vector<std::string> expected{"self"};
        for (int k = 0; k < count; ++k) {
            params.push_back(quill::intern(nameOf(k)));
            args.push_back(numberValue(k));
            expected.push_back(nameOf(k));
        }
        envRef env = quill::newEnvironment(static_cast<std::size_t>(count) / 2);
        quill::value func = quill::parseFunc("[ [ ] [ ] ]", env);
        if (count > 0) {
            params.back() = waiting;
            args.back() = func;
            expected.back() = "waiting";
        }
        quill::watch(waiting);
        int heard = heardCount;
        env->setCall(self, func, params, args);
        quill::unwatch(waiting);
        EXPECT_EQ(heardCount, heard + (count > 0 ? 1 : 0)) << count;
        EXPECT_EQ(namesOf(*env), expected) << count;
        for (int k = 0; k + 1 < count; ++k)
            EXPECT_EQ(quill::toNumber(*env->find(nameOf(k))), k) << count;
    }
}

} // namespace

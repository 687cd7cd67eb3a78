// The persistent map: every copy keeps its contents whatever later happens to the others, also
// where keys share all but the last bits of their hashes, and nothing outlives the last copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "persistentMap.h"

namespace {

// A mapped value that counts how many of it are alive.
struct tracked {
    static inline int alive = 0;
    explicit tracked(int v) : value(v) { ++alive; }
    tracked(const tracked &other) : value(other.value) { ++alive; }
    tracked &operator=(const tracked &) = default;
    ~tracked() { --alive; }
    int value;
};

// A good spread: keys part at the first levels.
struct mixedHash {
    std::uint64_t operator()(std::uint64_t k) const { return k * 0x9e3779b97f4a7c15U; }
};
// Keys that differ only in their low four bits agree on the first 60 bits of their hashes, so
// they part only at the last level of the trie.
struct deepHash {
    std::uint64_t operator()(std::uint64_t k) const { return (k & 15) << 60 | k >> 4; }
};

template <typename hasher> using map = quill::persistentMap<std::uint64_t, tracked, hasher>;
using model = std::map<std::uint64_t, int>;

template <typename hasher> model contentsOf(const map<hasher> &m) {
    model seen;
    m.forEach([&seen](const auto &e) { EXPECT_TRUE(seen.emplace(e.k, e.m.value).second); });
    return seen;
}

template <typename hasher> void expectHolds(const map<hasher> &m, const model &expected) {
    ASSERT_EQ(m.size(), expected.size());
    EXPECT_EQ(m.empty(), expected.empty());
    EXPECT_EQ(contentsOf(m), expected);
    for (std::uint64_t k = 0; k < 300; ++k) {
        auto found = expected.find(k);
        const tracked *got = m.find(k);
        if (found == expected.end()) {
            EXPECT_EQ(got, nullptr) << k;
        } else {
            ASSERT_NE(got, nullptr) << k;
            EXPECT_EQ(got->value, found->second) << k;
        }
    }
}

// Random sets, replacements and removals, with a copy kept now and then. Each copy must still
// hold what it held when it was made after everything that followed, the copies changed in turn
// included.
template <typename hasher> void checkAgainstModel(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint64_t> keys(0, 255);
    {
        map<hasher> live;
        model liveModel;
        std::vector<std::pair<map<hasher>, model>> copies;
        for (int step = 0; step < 6000; ++step) {
            std::uint64_t k = keys(random);
            if (random() % 3 == 0) {
                auto taken = live.take(k);
                auto expected = liveModel.find(k);
                ASSERT_EQ(taken.has_value(), expected != liveModel.end()) << step;
                if (taken) {
                    EXPECT_EQ(taken->value, expected->second);
                    liveModel.erase(expected);
                }
            } else {
                live.set(k, tracked(step));
                liveModel[k] = step;
            }
            if (step % 250 == 0) copies.emplace_back(live, liveModel);
            // now and then a copy changes too, which neither the live map nor other copies see
            if (step % 700 == 0 && !copies.empty()) {
                auto &[copy, copyModel] = copies[static_cast<std::size_t>(step) % copies.size()];
                std::uint64_t added = keys(random), gone = keys(random);
                copy.set(added, tracked(-step));
                copyModel[added] = -step;
                EXPECT_EQ(copy.take(gone).has_value(), copyModel.erase(gone) == 1);
            }
        }
        expectHolds(live, liveModel);
        for (const auto &[copy, copyModel] : copies)
            expectHolds(copy, copyModel);
    }
    EXPECT_EQ(tracked::alive, 0);
}

TEST(persistentMap, copiesKeepTheirContents) {
    for (unsigned seed : {1u, 2u, 3u}) {
        checkAgainstModel<mixedHash>(seed);
        checkAgainstModel<deepHash>(seed);
    }
}

// Emptying a map key by key through the deepest level leaves it empty and frees everything, and
// the copy made before still holds every key.
TEST(persistentMap, emptiesThroughTheDeepestLevel) {
    {
        map<deepHash> m;
        for (std::uint64_t k = 0; k < 64; ++k)
            m.set(k, tracked(static_cast<int>(k)));
        map<deepHash> before = m;
        for (std::uint64_t k = 64; k-- > 0;) {
            auto taken = m.take(k);
            ASSERT_TRUE(taken);
            EXPECT_EQ(taken->value, static_cast<int>(k));
            EXPECT_FALSE(m.take(k));
        }
        EXPECT_TRUE(m.empty());
        EXPECT_EQ(before.size(), 64u);
        for (std::uint64_t k = 0; k < 64; ++k)
            EXPECT_EQ(before.find(k)->value, static_cast<int>(k));
        EXPECT_EQ(tracked::alive, 64);
    }
    EXPECT_EQ(tracked::alive, 0);
}

} // namespace

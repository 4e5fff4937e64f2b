// Interval sets against a plain bitmap model.
//
// Positions are whole steps k on a small grid (k for unsigned sets, k / 2 for float
// sets). An interval [l, r] covers the cells [k, k + 1) for l <= k < r, so a zero-length
// interval covers nothing, touching intervals cover one unbroken stretch, and
// [3, 5], [6, 8] leave cell 5 uncovered. A normalised set is exactly the list of
// maximal runs of covered cells, which makes it comparable member for member.
#include "utils/intervals.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>

#include "interval_test_support.h"

using namespace interval_test;

namespace {

constexpr int grid = 40;
using Cells = std::bitset<grid>;

template <class T>
T at(int k)
{
    if constexpr (std::is_same_v<T, float>)
        return T(k) * 0.5f;
    else
        return T(k);
}

template <class T>
int step_of(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return int(v * 2.0f);
    else
        return int(v);
}

template <class T>
Cells cells_of(const Pairs<T>& pairs)
{
    Cells cells;
    for (const auto& [l, r] : pairs)
        for (int k = step_of(l); k < step_of(r) && k < grid; ++k)
            cells.set(size_t(k));
    return cells;
}

template <class T>
Cells cells_of(const Intervals<T>& set)
{
    return cells_of(members(set));
}

template <class T>
Pairs<T> runs_of(const Cells& cells)
{
    Pairs<T> runs;
    for (int k = 0; k < grid;) {
        if (!cells.test(size_t(k))) {
            ++k;
            continue;
        }
        const int start = k;
        while (k < grid && cells.test(size_t(k)))
            ++k;
        runs.emplace_back(at<T>(start), at<T>(k));
    }
    return runs;
}

// Sorted, no empty member, each member strictly after the previous one.
template <class T>
bool is_normalised(const Intervals<T>& set)
{
    for (size_t i = 0; i < set.size(); ++i) {
        if (set[i].empty() || (i > 0 && !(set[i - 1].r() < set[i].l())))
            return false;
    }
    return true;
}

template <class T>
class IntervalModel : public ::testing::Test {
protected:
    std::mt19937 rng{20240611};

    int position() { return std::uniform_int_distribution<int>(0, grid - 1)(rng); }

    // Pairs as stored: any order, overlapping, touching, zero length, r below l.
    Pairs<T> raw_pairs()
    {
        const int n = std::uniform_int_distribution<int>(0, 10)(rng);
        Pairs<T> pairs;
        for (int i = 0; i < n; ++i) {
            const int l = position();
            const int len = std::uniform_int_distribution<int>(-3, 9)(rng);
            pairs.emplace_back(at<T>(l), at<T>(std::clamp(l + len, 0, grid - 1)));
        }
        return pairs;
    }

    // A set in one of the shapes the program produces or reads.
    Intervals<T> some_set()
    {
        const Pairs<T> pairs = raw_pairs();
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0:
            return added_set<T>(pairs);
        case 1:
            return stored_set<T>(pairs);
        default: {
            Intervals<T> set = stored_set<T>(pairs);
            set.normalise();
            return set;
        }
        }
    }

    Intrvl<T> some_interval()
    {
        const int l = position();
        const int r = std::min(grid - 1, l + std::uniform_int_distribution<int>(0, 14)(rng));
        return Intrvl<T>(at<T>(l), at<T>(r));
    }
};

using ElementTypes = ::testing::Types<float, unsigned>;
TYPED_TEST_SUITE(IntervalModel, ElementTypes);

constexpr int rounds = 20000;

TYPED_TEST(IntervalModel, NormaliseGivesTheRunsOfCoveredCells)
{
    using T = TypeParam;
    for (int i = 0; i < rounds; ++i) {
        const Pairs<T> pairs = this->raw_pairs();
        Intervals<T> stored = stored_set<T>(pairs);
        stored.normalise();
        ASSERT_EQ(members(stored), runs_of<T>(cells_of(pairs))) << "round " << i;

        // Adding one by one covers the same cells and keeps the order; only
        // zero-length members appended at the end may remain until a normalisation.
        Intervals<T> added = added_set<T>(pairs);
        ASSERT_EQ(cells_of(added), cells_of(pairs)) << "round " << i;
        for (size_t m = 1; m < added.size(); ++m)
            ASSERT_LT(added[m - 1].r(), added[m].l()) << "round " << i;
        added.normalise();
        ASSERT_EQ(members(added), members(stored)) << "round " << i;
    }
}

TYPED_TEST(IntervalModel, SubtractRemovesExactlyTheCellsOfTheInterval)
{
    using T = TypeParam;
    for (int i = 0; i < rounds; ++i) {
        Intervals<T> set = this->some_set();
        set.normalise();
        const Intrvl<T> x = this->some_interval();
        const Cells expected = cells_of(set) & ~cells_of(Pairs<T>{{x.l(), x.r()}});
        set.subtract(x);
        ASSERT_EQ(members(set), runs_of<T>(expected))
            << "round " << i << " minus [" << x.l() << ", " << x.r() << "]";

        // On sets that are not normalised the covered cells still come out right.
        Intervals<T> any = this->some_set();
        const Cells any_expected = cells_of(any) & ~cells_of(Pairs<T>{{x.l(), x.r()}});
        any.subtract(x);
        ASSERT_EQ(cells_of(any), any_expected) << "round " << i;
    }
}

TYPED_TEST(IntervalModel, ComplementIsTheRangeWithoutTheCoveredCells)
{
    using T = TypeParam;
    for (int i = 0; i < rounds; ++i) {
        const Intervals<T> set = this->some_set();
        const Intrvl<T> range = this->some_interval();
        const Intervals<T> result = set.complement(range);

        const Cells expected = cells_of(Pairs<T>{{range.l(), range.r()}}) & ~cells_of(set);
        ASSERT_EQ(cells_of(result), expected) << "round " << i;
        if (!range.empty()) {
            ASSERT_EQ(members(result), runs_of<T>(expected)) << "round " << i;
        }

        // The same as subtracting every member from the range, one by one.
        Intervals<T> folded(range);
        for (size_t m = 0; m < set.size(); ++m)
            folded.subtract(set[m]);
        ASSERT_EQ(members(result), members(folded)) << "round " << i;
    }
}

TYPED_TEST(IntervalModel, IntersectKeepsTheCellsCoveredByBoth)
{
    using T = TypeParam;
    for (int i = 0; i < rounds; ++i) {
        Intervals<T> a = this->some_set();
        const Intervals<T> b = this->some_set();
        const Cells expected = cells_of(a) & cells_of(b);
        a.intersect(b);
        ASSERT_EQ(members(a), runs_of<T>(expected)) << "round " << i;
        ASSERT_TRUE(is_normalised(a));

        Intervals<T> c = this->some_set();
        const Intrvl<T> range = this->some_interval();
        const Cells clipped = cells_of(c) & cells_of(Pairs<T>{{range.l(), range.r()}});
        c.clip(range);
        ASSERT_EQ(members(c), runs_of<T>(clipped)) << "round " << i;
    }
}

} // namespace

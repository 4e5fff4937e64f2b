// Interpolation over sample positions, channel numbering of index lists and the
// centred moving average.
#include "utils/vectorutils.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using Positions = std::vector<unsigned>;
using Floats = std::vector<float>;

TEST(SamplePositions, IrregularInterpolation)
{
    const struct {
        Positions xs;
        Floats ys;
        unsigned x;
        float expected;
    } cases[] = {
        {{10, 20}, {1, 3}, 5, 1},      {{10, 20}, {1, 3}, 10, 1},   {{10, 20}, {1, 3}, 15, 2},
        {{10, 20}, {1, 3}, 20, 3},     {{10, 20}, {1, 3}, 25, 3},   {{0, 10, 30}, {0, 10, 0}, 10, 10},
        {{0, 10, 30}, {0, 10, 0}, 20, 5},
        // The envelope's triangle: lifted by 2 at the minimum, nothing at the ends.
        {{100, 150, 180}, {0, -2, 0}, 165, -1},
        // Differences of large positions are exact.
        {{4294967000u, 4294967290u}, {0, 290}, 4294967100u, 100},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(vu::irregular_interpolation(c.x, c.xs, c.ys), c.expected) << "x=" << c.x;

    const struct {
        Positions xs;
        Floats ys;
    } bad[] = {{{5}, {1}}, {{1, 1}, {1, 2}}, {{2, 1}, {1, 2}}, {{1, 2}, {1, 2, 3}}, {{}, {}}};
    for (const auto& b : bad) {
        try {
            (void)vu::irregular_interpolation(3u, b.xs, b.ys);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "vu::irregular_interpolation()");
        }
    }
}

TEST(SamplePositions, IndexListPlusNumber)
{
    using vu::operator+;
    EXPECT_EQ(Positions({0, 2}) + 1u, Positions({1, 3}));
    EXPECT_EQ(Positions({4294967295u}) + 1u, Positions({0}));
    EXPECT_EQ(Positions{} + 1u, Positions{});
}

TEST(SamplePositions, MovingAverage)
{
    const struct {
        Floats v;
        int h;
        bool without_centre;
        Floats expected;
    } cases[] = {
        {{1, 5, 2}, 0, false, {1, 5, 2}},
        {{10, 20, 30}, 1, false, {40.0f / 3, 20, 80.0f / 3}},
        {{10, 20, 30}, 1, true, {15, 20, 25}},
        // Wider than the vector: the ends repeat.
        {{3, 6}, 2, false, {(3 * 3 + 6 * 2) / 5.0f, (3 * 2 + 6 * 3) / 5.0f}},
        {{}, 3, false, {}},
    };
    for (const auto& c : cases) {
        const Floats out = vu::moving_average(c.v, c.h, c.without_centre);
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(out[i], c.expected[i]) << "h=" << c.h << " i=" << i;
    }
}

} // namespace

#include "utils/vectorutils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "interval_test_support.h"

using interval_test::members;
using interval_test::Pairs;

namespace {

using Floats = std::vector<float>;
const float nan_f = std::numeric_limits<float>::quiet_NaN();

TEST(VectorUtils, SumOverTheShorterLength)
{
    EXPECT_EQ(vu::operator+(Floats{1, 2, 3}, Floats{10, 20}), (Floats{11, 22}));
    EXPECT_EQ(vu::operator+(Floats{10, 20}, Floats{1, 2, 3}), (Floats{11, 22}));
    EXPECT_EQ(vu::operator+(Floats{1, 2, 3}, Floats{}), Floats{});
}

TEST(VectorUtils, ScalarProducts)
{
    EXPECT_EQ(vu::operator*(Floats{1, -2.5f, 0}, 2.0), (Floats{2, -5, 0}));
    EXPECT_EQ(vu::operator*(Floats{1, -2.5f, 0}, 3u), (Floats{3, -7.5f, 0}));
    EXPECT_EQ(vu::operator*(Floats{}, 3u), Floats{});
    // one rounding: 0.1f * 10 in double is 1.0000000149..., which rounds to 1.0f
    EXPECT_EQ(vu::operator*(Floats{0.1f}, 10u), Floats{1.0f});
}

TEST(VectorUtils, LaggedDifference)
{
    struct Case {
        Floats a, b;
        int lag;
        Floats expected;
    } cases[] = {
        {{1, 2, 3, 4}, {0, 0, 0, 0}, -1, {2, 3, 4}},
        {{5, 6, 7}, {1, 2, 3}, 1, {3, 3}}, // 5 - 2, 6 - 3
        {{5, 6, 7}, {1, 2, 3}, 0, {4, 4, 4}},
        {{5, 6, 7}, {1, 2, 3}, 3, {}},
        {{5, 6, 7}, {1, 2, 3}, 7, {}},
        {{5, 6, 7}, {1, 2, 3}, -7, {}},
        {{5, 6, 7, 8, 9}, {1, 2}, -2, {6, 6}}, // 7 - 1, 8 - 2
        {{5, 6, 7}, {1, 2, 3}, INT_MIN, {}},
        {{5, 6, 7}, {1, 2, 3}, INT_MAX, {}},
        {{}, {1, 2}, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vu::lagged_difference(c.a, c.b, c.lag), c.expected) << "lag " << c.lag;
}

TEST(VectorUtils, ExtremesKeepTheFirstAndSkipLaterNaN)
{
    EXPECT_EQ(vu::max(Floats{-3, -1, -2}), -1.0f);
    EXPECT_EQ(vu::min(Floats{2, 5, 1}), 1.0f);
    EXPECT_EQ(vu::max(Floats{}), 0.0f);
    EXPECT_EQ(vu::min(Floats{}), 0.0f);
    EXPECT_EQ(vu::max(Floats{1, nan_f, 3}), 3.0f);
    EXPECT_EQ(vu::min(Floats{1, nan_f, -3}), -3.0f);
    EXPECT_TRUE(std::isnan(vu::max(Floats{nan_f, 1, 3})));
    EXPECT_TRUE(std::isnan(vu::min(Floats{nan_f, -1})));
}

TEST(VectorUtils, MinWithIndex)
{
    const Floats v = {3, 1, 1, 2};
    struct Case {
        unsigned from, to;
        float value;
        unsigned at;
    } cases[] = {
        {0, 4, 1, 1}, // of equal values the first wins
        {2, 100, 1, 2},
        {3, 4, 2, 3},
        {3, 3, 0, 2147483647},
        {5, 2, 0, 2147483647},
        {4, 9, 0, 2147483647},
    };
    for (const auto& c : cases) {
        const auto [value, at] = vu::min_with_index(v, c.from, c.to);
        EXPECT_EQ(value, c.value) << c.from << ".." << c.to;
        EXPECT_EQ(at, c.at) << c.from << ".." << c.to;
    }
}

TEST(VectorUtils, SliceIsHalfOpen)
{
    const Floats v = {10, 11, 12, 13};
    struct Case {
        unsigned from, to;
        Floats expected;
    } cases[] = {
        {1, 3, {11, 12}}, {3, 1, {}}, {2, 100, {12, 13}}, {4, 9, {}}, {0, 4, v}, {2, 2, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vu::slice(v, c.from, c.to), c.expected) << c.from << ".." << c.to;
}

TEST(VectorUtils, JoinWritesFloatsAsAStreamDoes)
{
    struct Case {
        Floats v;
        std::string separator, expected;
    } cases[] = {
        {{1, 2.5f}, ", ", "1, 2.5"},
        {{}, ", ", ""},
        {{7}, ", ", "7"},
        {{1.5f, 0.25f, 1234.5f}, "\t", "1.5\t0.25\t1234.5"},
        {{1e-05f, 1234567.0f, 0.0001f}, " ", "1e-05 1.23457e+06 0.0001"},
        {{1, 2, 3}, "", "123"},
        {{1, 2}, "--", "1--2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vu::join(c.v, c.separator), c.expected);
    EXPECT_EQ(vu::join(std::vector<std::string>{"a", "", "bc"}, ","), "a,,bc");
    EXPECT_EQ(vu::join(std::vector<std::string>{}, ","), "");
}

TEST(VectorUtils, JoinAgreesWithTheDefaultStreamForAnyFloat)
{
    Floats values = {0.0f, -0.0f, nan_f, -nan_f, std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                     std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                     999999.5f, 9999995.0f, 0.000099999f, 123456.5f};
    std::mt19937 rng(12345);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t b = bits(rng);
        float f;
        std::memcpy(&f, &b, sizeof f);
        values.push_back(f);
    }
    std::uniform_real_distribution<float> plain(-1000.0f, 1000.0f);
    for (int i = 0; i < 5000; ++i)
        values.push_back(plain(rng));

    std::ostringstream stream;
    for (size_t i = 0; i < values.size(); ++i)
        stream << (i ? ";" : "") << values[i];
    EXPECT_EQ(vu::join(values, ";"), stream.str());
}

struct RunCase {
    Floats v;
    float level, offset;
    Pairs<unsigned> expected;
};

TEST(VectorUtils, IntervalsBelow)
{
    const RunCase cases[] = {
        {{5, 1, 1, 5, 1}, 2, 0, {{1, 2}, {4, 4}}},
        {{5, 1, 1, 5, 1}, 2, 4, {{0, 4}}},
        {{2, 2, 1}, 2, 0, {{2, 2}}}, // exactly at offset + threshold is not below
        {{}, 2, 0, {}},
        {{1}, 2, 0, {{0, 0}}},
        {{1, nan_f, 1, 1}, 2, 0, {{0, 0}, {2, 3}}}, // a NaN is not below
        {{nan_f, 1}, 2, 0, {{1, 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(members(vu::intervals_below(c.v, c.level, c.offset)), c.expected);
}

TEST(VectorUtils, IntervalsAbove)
{
    const RunCase cases[] = {
        {{0, 2, 2, 0, 3, 0}, 1, 0, {{1, 2}, {4, 4}}},
        {{2, 2}, 1, 0, {{0, 1}}},
        {{2, 2}, 0, 1.5f, {{0, 1}}}, // the offset is subtracted before comparing
        {{2, 2}, 1, 1.5f, {}},
        {{1, 1}, 1, 0, {}},          // at the level is not above
        {{}, 1, 0, {}},
        {{0, 2, 0, 2, 0, 2}, 1, 0, {{1, 1}, {3, 3}, {5, 5}}},
        // Inside a run a NaN and the sample after it continue the run.
        {{2, nan_f, 0, 0}, 1, 0, {{0, 2}}},
        {{2, nan_f, 0}, 1, 0, {{0, 2}}},
        {{2, nan_f, 2, 0}, 1, 0, {{0, 2}}},
        // Outside a run neither the NaN nor the sample after it starts one.
        {{0, nan_f, 2, 2, 0}, 1, 0, {}},
        {{0, nan_f, 2, 0, 2}, 1, 0, {{4, 4}}},
        {{nan_f, 2, 0}, 1, 0, {}},
    };
    for (const auto& c : cases) {
        const Intervals<unsigned> runs = vu::intervals_above(c.v, c.level, c.offset);
        EXPECT_EQ(members(runs), c.expected);
    }
    // Single-sample runs stay as members of length 0.
    EXPECT_EQ(vu::intervals_above(Floats{0, 2, 0, 2}, 1, 0).size(), 2u);
}

TEST(VectorUtils, MovingAverageRepeatsTheEdgeValues)
{
    const Floats x{1, 2, 3, 4};
    struct Case {
        int n;
        bool exclude_centre;
        Floats expected;
    };
    for (const Case& c : {Case{0, false, x}, Case{0, true, x}, Case{1, false, {4.0f / 3, 2, 3, 11.0f / 3}},
                          Case{1, true, {1.5f, 2, 3, 3.5f}}, Case{2, false, {1.6f, 2.2f, 2.8f, 3.4f}}}) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " exclude " << c.exclude_centre);
        const Floats got = vu::moving_average(x, c.n, c.exclude_centre);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], c.expected[i]) << i;
    }
    EXPECT_TRUE(vu::moving_average(Floats{}, 3, false).empty());
}

TEST(VectorUtils, IrregularInterpolationOverFloatAbscissae)
{
    const Floats xs{10, 20, 40};
    const Floats ys{1.0f, 1.1f, 0.5f};
    struct Case {
        float x;
        float y;
    };
    for (const Case& c : {Case{15, 1.05f}, Case{10, 1.0f}, Case{20, 1.1f}, Case{30, 0.8f}, Case{40, 0.5f},
                          Case{5, 1.0f}, Case{-1e30f, 1.0f}, Case{41, 0.5f}, Case{1e30f, 0.5f}}) {
        SCOPED_TRACE(c.x);
        EXPECT_FLOAT_EQ(vu::irregular_interpolation(c.x, xs, ys), c.y);
    }
}

TEST(VectorUtils, IrregularInterpolationOverUnsignedAbscissaeSubtractsExactly)
{
    // Differences in the abscissa type: 4294967295 - 4294967290 is 5, which a float
    // could not tell from 0.
    const std::vector<unsigned> xs{4294967290u, 4294967295u};
    EXPECT_FLOAT_EQ(vu::irregular_interpolation(4294967293u, xs, Floats{0, 10}), 6.0f);
    EXPECT_FLOAT_EQ(vu::irregular_interpolation(3u, std::vector<unsigned>{0, 4, 8}, Floats{0, 8, 0}), 6.0f);
    EXPECT_FLOAT_EQ(vu::irregular_interpolation(6u, std::vector<unsigned>{0, 4, 8}, Floats{0, 8, 0}), 4.0f);
}

TEST(VectorUtils, IrregularInterpolationRefusesTablesItCannotUse)
{
    struct Case {
        const char* what;
        Floats xs;
        Floats ys;
    };
    for (const Case& c : {Case{"empty", {}, {}}, Case{"one point", {1}, {1}}, Case{"lengths", {1, 2}, {1, 2, 3}},
                          Case{"equal", {1, 1, 2}, {1, 2, 3}}, Case{"decreasing", {1, 3, 2}, {1, 2, 3}},
                          Case{"not a number", {1, nan_f}, {1, 2}}}) {
        SCOPED_TRACE(c.what);
        try {
            vu::irregular_interpolation(1.5f, c.xs, c.ys);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "vu::irregular_interpolation()");
        }
    }
}

// The values at many positions at once are the single calls' values, bit for bit,
// whatever the order of the positions: ascending over every sample and knot, on the
// knots themselves (where the segment to the left counts), repeated, falling back,
// outside the abscissae and not a number.
TEST(VectorUtils, IrregularInterpolationAtManyPositionsGivesTheSingleValues)
{
    const std::vector<unsigned> knots{3, 4, 9, 17, 18, 40};
    const Floats values{0.0f, -2.5f, 7.25f, 0.1f, -0.3f, 0.0f};
    std::vector<unsigned> samples(48);
    for (unsigned i = 0; i < samples.size(); ++i)
        samples[i] = i;
    const std::vector<unsigned> jumping{17, 17, 4, 40, 39, 3, 0, 45, 9, 8, 18, 17, 2, 18};
    for (const std::vector<unsigned>& at : {samples, jumping, std::vector<unsigned>{}}) {
        const Floats got = vu::irregular_interpolation(at, knots, values);
        ASSERT_EQ(got.size(), at.size());
        for (size_t k = 0; k < at.size(); ++k)
            EXPECT_EQ(got[k], vu::irregular_interpolation(at[k], knots, values)) << "at " << at[k];
    }

    const Floats float_knots{-1.0f, 0.5f, 0.75f, 2.0f};
    const Floats float_values{0.0f, 3.0f, -1.0f, 1.0f};
    const Floats positions{-2.0f, 0.5f, 0.6f, nan_f, 0.7f, 0.75f, 0.1f, 2.0f, 1e30f, 1.9f};
    const Floats got = vu::irregular_interpolation(positions, float_knots, float_values);
    ASSERT_EQ(got.size(), positions.size());
    for (size_t k = 0; k < positions.size(); ++k) {
        const float single = vu::irregular_interpolation(positions[k], float_knots, float_values);
        if (std::isnan(single))
            EXPECT_TRUE(std::isnan(got[k])) << k;
        else
            EXPECT_EQ(got[k], single) << k;
    }

    // Unusable knots are refused even with no position to evaluate.
    for (const auto& [xs, ys] : {std::pair<Floats, Floats>{{1}, {1}}, {{1, 1}, {1, 2}}, {{1, 2}, {1}}}) {
        try {
            (void)vu::irregular_interpolation(Floats{}, xs, ys);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "vu::irregular_interpolation()");
        }
    }
}

} // namespace

TEST(VectorUtils, IrregularInterpolation)
{
    const std::vector<float> xs = {-1.0f, 0.5f, 2.0f};
    const std::vector<float> ys = {0.0f, 3.0f, 1.0f};
    struct Case {
        float x, y;
    };
    // Held at the ends outside, linear inside, exact on the knots.
    for (const Case c : {Case{-5, 0}, Case{-1, 0}, Case{-0.25f, 1.5f}, Case{0.5f, 3}, Case{1.25f, 2}, Case{2, 1},
                         Case{9, 1}}) {
        EXPECT_FLOAT_EQ(vu::irregular_interpolation(c.x, xs, ys), c.y) << c.x;
    }
    // Unsigned positions: differences stay non-negative.
    const std::vector<unsigned> positions = {10, 20, 40};
    EXPECT_FLOAT_EQ(vu::irregular_interpolation(15u, positions, ys), 1.5f);
    EXPECT_FLOAT_EQ(vu::irregular_interpolation(30u, positions, ys), 2.0f);
    EXPECT_FLOAT_EQ(vu::irregular_interpolation(0u, positions, ys), 0.0f);

    for (const auto& [a, b] : {std::pair<std::vector<float>, std::vector<float>>{{1}, {1}},
                               {{1, 2}, {1, 2, 3}},
                               {{1, 1}, {1, 2}},
                               {{2, 1}, {1, 2}},
                               {{}, {}}}) {
        try {
            (void)vu::irregular_interpolation(1.5f, a, b);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "vu::irregular_interpolation()");
        }
    }
}

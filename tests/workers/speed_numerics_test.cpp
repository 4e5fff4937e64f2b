// The speed core's moving median and straight-line fit against scipy
// (tests/fixtures/speed_numerics/make_reference.py), and the small cases whose answers
// are known by hand.
#include "workers/orv_speed_core.h"

#include "reference_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

TEST(MedianFilter, AgreesWithScipyNearestMode)
{
    const auto records = reference::of_kind(reference::load("reference.txt", "speed_numerics"), "median");
    ASSERT_FALSE(records.empty());
    for (const auto& r : records) {
        SCOPED_TRACE(r.label());
        const std::vector<float> out = median_filter(r.floats("v"), static_cast<unsigned>(r.param("w")));
        // A median is one of the inputs: the results agree exactly.
        EXPECT_EQ(out, r.floats("expected"));
    }
}

TEST(MedianFilter, HandCases)
{
    const struct {
        std::vector<float> v;
        unsigned w;
        std::vector<float> expected;
    } cases[] = {
        {{5, 1, 9}, 0, {5, 1, 9}},
        {{5, 1, 9}, 1, {5, 5, 9}},
        {{1, 2}, 3, {1, 2}},
        {{}, 2, {}},
        {{20, 20, 40, 20}, 1, {20, 20, 20, 20}},
        // A half-width far beyond the vector costs no more than the vector itself.
        {{3, 1, 2}, 2000000000u, {3, 2, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(median_filter(c.v, c.w), c.expected) << "w=" << c.w;
}

TEST(LineFit, AgreesWithScipyLinregress)
{
    const auto records = reference::of_kind(reference::load("reference.txt", "speed_numerics"), "line_fit");
    ASSERT_FALSE(records.empty());
    for (const auto& r : records) {
        SCOPED_TRACE(r.label());
        const line_fit fit(r.floats("x"), r.floats("y"));
        const auto near = [](const double& actual, const double& expected) {
            return std::fabs(actual - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
        };
        EXPECT_EQ(fit.count, r.floats("x").size());
        EXPECT_PRED2(near, fit.intercept, r.array("intercept")[0]);
        EXPECT_PRED2(near, fit.slope, r.array("slope")[0]);
        EXPECT_PRED2(near, fit.intercept_error, r.array("intercept_error")[0]);
        EXPECT_PRED2(near, fit.slope_error, r.array("slope_error")[0]);
        EXPECT_PRED2(near, fit.chi_square, r.array("chi_square")[0]);
        EXPECT_PRED2(near, fit.scatter, std::sqrt(r.array("chi_square")[0] / (fit.count - 2.0)));
        EXPECT_EQ(fit.probability, 1.0);
    }
}

TEST(LineFit, ExactLinesHaveNoScatter)
{
    const line_fit two({0, 2}, {10, 14});
    EXPECT_EQ(two.intercept, 10.0);
    EXPECT_EQ(two.slope, 2.0);
    EXPECT_EQ(two.chi_square, 0.0);
    EXPECT_EQ(two.scatter, 0.0);
    EXPECT_EQ(two.intercept_error, 0.0);
    EXPECT_EQ(two.slope_error, 0.0);

    const line_fit three({1, 2, 3}, {-1, -3, -5});
    EXPECT_DOUBLE_EQ(three.slope, -2.0);
    EXPECT_DOUBLE_EQ(three.intercept, 1.0);
    EXPECT_EQ(three.chi_square, 0.0);
    EXPECT_EQ(three.probability, 1.0);

    EXPECT_THROW(line_fit({0, 1, 2}, {1, 2}), std::invalid_argument);
}

// The correlation of two runs against the plain sum over all positions, for runs that
// lie apart, overlap, touch the ends, fill the whole length or are empty: the short
// transform must give every lag the whole-length correlation has, at its position.
TEST(CircularCorrelation, AgreesWithTheSumOverAllPositions)
{
    const struct {
        const char* name;
        uint32_t n;
        uint32_t first_a, count_a, first_b, count_b;
    } cases[] = {
        {"a after b", 256, 150, 20, 30, 12},
        {"a before b", 256, 10, 20, 200, 40},
        {"at both ends", 256, 0, 7, 249, 7},
        {"one sample each", 64, 5, 1, 60, 1},
        {"whole length", 32, 0, 32, 0, 32},
        {"long runs", 128, 0, 100, 28, 100},
        {"empty", 64, 3, 0, 9, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = [&](const uint32_t& first, const uint32_t& count, const float& seed) {
            Sparse_Signal s{c.n, first, {}};
            for (uint32_t i = 0; i < count; ++i)
                s.values.push_back(std::sin(seed * static_cast<float>(i + 1)) + 0.25f);
            return s;
        };
        const Sparse_Signal a = run(c.first_a, c.count_a, 1.3f);
        const Sparse_Signal b = run(c.first_b, c.count_b, 0.7f);
        const std::vector<float> da = a.dense();
        const std::vector<float> db = b.dense();
        const std::vector<float> got = circular_correlation(a, b).dense();
        ASSERT_EQ(got.size(), c.n);
        double top = 1e-30;
        std::vector<double> expected(c.n, 0.0);
        for (uint32_t j = 0; j < c.n; ++j) {
            for (uint32_t k = 0; k < c.n; ++k)
                expected[j] += static_cast<double>(da[(k + j) % c.n]) * db[k];
            top = std::max(top, std::fabs(expected[j]));
        }
        for (uint32_t j = 0; j < c.n; ++j)
            EXPECT_NEAR(got[j], expected[j], 1e-5 * top) << "lag " << j;
    }
}

// The peak is the first position of the largest value among [0, end), the positions
// outside the run counting as 0, also when the run wraps around the end.
TEST(SparseSignal, PeakMaxAndMinCountThePositionsOutsideTheRun)
{
    const struct {
        const char* name;
        Sparse_Signal s;
        uint32_t end;
        uint32_t peak;
        float max, min;
    } cases[] = {
        {"inside the run", {8, 2, {1, 3, 2}}, 8, 3, 3, 0},
        {"all negative: the first zero before the run", {8, 2, {-1, -3}}, 8, 0, 0, -3},
        {"all negative from 0: the first zero after the run", {8, 0, {-1, -3}}, 8, 2, 0, -3},
        {"wrapped: the zero between the two parts", {8, 6, {-2, -1, -4}}, 8, 1, 0, -4},
        {"wrapped part first", {8, 6, {1, 2, 5}}, 8, 0, 5, 0},
        {"cut at end", {8, 6, {1, 9, 5}}, 4, 0, 9, 0},
        {"equal values: the first wins", {8, 1, {4, 0, 4}}, 8, 1, 4, 0},
        {"whole length", {4, 0, {-3, -1, -2, -5}}, 4, 1, -1, -5},
        {"empty", {4, 0, {}}, 4, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.s.peak(c.end), c.peak);
        EXPECT_EQ(c.s.max(), c.max);
        EXPECT_EQ(c.s.min(), c.min);
    }
}

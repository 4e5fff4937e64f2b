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

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "error_text.h"
#include "orv/orv_il.h"

using orv_test::error_text;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
using Points = std::vector<std::pair<float, float>>;

ORV_IL beam(float xL, std::set<float> left, float peak, std::set<float> right, float xR, float width = 0.5f)
{
    return ORV_IL(xL, left, peak, right, xR, 0.01f, width, 2, 0, kInf, kInf);
}

std::vector<float> start_values(const std::vector<ORV_IL::Parameter>& parameters)
{
    std::vector<float> values;
    for (const auto& p : parameters)
        values.push_back(p.first);
    return values;
}

void expect_points_near(const Points& actual, const Points& expected, float tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, tolerance) << "point " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, tolerance) << "point " << i;
    }
}

} // namespace

TEST(ILModel, PlainPeakWithoutVariables)
{
    ORV_IL il;
    EXPECT_TRUE(il.init_parameters(2, {}).empty());
    EXPECT_EQ(il.n_parameters, 0u);
    EXPECT_EQ(il.half_span, 1.0f);
    ASSERT_EQ(il.position_knots.size(), 3u);
    EXPECT_EQ(il.position_knots[1].y, 1.0f);
    EXPECT_EQ(il.position_knots[1].x_range.l(), -0.25f);
    EXPECT_EQ(il.position_knots[1].x_range.r(), 0.25f);
    il.apply_parameters({});
    EXPECT_EQ(il.model_points(), (Points{{-1, 0}, {0, 1}, {1, 0}}));
    EXPECT_NEAR(il.y(0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(il.y(0.5f), 0.6875f, 1e-6f); // natural spline through the three points

    // The peak position as a variable: in the middle of its range, and applying the
    // start value gives the same line.
    const auto parameters = il.init_parameters(0x0042, {});
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_NEAR(parameters[0].first, 0.0f, 1e-6f);
    EXPECT_EQ(parameters[0].second, 0);
    il.apply_parameters({0.0f});
    expect_points_near(il.model_points(), {{-1, 0}, {0, 1}, {1, 0}}, 1e-6f);
}

TEST(ILModel, OptionImplicationsAndMinimumWidth)
{
    for (const unsigned bit : {ORV_IL::kOptimisePeakWidth, ORV_IL::kOptimisePeakHeight, ORV_IL::kModelPeakEdge}) {
        ORV_IL il = beam(-1, {}, 0, {}, 1, 0.0f);
        il.init_parameters(ORV_IL::kModel | bit, {});
        EXPECT_EQ(il.options, ORV_IL::kModel | ORV_IL::kModelPeak | bit);
        EXPECT_EQ(il.peak_width, 1e-10f);
    }
    ORV_IL il;
    il.init_parameters(ORV_IL::kModel, {});
    EXPECT_EQ(il.options, ORV_IL::kModel);
    EXPECT_EQ(il.peak_width, 0.5f);
}

TEST(ILModel, SpanFractions)
{
    ORV_IL il;
    il.opt_points = {-0.25f, -1.5f, -0.75f, 0.25f, 1.5f, 0.75f, 0.0f, 2.125f};
    struct Case {
        int32_t span, side;
        std::vector<float> fractions;
    };
    for (const Case& c : {Case{0, -1, {0.25f, 0.75f}}, Case{0, +1, {0.25f, 0.75f}}, Case{1, -1, {0.5f}},
                          Case{1, +1, {0.5f}}, Case{2, +1, {0.125f}}, Case{2, -1, {}}, Case{0, 0, {}}}) {
        SCOPED_TRACE(testing::Message() << c.span << " " << c.side);
        const std::vector<float> fractions = il.span_fractions(c.span, c.side);
        ASSERT_EQ(fractions.size(), c.fractions.size());
        for (size_t i = 0; i < fractions.size(); ++i)
            EXPECT_NEAR(fractions[i], c.fractions[i], 1e-6f);
    }
}

TEST(ILModel, ValueKnotsBesideThePeak)
{
    ORV_IL il;
    const auto parameters = il.init_parameters(2, {-0.5f, 0.5f});
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_NEAR(parameters[0].first, 0.0f, 1e-6f);
    EXPECT_EQ(parameters[0].second, -1);
    EXPECT_NEAR(parameters[1].first, 0.0f, 1e-6f);
    EXPECT_EQ(parameters[1].second, +1);
    ASSERT_EQ(il.value_knots.size(), 2u);
    for (const ORV_IL_Knot& knot : il.value_knots) {
        EXPECT_FLOAT_EQ(knot.y, 0.375f);
        EXPECT_FLOAT_EQ(knot.y_range.l(), 0.25f);
        EXPECT_FLOAT_EQ(knot.y_range.r(), 0.5f);
    }
    il.apply_parameters(start_values(parameters));
    expect_points_near(il.model_points(), {{-1, 0}, {-0.5f, 0.375f}, {0, 1}, {0.5f, 0.375f}, {1, 0}}, 1e-5f);
}

TEST(ILModel, SideSpans)
{
    // One right support at 1: the first right span runs from 1 to 3.
    ORV_IL il = beam(-1, {}, 0, {1}, 3);
    auto parameters = il.init_parameters(2, {1.3f});
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0].second, +1);
    ASSERT_EQ(il.value_knots.size(), 1u);
    EXPECT_EQ(il.value_knots[0].y, -0.01f);
    EXPECT_EQ(il.value_knots[0].y_range.l(), -1.0f);
    EXPECT_EQ(il.value_knots[0].y_range.r(), 0.0f);
    il.apply_parameters(start_values(parameters));
    const Points points = il.model_points();
    ASSERT_EQ(points.size(), 5u);
    EXPECT_NEAR(points[3].first, 1.6f, 1e-6f);
    EXPECT_NEAR(points[3].second, -0.01f, 1e-6f);
    EXPECT_EQ(il.y(1.0f), 0.0f); // zero at the support

    // No second right span: the entry places nothing.
    EXPECT_TRUE(il.init_parameters(2, {2.3f}).empty());

    // Lobes alternate outward: the outermost left span of two is even, so positive.
    ORV_IL two = beam(-5, {-3, -1}, 0, {}, 1);
    parameters = two.init_parameters(2, {-2.5f, -1.5f});
    ASSERT_EQ(two.value_knots.size(), 2u);
    EXPECT_EQ(two.value_knots[0].y, 0.01f); // span 2, listed first
    EXPECT_EQ(two.value_knots[1].y, -0.01f);
    two.apply_parameters(start_values(parameters));
    const Points left = two.model_points();
    EXPECT_NEAR(left[1].first, -4.0f, 1e-6f); // fraction 0.5 of span 2 (-5 to -3)
    EXPECT_NEAR(left[3].first, -2.0f, 1e-6f); // fraction 0.5 of span 1 (-3 to -1)
}

TEST(ILModel, PositionVariables)
{
    struct Case {
        unsigned options;
        std::vector<int32_t> sides;
    };
    for (const Case& c : {Case{0x0200, {+1}}, Case{0x0800, {+1}}, Case{0x0A00, {+1, +1}}, Case{0x0420, {-1, -1}},
                          Case{0x01C0, {0, 0, 0}}, Case{0x0FE0, {-1, -1, 0, 0, 0, +1, +1}}}) {
        SCOPED_TRACE(c.options);
        ORV_IL il = beam(-3, {-1}, 0, {1}, 3);
        const auto parameters = il.init_parameters(0x0002 | c.options, {});
        std::vector<int32_t> sides;
        for (const auto& p : parameters)
            sides.push_back(p.second);
        EXPECT_EQ(sides, c.sides);
        EXPECT_EQ(il.n_parameters, c.sides.size());
        // The start values give the geometry back.
        il.apply_parameters(start_values(parameters));
        for (const float x : {-1.0f, 1.0f})
            EXPECT_NEAR(il.y(x), 0.0f, 1e-5f);
        EXPECT_NEAR(il.fitted_peak, 0.0f, 1e-5f);
        EXPECT_EQ(il.model_points().front().first == -3.0f, true);
    }
    // A free end is not a fixed point of its own.
    ORV_IL il = beam(-1, {}, 0, {}, 1);
    il.init_parameters(0x0802, {});
    il.apply_parameters({5.0f});
    EXPECT_GT(il.model_points().back().first, 1.0f);
    EXPECT_LT(il.model_points().back().first, 1.25f);
    EXPECT_EQ(il.model_points().size(), 3u);
}

TEST(ILModel, RoundedPeaksAreSymmetricAndBelowTheSharpOne)
{
    constexpr unsigned peak = ORV_IL::kModel | ORV_IL::kModelPeak;
    for (const unsigned options : {peak, peak | ORV_IL::kModelPeakEdge,
                                   peak | ORV_IL::kOptimisePeakWidth | ORV_IL::kOptimisePeakHeight,
                                   peak | ORV_IL::kModelSupportWidth}) {
        SCOPED_TRACE(options);
        ORV_IL il = beam(-3, {-1}, 0, {1}, 3, 0.2f);
        // Left entries are listed outward, so that the last left knot is the one nearest
        // the peak, as the first right one is.
        const auto parameters = il.init_parameters(options, {-1.5f, -0.25f, -0.5f, 0.25f, 0.5f, 1.5f});
        il.apply_parameters(start_values(parameters));
        const Points points = il.model_points();
        for (size_t i = 1; i < points.size(); ++i)
            ASSERT_LT(points[i - 1].first, points[i].first);
        for (const auto& [x, y] : points)
            ASSERT_TRUE(std::isfinite(x) && std::isfinite(y));
        for (const float x : {0.05f, 0.3f, 0.6f, 0.9f, 1.5f, 2.5f})
            EXPECT_NEAR(il.y(x), il.y(-x), 1e-4f) << x;
        EXPECT_LT(il.y(0.0f), il.half_span);
        EXPECT_GT(il.y(0.0f), 0.5f * il.half_span);
        EXPECT_NEAR(il.y(1.0f), 0.0f, 1e-5f);
    }
}

TEST(ILModel, SupportZones)
{
    ORV_IL il = beam(-3, {-1}, 0, {1}, 3, 0.1f);
    const auto parameters = il.init_parameters(0x000A, {-1.5f, -0.5f, 0.5f, 1.5f});
    // Each side span: its fraction and two zone knots; each half of the peak's span: its
    // fraction and one zone knot.
    EXPECT_EQ(parameters.size(), 10u);
    EXPECT_EQ(il.value_knots.size(), 10u);
    il.apply_parameters(start_values(parameters));
    std::vector<float> xs;
    for (const auto& point : il.model_points())
        xs.push_back(point.first);
    // The halves of the peak's span: a zone knot at the width from the support, the
    // fraction over the rest of the half.
    const std::vector<float> expected = {-3.0f, -2.9f, -2.0f, -1.1f, -1.0f, -0.9f, -0.45f, 0.0f,
                                         0.45f, 0.9f,  1.0f,  1.1f,  2.0f,  2.9f,  3.0f};
    ASSERT_EQ(xs.size(), expected.size());
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i], expected[i], 1e-5f) << i;
}

TEST(ILModel, EquidistantMethod)
{
    for (const unsigned method : {0u, 1u}) {
        SCOPED_TRACE(method);
        ORV_IL il;
        il.interp_method = method;
        il.default_knots(0x0001, 3);
        il.apply_parameters({0.5f, 1.0f, 0.5f});
        const Points expected = {{-1, 0}, {-0.5f, 0.5f}, {0, 1}, {0.5f, 0.5f}, {1, 0}};
        expect_points_near(il.sampled_points(0.0f), expected, 1e-6f);
        EXPECT_TRUE(il.model_points().empty());
        if (method == 0)
            EXPECT_NEAR(il.y(0.25f), 0.75f, 1e-6f);
        else
            EXPECT_GT(il.y(0.25f), 0.75f); // the spline bulges over the chord
    }
}

TEST(ILModel, WrongNumberOfValues)
{
    ORV_IL il;
    il.init_parameters(2, {-0.5f});
    EXPECT_EQ(error_text<std::invalid_argument>([&] { il.apply_parameters({}); }), "ORV_IL::apply_parameters()");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { il.apply_parameters({1, 2}); }), "ORV_IL::apply_parameters()");
    // Knots that do not fit the geometry (a cleared line) are refused too.
    il.clear();
    EXPECT_EQ(error_text<std::invalid_argument>([&] { il.apply_parameters({0}); }), "ORV_IL::apply_parameters()");
}

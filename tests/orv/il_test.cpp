#include "orv/orv_il.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "allocation_limit.h"
#include "error_text.h"
#include "stream_builder.h"
#include "utils/convert.h"

using orv_test::error_text;
using orv_test::read_from;
using orv_test::Stream_Builder;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

ORV_IL line_over(float xL, float xR, float peak, float dx = 0.01f)
{
    return ORV_IL(xL, {}, peak, {}, xR, dx, 0.5f, 1, 0, kInf, kInf);
}

const Timestamp kTime = Convert::make_time(2010, 5, 6, 12, 30, 0);

} // namespace

TEST(IL, DefaultShapeIsTheUnitTriangle)
{
    const ORV_IL il;
    EXPECT_EQ(il.class_name(), "il");
    EXPECT_EQ(il.version(), 25u);
    EXPECT_EQ(il.xL(), -1.0f);
    EXPECT_EQ(il.xR(), 1.0f);
    const std::vector<float> v = il.values();
    ASSERT_EQ(v.size(), 201u);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[200], 0.0f);
    EXPECT_FLOAT_EQ(v[100], 1.0f);
    EXPECT_NEAR(il.y(0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(il.y(0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(il.y(-0.25f), 0.75f, 1e-6f);
    EXPECT_EQ(il.y(1.5f), 0.0f);
    const auto samples = il.sampled_points(0.0f);
    ASSERT_EQ(samples.size(), 201u);
    EXPECT_EQ(samples.front().first, -1.0f);
    EXPECT_FLOAT_EQ(samples[150].first, 0.5f);
    EXPECT_TRUE(il.model_points().empty());
    EXPECT_EQ(il.lane, -1);
    EXPECT_EQ(il.options, 1u);
    EXPECT_EQ(il.peak_width, 0.5f);
}

TEST(IL, ApexPlacement)
{
    struct Case {
        float xL, xR, peak, apex, height;
    };
    // Both ends on one side of 0: apex midway whatever the peak; across 0: at the peak.
    for (const Case c : {Case{2, 6, 0, 4, 0.5f}, Case{2, 6, 5, 4, 0.5f}, Case{-6, -2, -5, -4, 0.5f},
                         Case{-2, 6, 1, 1, 0.25f}, Case{-1, 3, -0.5f, -0.5f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.xL << " " << c.xR << " " << c.peak);
        const ORV_IL il = line_over(c.xL, c.xR, c.peak);
        EXPECT_NEAR(il.y(c.apex), c.height, 1e-5f);
        EXPECT_NEAR(il.y(c.apex - 0.5f), c.height * (1.0f - 0.5f / (c.apex - c.xL)), 1e-5f);
        EXPECT_NEAR(il.y(c.apex + 0.5f), c.height * (1.0f - 0.5f / (c.xR - c.apex)), 1e-5f);
        EXPECT_EQ(il.values().front(), 0.0f);
        EXPECT_EQ(il.values().back(), 0.0f);
    }
}

TEST(IL, GridStartsAtTheLeftEnd)
{
    const ORV_IL il = line_over(0.004f, 1.0f, 0.0f);
    const auto samples = il.sampled_points(0.0f);
    ASSERT_EQ(samples.size(), 101u); // indices 0 to 100
    EXPECT_EQ(samples.front().first, 0.004f);
    EXPECT_FLOAT_EQ(samples[1].first, 0.014f);
}

TEST(IL, ShapesThatCannotBeBuilt)
{
    EXPECT_EQ(error_text<std::invalid_argument>([] { line_over(3, 3, 0); }), "ORV_IL::generate_default_il()");
    EXPECT_EQ(error_text<std::invalid_argument>([] { line_over(4, 3, 0); }), "ORV_IL::generate_default_il()");
    // A step that gives no grid, or one too fine for the ends.
    EXPECT_EQ(error_text<std::invalid_argument>([] { line_over(-1, 1, 0, 0.0f); }), "ORV_IL::generate_default_il()");
    EXPECT_EQ(error_text<std::invalid_argument>([] { line_over(-1, 1, 0, 1e-9f); }), "ORV_IL::generate_default_il()");
    // Across 0 with the peak outside the ends: the triangle is no function.
    EXPECT_EQ(error_text<std::invalid_argument>([] { line_over(-2, 6, 7); }), "vu::irregular_interpolation()");
}

TEST(IL, DefaultKnots)
{
    ORV_IL il;
    const auto knots = il.default_knots(0x0001, 3);
    ASSERT_EQ(knots.size(), 3u);
    const float expected[] = {0.5f, 1.0f, 0.5f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(knots[i].first, expected[i], 1e-6f);
        EXPECT_EQ(knots[i].second, 1);
    }
    EXPECT_EQ(il.n_parameters, 3u);
    EXPECT_EQ(il.options, 1u);
    EXPECT_TRUE(il.default_knots(0x0001, 0).empty());
    EXPECT_EQ(il.n_parameters, 0u);
}

TEST(IL, FileNames)
{
    ORV_IL il;
    il.il_timestamp = kTime;
    EXPECT_EQ(il.filename(), "2010-05-06-12-30-00-000_1_0.il");
    il.lane = 0;
    il.number = 4;
    EXPECT_EQ(il.filename(), "2010-05-06-12-30-00-000_5_1.il");

    il.set_filename("lane2.txt");
    EXPECT_EQ(il.filename(), "lane2.il");
    il.set_filename("dir.v2/noext");
    EXPECT_EQ(il.filename(), "dir.il");
    il.set_filename("noext");
    EXPECT_EQ(il.filename(), "noext.il");

    ORV_IL_M1 m1;
    m1.set_filename("lane2.txt");
    EXPECT_EQ(m1.filename(), "lane2.m1il");
    m1.il_timestamp = kTime;
    m1.file_name.clear();
    EXPECT_EQ(m1.filename(), "2010-05-06-12-30-00-000_1_0.m1il");

    // Without an own name or time stamp: the object's rule.
    ORV_IL cleared;
    cleared.clear();
    EXPECT_EQ(cleared.filename(), cleared.timestamp().date_time_string("-", true) + ".il");
}

TEST(IL, ClearKeepsGeometryAndOptions)
{
    ORV_IL il(-3, {-1.5f}, 0.5f, {2}, 4, 0.01f, 0.3f, 2, 1, 0.5f, -0.5f);
    il.opt_points = {-0.5f, 0.5f};
    il.init_parameters(2, il.opt_points);
    il.apply_parameters(std::vector<float>(il.n_parameters, 0.0f));
    il.number = 3;
    il.lane = 1;
    ASSERT_FALSE(il.model_points().empty());
    il.clear();
    EXPECT_TRUE(il.values().empty());
    EXPECT_TRUE(il.left_supports().empty());
    EXPECT_TRUE(il.right_supports().empty());
    EXPECT_TRUE(il.position_knots.empty());
    EXPECT_TRUE(il.value_knots.empty());
    EXPECT_TRUE(il.model_points().empty());
    EXPECT_EQ(il.il_timestamp.time_value(), ACE_Time_Value::zero);
    EXPECT_EQ(il.number, 0u);
    EXPECT_EQ(il.lane, -1);
    EXPECT_EQ(il.xL(), -3.0f);
    EXPECT_EQ(il.xR(), 4.0f);
    EXPECT_EQ(il.peak(), 0.5f);
    EXPECT_EQ(il.options, 2u);
    EXPECT_EQ(il.opt_points, (std::vector<float>{-0.5f, 0.5f}));
}

TEST(IL, IdentityOfCopies)
{
    const ORV_IL_M1 m1;
    const std::unique_ptr<ORV_Object> clone(m1.clone());
    EXPECT_EQ(typeid(*clone), typeid(ORV_IL_M1));
    EXPECT_EQ(clone->class_name(), "m1il");
    const std::unique_ptr<ORV_Object> created(m1.create());
    EXPECT_EQ(typeid(*created), typeid(ORV_IL_M1));

    ORV_IL_Knot knot(1.5f, -2.0f);
    knot.x_range = Intrvl<float>(1, 2);
    knot.y_range = Intrvl<float>(-3, 0);
    knot.set_path("a/b.il_knot");
    const auto copy = knot.copy();
    EXPECT_EQ(copy->x, 1.5f);
    EXPECT_EQ(copy->y, -2.0f);
    EXPECT_EQ(copy->x_range.r(), 2.0f);
    EXPECT_EQ(copy->y_range.l(), -3.0f);
    EXPECT_EQ(copy->path(), ""); // a copied knot has a base part of its own
    EXPECT_EQ(copy->class_name(), "il_knot");
}

TEST(IL, StreamRoundTrip)
{
    ORV_IL il(-4, {-2.5f, -1.5f}, 0.25f, {1.75f}, 3, 0.02f, 0.4f, 2, 1, 0.5f, -0.25f);
    il.il_timestamp = Timestamp(1273149000, 250000);
    il.number = 7;
    il.lane = 2;
    il.file_name = "not.carried.il";
    ORV_Vehicle vehicle;
    vehicle.lane = 2;
    vehicle.axles.emplace_back(10.0f, 0.0f, 0.1f, 1.0f, 2.0f, 0.0f);
    il.vehicles = {vehicle};
    il.init_parameters(0x0046, {-0.5f, 0.25f, 1.5f, -2.5f});
    il.apply_parameters(std::vector<float>(il.n_parameters, 0.3f));

    const orv_test::Bytes bytes = orv_test::marshalled(il);
    ORV_IL back;
    back.file_name = "kept.il";
    bool good = false;
    read_from(bytes, back, 25, &good);
    EXPECT_TRUE(good);
    EXPECT_EQ(orv_test::marshalled(back), bytes);
    EXPECT_EQ(back.file_name, "kept.il");
    EXPECT_EQ(back.left_supports(), il.left_supports());
    EXPECT_EQ(back.model_points(), il.model_points());
    EXPECT_EQ(back.position_knots.size(), il.position_knots.size());
    EXPECT_EQ(back.value_knots.back().y_range.l(), il.value_knots.back().y_range.l());
    EXPECT_EQ(back.vehicles.size(), 1u);
    EXPECT_EQ(back.left_derivative, 0.5f);
    EXPECT_EQ(back.right_derivative, -0.25f);
    EXPECT_FLOAT_EQ(back.y(0.1f), il.y(0.1f));

    // The M1 line writes and reads the same form.
    ORV_IL_M1 m1;
    read_from(bytes, m1, 25, &good);
    EXPECT_TRUE(good);
    EXPECT_EQ(orv_test::marshalled(m1), bytes);
}

TEST(IL, OldStreamsTakeTheEndsFromTheLine)
{
    // Version 16: time stamp, number, vehicles, lane, then a line of the old form
    // (dx, x0, values) and nothing more.
    const orv_test::Bytes bytes = Stream_Builder()
                                      .ul(1273149000)
                                      .ul(0)
                                      .ul(3)
                                      .ul(0)
                                      .ul(1)
                                      .f(0.5f)
                                      .f(-2.0f)
                                      .ul(5)
                                      .floats({0, 1, 2, 1, 0})
                                      .bytes();
    ORV_IL il;
    il.peak_width = 0.9f;
    bool good = false;
    read_from(bytes, il, 16, &good);
    EXPECT_TRUE(good);
    EXPECT_EQ(il.xL(), -2.0f);
    EXPECT_EQ(il.xR(), 0.0f);
    EXPECT_EQ(il.number, 3u);
    EXPECT_EQ(il.lane, 1);
    EXPECT_EQ(il.peak_width, 0.9f); // not in the stream
    EXPECT_FLOAT_EQ(il.y(-1.25f), 1.5f);
    EXPECT_EQ(il.left_derivative, kInf);
}

// The stream of a default line without its last `n` bytes, then `tail`.
orv_test::Bytes default_stream_with_tail(size_t n, const orv_test::Bytes& tail)
{
    const orv_test::Bytes all = orv_test::marshalled(ORV_IL());
    orv_test::Bytes cut(all.begin(), all.end() - n);
    cut.insert(cut.end(), tail.begin(), tail.end());
    return cut;
}

TEST(IL, ReaderRefusesCountsAndKeepsFirstKeys)
{
    // A default line ends in: knot counts (2), point count, half span, opt_points count,
    // two derivatives.
    const size_t knots_on = 7 * 4, points_on = 5 * 4;
    {
        ORV_IL il;
        il.position_knots.resize(2);
        const orv_test::Bytes bytes = default_stream_with_tail(knots_on, Stream_Builder().ul(0x40000000).bytes());
        orv_test::Allocation_Limit limit(1 << 20);
        EXPECT_EQ(error_text<std::underflow_error>([&] { read_from(bytes, il, 25); }),
                  "Invalid ACE_Message_Block contents");
        EXPECT_EQ(il.position_knots.size(), 2u);
    }
    {
        ORV_IL il;
        const orv_test::Bytes bytes = default_stream_with_tail(points_on, Stream_Builder().ul(1000).bytes());
        EXPECT_EQ(error_text<std::underflow_error>([&] { read_from(bytes, il, 25); }),
                  "Invalid ACE_Message_Block contents");
    }
    // Repeated model-point abscissae: the first wins; one that is no number has no place.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const orv_test::Bytes bytes = default_stream_with_tail(points_on, Stream_Builder()
                                                                          .ul(4)
                                                                          .floats({0.5f, 1.0f, nan, 4.0f, 0.5f, 2.0f, -1.0f, 3.0f})
                                                                          .f(0.0f)
                                                                          .ul(0)
                                                                          .f(kInf)
                                                                          .f(kInf)
                                                                          .bytes());
    ORV_IL il;
    bool good = false;
    read_from(bytes, il, 25, &good);
    EXPECT_TRUE(good);
    EXPECT_EQ(il.model_points(), (std::vector<std::pair<float, float>>{{-1.0f, 3.0f}, {0.5f, 1.0f}}));
}

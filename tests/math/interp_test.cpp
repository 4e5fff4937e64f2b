#include "math/Interp.h"

#include "error_text.h"
#include "reference_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

using orv_test::error_text;

namespace {

constexpr double kNatural = std::numeric_limits<double>::infinity();

TEST(Interp, AgreesWithScipyOnAscendingAndDescendingTables)
{
    for (const auto& r : reference::load("interp_reference.txt")) {
        const auto x = r.floats("x"), y = r.floats("y"), q = r.floats("q");
        Interp::Linear linear(x, y);
        Interp::Spline natural(x, y, 1e99, 1e99);
        Interp::Spline clamped(x, y, r.param("yp1"), r.param("ypn"));
        for (const auto& [name, interp] :
             {std::pair<const char*, Interp::Base*>{"linear", &linear}, {"natural", &natural}, {"clamped", &clamped}}) {
            const auto& expected = r.array(name);
            for (size_t i = 0; i < q.size(); ++i)
                EXPECT_NEAR(expected[i], interp->interp(q[i]), 1e-9 * (1.0 + std::abs(expected[i])))
                    << r.label() << " " << name << " at " << q[i];
        }
    }
}

TEST(Linear, WorkedExamples)
{
    struct Case {
        std::vector<float> x, y;
        float at;
        double value;
    };
    const Case cases[] = {
        {{0, 1, 2}, {0, 10, 20}, 0.5f, 5.0},
        {{0, 1, 2}, {0, 10, 20}, -1.0f, -10.0}, // first segment extrapolated
        {{0, 1, 2}, {0, 10, 20}, 3.0f, 30.0},   // last segment extrapolated
        {{0, 1, 2}, {0, 10, 20}, 2.0f, 20.0},
        {{2, 1, 0}, {20, 10, 0}, 0.5f, 5.0},    // descending
        {{0, 1, 1}, {0, 1, 5}, 1.5f, 1.0},      // zero-width segment: its left ordinate
    };
    for (const auto& c : cases) {
        Interp::Linear linear(c.x, c.y);
        EXPECT_DOUBLE_EQ(c.value, linear.interp(c.at)) << "at " << c.at;
    }
}

TEST(Linear, SeesValuesChangedInPlace)
{
    std::vector<float> x{0, 1}, y{0, 2};
    Interp::Linear linear(x, y);
    EXPECT_DOUBLE_EQ(1.0, linear.interp(0.5f));
    y[1] = 4;
    EXPECT_DOUBLE_EQ(2.0, linear.interp(0.5f));
}

TEST(Spline, NaturalSplineReproducesStraightLines)
{
    const std::vector<float> x2{1, 3}, y2{2, 6};
    const std::vector<float> x5{0, 0.5f, 2, 3, 7}, y5{1, 2, 5, 7, 15};
    for (double end : {1e99, kNatural}) {
        Interp::Spline two(x2, y2, end, end);
        Interp::Spline five(x5, y5, end, end);
        for (float at : {-1.0f, 0.0f, 0.25f, 1.3f, 2.5f, 6.0f, 8.0f}) {
            EXPECT_NEAR(2.0 * at, two.interp(at), 1e-12) << at;
            EXPECT_NEAR(2.0 * at + 1.0, five.interp(at), 1e-12) << at;
        }
    }
}

TEST(Spline, ClampedEndsTakeTheGivenSlopes)
{
    const std::vector<float> x{0, 1, 2}, y{0, 1, 0};
    Interp::Spline spline(x, y, 0.0, 0.0);
    const double h = 1e-4;
    // one-sided differences at both ends
    EXPECT_NEAR(0.0, (spline.interp(static_cast<float>(h)) - spline.interp(0.0f)) / h, 1e-3);
    EXPECT_NEAR(0.0, (spline.interp(2.0f) - spline.interp(static_cast<float>(2.0 - h))) / h, 1e-3);
    EXPECT_DOUBLE_EQ(1.0, spline.interp(1.0f));
}

// Shows whether the next search will hunt.
struct ProbedSpline : Interp::Spline {
    using Interp::Spline::Spline;
    bool will_hunt() const { return correlated_ != 0; }
};

TEST(Interp, SequentialRequestsHuntAndGiveTheValuesOfBisection)
{
    std::vector<float> x(1000), y(1000);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<float>(i) * 0.37f;
        y[i] = std::sin(static_cast<float>(i) * 0.1f);
    }
    ProbedSpline sequential(x, y, 1e99, 1e99);
    struct Step {
        float at;
        bool hunts_next;
    };
    // steps of at most one interval keep the searches correlated; a jump makes the next one bisect
    const Step steps[] = {{0.1f, true}, {0.2f, true}, {0.3f, true}, {0.5f, true}, {0.8f, true},
                          {300.0f, false}, {300.2f, true}, {299.9f, true}, {5.0f, false},
                          {369.0f, false}, {400.0f, true}, {-3.0f, false}, {-2.0f, true}};
    for (const auto& s : steps) {
        ProbedSpline fresh(x, y, 1e99, 1e99);
        EXPECT_EQ(fresh.locate(s.at), ProbedSpline(x, y).hunt(s.at)) << s.at;
        EXPECT_DOUBLE_EQ(fresh.interp(s.at), sequential.interp(s.at)) << s.at;
        EXPECT_EQ(s.hunts_next, sequential.will_hunt()) << s.at;
    }
}

TEST(Interp, ShortTablesAndZeroWidthSplineSegmentsFail)
{
    const std::vector<float> one{1}, none;
    Interp::Linear single(one, one);
    EXPECT_EQ("Base::locate()", error_text<std::runtime_error>([&] { single.interp(1.0f); }));
    EXPECT_EQ("Base::locate()", error_text<std::runtime_error>([&] { single.locate(1.0); }));
    EXPECT_EQ("Base::hunt()", error_text<std::runtime_error>([&] { single.hunt(1.0); }));

    // a spline over fewer than two points builds but cannot evaluate
    Interp::Spline empty(none, none, 1e99, 1e99);
    EXPECT_EQ("Base::locate()", error_text<std::runtime_error>([&] { empty.interp(0.0f); }));

    const std::vector<float> x{1, 1}, y{2, 3};
    Interp::Spline flat(x, y, 1e99, 1e99);
    for (float at : {0.0f, 1.0f, 2.0f})
        EXPECT_EQ("Spline::rawinterp()", error_text<std::runtime_error>([&] { flat.interp(at); })) << at;
}

TEST(Interp, TableShorterInOrdinatesUsesOnlyThePairedPoints)
{
    const std::vector<float> x{0, 1, 2, 3}, y{0, 10};
    Interp::Linear linear(x, y);
    EXPECT_DOUBLE_EQ(25.0, linear.interp(2.5f)); // the segment [0, 1] extrapolated
}

} // namespace

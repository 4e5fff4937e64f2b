#include "orv/orv_interpolating_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "cdr_bytes.h"
#include "error_text.h"
#include "orv/orv_marshal_demarshal.h"

namespace {

using Floats = std::vector<float>;
using Points = std::vector<std::pair<float, float>>;
using IV = ORV_Interpolating_Vector;
const float inf = std::numeric_limits<float>::infinity();

using orv_test::error_text;

Floats abscissae_of(const IV& v)
{
    Floats x;
    for (const auto& p : v.points(0.0f))
        x.push_back(p.first);
    return x;
}

orv_test::Bytes bytes_of(const IV& v)
{
    ORV_Output_CDR out;
    v.marshal(out);
    return orv_test::cdr_bytes(out);
}

IV read_back(const orv_test::Bytes& bytes, unsigned version)
{
    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    IV v;
    v.demarshal(in, version);
    return v;
}

// The three samples 0, 10, 20 at 0, 1, 2.
IV ramp() { return IV(Floats{0, 10, 20}, 1.0f, 0.0f); }

TEST(InterpolatingVector, IdentityAndDefaults)
{
    IV v;
    EXPECT_EQ("interpolating_vector", v.class_name());
    EXPECT_EQ(IV::static_class_name(), v.class_name());
    EXPECT_EQ(25u, v.version());
    std::unique_ptr<ORV_Object> made(v.create());
    EXPECT_EQ("interpolating_vector", made->class_name());
    // dx 1, x0 0, no samples, linear, natural ends
    EXPECT_EQ(orv_test::hex("0000803f 00000000 00000000 00000000 00000000 0000807f 0000807f"), bytes_of(v));
    EXPECT_EQ("ORV_Interpolating_Vector::y()", error_text<std::range_error>([&] { v.y(0.0f); }));
}

TEST(InterpolatingVector, RegularGridIsComputedFromTheIndex)
{
    EXPECT_EQ((Floats{2, 2.5f, 3}), abscissae_of(IV(Floats{5, 6, 7}, 0.5f, 2.0f)));
    EXPECT_TRUE(abscissae_of(IV(Floats{}, 0.5f, 2.0f)).empty());
    // 0.1 added a thousand times drifts; i * dx + x0 rounded once does not
    const IV fine(Floats(1001, 1.0f), 0.1f, 0.0f);
    EXPECT_EQ(static_cast<float>(1000 * static_cast<double>(0.1f)), fine.last_x());
}

TEST(InterpolatingVector, EvaluationInsideAndOutside)
{
    struct Case {
        float x;
        bool extrapolate, hold;
        float y;
    };
    const Case cases[] = {
        {0.5f, false, false, 5},  {2.0f, false, false, 20},  {5.0f, false, false, 0},
        {5.0f, true, false, 50},  {5.0f, true, true, 20},    {-1.0f, false, false, 0},
        {-1.0f, true, false, -10}, {-1.0f, true, true, 0},
    };
    const IV v = ramp();
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.y, v.y(c.x, c.extrapolate, c.hold)) << c.x << " " << c.extrapolate << c.hold;
}

TEST(InterpolatingVector, OneSampleHoldsOutsideAndCannotInterpolate)
{
    const IV one(Floats{7}, 1.0f, 3.0f);
    EXPECT_FLOAT_EQ(7.0f, one.y(10.0f, true, false));
    EXPECT_FLOAT_EQ(7.0f, one.y(-10.0f, true, false));
    EXPECT_EQ("Base::locate()", error_text<std::runtime_error>([&] { one.y(3.0f); }));
}

TEST(InterpolatingVector, FailuresOfEvaluation)
{
    IV zero_step(Floats{1, 2}, 0.0f, 0.0f);
    EXPECT_EQ("ORV_Interpolating_Vector::y()", error_text<std::range_error>([&] { zero_step.y(0.0f); }));
    IV unknown(Floats{0, 1, 2}, Floats{0, 1, 2}, 2u);
    EXPECT_EQ("ORV_Interpolating_Vector::y()", error_text<std::range_error>([&] { unknown.y(1.0f); }));
    IV flat_spline(Floats{0, 1, 1}, Floats{0, 1, 2}, 1u);
    EXPECT_EQ("Spline::rawinterp()", error_text<std::runtime_error>([&] { flat_spline.y(1.0f); }));
    // a straight line through two samples at one abscissa has no slope to extrapolate on
    IV flat_end(Floats{0, 1, 1}, Floats{0, 1, 2}, 0u);
    EXPECT_EQ("ORV_Interpolating_Vector::y()", error_text<std::range_error>([&] { flat_end.y(5.0f, true); }));
}

TEST(InterpolatingVector, SplineUsesItsEndDerivatives)
{
    const Floats x{0, 1, 2, 4}, y{0, 1, 0, 2};
    const IV natural(x, y, 1u);
    const IV clamped(x, y, 0.5f, -1.0f);
    Interp::Spline natural_ref(x, y, 1e99, 1e99);
    Interp::Spline clamped_ref(x, y, 0.5, -1.0);
    for (float at : {0.0f, 0.3f, 1.5f, 2.0f, 3.7f, 4.0f}) {
        EXPECT_FLOAT_EQ(static_cast<float>(natural_ref.interp(at)), natural.y(at)) << at;
        EXPECT_FLOAT_EQ(static_cast<float>(clamped_ref.interp(at)), clamped.y(at)) << at;
    }
}

TEST(InterpolatingVector, Integrals)
{
    const IV v = ramp();
    IV negated = v;
    negated.scale(-1.0f);
    EXPECT_FLOAT_EQ(20.0f, v.integral());
    EXPECT_FLOAT_EQ(-20.0f, negated.integral());
    EXPECT_FLOAT_EQ(20.0f, negated.integral(true));
    EXPECT_FLOAT_EQ(0.0f, IV(Floats{5}, 1.0f, 0.0f).integral());

    struct Range {
        float l, r, integral;
    };
    // over a range: the part of the range inside the samples, end segments cut
    const Range ranges[] = {{0, 2, 20}, {0.5f, 1.5f, 10}, {-5, 0.5f, 1.25f}, {1, 9, 15}, {3, 4, 0}};
    for (const auto& r : ranges)
        EXPECT_FLOAT_EQ(r.integral, v.integral(false, Intrvl<float>(r.l, r.r))) << r.l << ".." << r.r;
}

TEST(InterpolatingVector, ScaleIntegral)
{
    IV v = ramp();
    EXPECT_FLOAT_EQ(20.0f, v.scale_integral(1.0f));
    EXPECT_FLOAT_EQ(1.0f, v.integral());
    EXPECT_FLOAT_EQ(0.5f, v.y(1.0f)); // the interpolator follows the new ordinates

    IV zeros(Floats{0, 0, 0}, 1.0f, 0.0f);
    EXPECT_EQ("ORV_Interpolating_Vector::scale_integral()",
              error_text<std::range_error>([&] { zeros.scale_integral(1.0f); }));
    EXPECT_EQ((Floats{0, 0, 0}), zeros.y_values());
}

TEST(InterpolatingVector, Resample)
{
    IV v = ramp();
    v.resample(5);
    EXPECT_EQ((Floats{0, 5, 10, 15, 20}), v.y_values());
    EXPECT_EQ((Floats{0, 0.5f, 1, 1.5f, 2}), abscissae_of(v));
    EXPECT_FLOAT_EQ(12.5f, v.y(1.25f));

    IV two = ramp();
    two.resample(2);
    EXPECT_EQ((Floats{0, 20}), two.y_values());
    EXPECT_EQ((Floats{0, 2}), abscissae_of(two));
    EXPECT_FLOAT_EQ(10.0f, two.y(1.0f)); // dx is now the whole range

    for (auto [vector, n] : {std::pair{ramp(), 1u}, std::pair{IV(), 3u}, std::pair{IV(Floats{1, 2}, 0.0f, 0.0f), 3u}}) {
        const Floats before = vector.y_values();
        EXPECT_EQ("ORV_Interpolating_Vector::resample()", error_text<std::range_error>([&] { vector.resample(n); }));
        EXPECT_EQ(before, vector.y_values());
    }
}

TEST(InterpolatingVector, Points)
{
    const IV v = ramp();
    EXPECT_EQ((Points{{0, 0}, {1, 10}, {2, 20}}), v.points(0.0f));
    // the end points carry 0 whatever the ordinates there; interior points below last_x
    EXPECT_EQ((Points{{0, 0}, {0.5f, 5}, {1, 10}, {1.5f, 15}, {2, 0}}), v.points(0.5f));
    EXPECT_EQ((Points{{0, 0}, {0.75f, 7.5f}, {1.5f, 15}, {2, 0}}), v.points(0.75f));
    EXPECT_EQ((Points{{0, 0}, {2, 0}}), v.points(-1.0f));
}

TEST(InterpolatingVector, StreamFormAndVersions)
{
    // dx 0.5, x0 2, one value 7 at 2, method 0, natural ends
    EXPECT_EQ(orv_test::hex("0000003f 00000040 01000000 0000e040 01000000 00000040 00000000 0000807f 0000807f"),
              bytes_of(IV(Floats{7}, 0.5f, 2.0f)));

    // a linear vector comes back on its regular grid, whatever abscissae it carried
    const IV irregular(Floats{1, 2, 5}, Floats{0, 10, 20}, 0u);
    EXPECT_EQ((Floats{1, 2, 3}), abscissae_of(read_back(bytes_of(irregular), 25)));

    // a spline keeps its abscissae and end derivatives
    const IV spline(Floats{1, 2, 5}, Floats{0, 10, 20}, 3.0f, -2.0f);
    const IV spline_back = read_back(bytes_of(spline), 25);
    EXPECT_EQ(bytes_of(spline), bytes_of(spline_back));
    EXPECT_FLOAT_EQ(spline.y(3.3f), spline_back.y(3.3f));

    // version 23: no derivatives (natural ends); version 17: values on the grid of dx and x0 only
    ORV_Output_CDR v23;
    for (float f : {1.0f, 1.0f})
        ::marshal(v23, f);
    ::marshal(v23, Floats{0, 10, 20});
    ::marshal(v23, Floats{1, 2, 5});
    ::marshal(v23, 1u);
    const IV old_spline = read_back(orv_test::cdr_bytes(v23), 23);
    EXPECT_EQ(bytes_of(IV(Floats{1, 2, 5}, Floats{0, 10, 20}, 1u)), bytes_of(old_spline));

    ORV_Output_CDR v17;
    for (float f : {0.5f, 2.0f})
        ::marshal(v17, f);
    ::marshal(v17, Floats{0, 10, 20});
    const IV oldest = read_back(orv_test::cdr_bytes(v17), 17);
    EXPECT_EQ((Floats{2, 2.5f, 3}), abscissae_of(oldest));
    EXPECT_FLOAT_EQ(5.0f, oldest.y(2.25f));
}

TEST(InterpolatingVector, DamagedStreams)
{
    const auto bytes = bytes_of(IV(Floats{1, 2, 5}, Floats{0, 10, 20}, 1u));
    // cut inside the values: the count cannot be backed by the bytes left
    const orv_test::Bytes cut(bytes.begin(), bytes.begin() + 14);
    EXPECT_EQ("Invalid ACE_Message_Block contents",
              error_text<std::underflow_error>([&] { read_back(cut, 25); }));

    // three ordinates but one abscissa: evaluation stays on the pairs it has
    ORV_Output_CDR out;
    for (float f : {1.0f, 0.0f})
        ::marshal(out, f);
    ::marshal(out, Floats{4, 5, 6});
    ::marshal(out, Floats{0});
    ::marshal(out, 1u);
    for (float f : {inf, inf})
        ::marshal(out, f);
    const IV odd = read_back(orv_test::cdr_bytes(out), 25);
    EXPECT_FLOAT_EQ(4.0f, odd.y(3.0f, true, false));
    EXPECT_EQ("Base::locate()", error_text<std::runtime_error>([&] { odd.y(0.0f); }));
    EXPECT_EQ((Points{{0, 4}}), odd.points(0.0f));
}

TEST(InterpolatingVector, CopiesAndMovesInterpolateOnTheirOwnSamples)
{
    auto source = std::make_unique<IV>(Floats{0, 1, 2, 4}, Floats{0, 10, 0, 20}, 1u);
    const float at = 1.5f;
    const float expected = source->y(at); // builds the source's interpolator
    IV copy(*source);
    std::unique_ptr<ORV_Object> cloned(source->clone());
    IV assigned = ramp();
    EXPECT_FLOAT_EQ(15.0f, assigned.y(at)); // its own interpolator, over its old samples
    assigned = *source;
    source->scale(100.0f);
    EXPECT_FLOAT_EQ(100.0f * expected, source->y(at));
    source.reset(); // the copies must not refer to anything of it

    EXPECT_FLOAT_EQ(expected, copy.y(at));
    EXPECT_FLOAT_EQ(expected, dynamic_cast<IV&>(*cloned).y(at));
    EXPECT_FLOAT_EQ(expected, assigned.y(at));

    IV moved(std::move(copy));
    EXPECT_FLOAT_EQ(expected, moved.y(at));
    IV move_assigned = ramp();
    move_assigned.y(at);
    move_assigned = std::move(moved);
    EXPECT_FLOAT_EQ(expected, move_assigned.y(at));
}

TEST(InterpolatingVector, ClearKeepsTheSettings)
{
    IV v(Floats{1, 2}, 0.5f, 3.0f);
    v.y(3.2f);
    v.clear();
    EXPECT_TRUE(v.y_values().empty());
    EXPECT_TRUE(v.points(0.0f).empty());
    EXPECT_EQ(orv_test::hex("0000003f 00004040 00000000 00000000 00000000 0000807f 0000807f"), bytes_of(v));
}

} // namespace

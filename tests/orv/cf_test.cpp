#include "orv/orv_cf.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "object_bytes.h"
#include "orv/orv_conf.h"
#include "orv/orv_vehicle.h"
#include "stream_builder.h"

using orv_test::Bytes;
using orv_test::error_text;
using orv_test::object_bytes;
using orv_test::read_object;
using orv_test::Stream_Builder;

namespace {

using Floats = std::vector<float>;

// A calibration from the lines of one section "[s]".
ORV_CF cf_from(const std::vector<std::string>& lines)
{
    ORV_Conf conf;
    std::vector<std::string> all{"[s]"};
    all.insert(all.end(), lines.begin(), lines.end());
    conf.object_lines(all);
    return ORV_CF(conf, "s");
}

ORV_Vehicle vehicle(const Floats& bw, const std::string& groups, const float& v = 20.0f, const float& temp = 20.0f)
{
    ORV_Vehicle veh;
    for (const float w : bw) {
        ORV_Axle axle;
        axle.bw = w;
        veh.axles.push_back(axle);
    }
    veh.groups = groups;
    veh.set_v(v, 1);
    veh.temp = temp;
    return veh;
}

Floats weights(const ORV_Vehicle& veh)
{
    return veh.axle_weights();
}

void expect_weights(const ORV_Vehicle& veh, const Floats& expected)
{
    const Floats got = weights(veh);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_FLOAT_EQ(got[i], expected[i]) << "axle " << i;
}

TEST(CF, DefaultsAndAFactorAlone)
{
    const ORV_CF defaults;
    EXPECT_EQ(defaults.cf, 1.0f);
    EXPECT_FALSE(defaults.speed_comp || defaults.temp_comp || defaults.adjust_w1 || defaults.adjust_w1_speed_comp ||
                 defaults.adjust_w1_across_all_axles);
    EXPECT_EQ(defaults.adjust_w1_pct, 0.0f);
    EXPECT_TRUE(defaults.speed_curve.first.empty() && defaults.temp_curve.second.empty());
    EXPECT_TRUE(defaults.axle_factors.empty());

    const ORV_CF cf = cf_from({"cf=0.95"});
    EXPECT_EQ(cf.cf, 0.95f);
    EXPECT_FALSE(cf.speed_comp || cf.temp_comp || cf.adjust_w1);
    ORV_Vehicle veh = vehicle({100, 50, 0}, "111");
    EXPECT_FALSE(cf.apply(veh));
    expect_weights(veh, {95, 47.5f, 0});
    EXPECT_EQ(veh.flags, 0u);
}

TEST(CF, MissingFactorFails)
{
    EXPECT_THROW(cf_from({"cf_speed_comp_enabled=false"}), std::invalid_argument);
}

TEST(CF, SpeedCurveInterpolatesAndHoldsItsEnds)
{
    const ORV_CF cf = cf_from({"cf=1", "cf_speed_comp_enabled=true", "cf_speed_comp_speed__m/s=10, 20",
                               "cf_speed_comp_f=1.0,1.1"});
    struct Case {
        float v;
        float divisor;
    };
    for (const Case& c : {Case{15, 1.05f}, Case{5, 1.0f}, Case{25, 1.1f}, Case{-15, 1.0f}, Case{20, 1.1f}}) {
        SCOPED_TRACE(c.v);
        ORV_Vehicle veh = vehicle({100}, "1", c.v);
        cf.apply(veh);
        EXPECT_FLOAT_EQ(veh.axles[0].cw, 100.0f / c.divisor);
    }
}

TEST(CF, TemperatureMinus273MeansNoCompensation)
{
    const ORV_CF cf = cf_from({"cf=1", "cf_temp_comp_enabled=true", "cf_temp_comp_temp__C=-20 40", "cf_temp_comp_f=0.9 1.2"});
    struct Case {
        float temp;
        bool missing;
        float cw;
    };
    for (const Case& c : {Case{-273.0f, true, 100}, Case{-272.9f, false, 100 / 0.9f}, Case{10, false, 100 / 1.05f}}) {
        SCOPED_TRACE(c.temp);
        ORV_Vehicle veh = vehicle({100}, "1", 20, c.temp);
        EXPECT_EQ(cf.apply(veh), c.missing);
        EXPECT_FLOAT_EQ(veh.axles[0].cw, c.cw);
    }
    // Without the switch an unknown temperature is nobody's concern.
    ORV_Vehicle veh = vehicle({100}, "1", 20, -273.0f);
    EXPECT_FALSE(cf_from({"cf=1"}).apply(veh));
}

TEST(CF, CurvesThatCannotBeInterpolatedAreRefused)
{
    const std::string speed_length = "ORV_CF::conf(const ORV_Conf&, const std::string&";
    const std::string table = "vu::irregular_interpolation()";
    struct Case {
        std::vector<std::string> lines;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"cf=1", "cf_speed_comp_enabled=true", "cf_speed_comp_speed__m/s=10", "cf_speed_comp_f=1"}, table},
        {{"cf=1", "cf_speed_comp_enabled=true", "cf_speed_comp_speed__m/s=10,10", "cf_speed_comp_f=1,2"}, table},
        {{"cf=1", "cf_speed_comp_enabled=true", "cf_speed_comp_speed__m/s=20,10", "cf_speed_comp_f=1,2"}, table},
        {{"cf=1", "cf_speed_comp_enabled=true", "cf_speed_comp_speed__m/s=10,20", "cf_speed_comp_f=1,2,3"}, speed_length},
        {{"cf=1", "cf_speed_comp_enabled=true"}, table},
        {{"cf=1", "cf_temp_comp_enabled=true", "cf_temp_comp_temp__C=0,10", "cf_temp_comp_f=1"}, table},
        {{"cf=1", "adjust_W1_speed_comp_enabled=true", "adjust_W1_speed_comp_speed__m/s=1,2",
          "adjust_W1_speed_comp_f=1"},
         speed_length},
        {{"cf=1", "adjust_W1_speed_comp_enabled=true", "adjust_W1_speed_comp_speed__m/s=2,1",
          "adjust_W1_speed_comp_f=1,1"},
         table},
        // Compensation factors divide the weights: each must be a positive finite
        // number. A curve changing sign passes through 0 between its points; 1e39 is
        // beyond a float.
        {{"cf=1", "cf_speed_comp_enabled=true", "cf_speed_comp_speed__m/s=10,20", "cf_speed_comp_f=1,0"}, speed_length},
        {{"cf=1", "cf_speed_comp_enabled=true", "cf_speed_comp_speed__m/s=0,44", "cf_speed_comp_f=-1,1"}, speed_length},
        {{"cf=1", "cf_speed_comp_enabled=true", "cf_speed_comp_speed__m/s=10,20", "cf_speed_comp_f=1,1e39"},
         speed_length},
        {{"cf=1", "cf_temp_comp_enabled=true", "cf_temp_comp_temp__C=0,10", "cf_temp_comp_f=0,1"}, table},
        {{"cf=1", "cf_temp_comp_enabled=true", "cf_temp_comp_temp__C=0,10,20", "cf_temp_comp_f=-0.9,-1,-1.1"}, table},
        {{"cf=1", "cf_temp_comp_enabled=true", "cf_temp_comp_temp__C=0,10", "cf_temp_comp_f=-1e39,1"}, table},
        {{"cf=1", "adjust_W1_speed_comp_enabled=true", "adjust_W1_speed_comp_speed__m/s=1,2",
          "adjust_W1_speed_comp_f=0,1"},
         speed_length},
        {{"cf=1", "adjust_W1_speed_comp_enabled=true", "adjust_W1_speed_comp_speed__m/s=1,2,3",
          "adjust_W1_speed_comp_f=1,1.1,-0.1"},
         speed_length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        const std::string got = c.text == table ? error_text<std::invalid_argument>([&] { cf_from(c.lines); })
                                                : error_text<std::runtime_error>([&] { cf_from(c.lines); });
        EXPECT_EQ(got, c.text);
    }
    // A disabled curve is not read.
    EXPECT_NO_THROW(cf_from({"cf=1", "cf_speed_comp_enabled=false", "cf_speed_comp_f=1,2,3"}));
    // Positive factors, however small or large, are taken.
    EXPECT_NO_THROW(cf_from({"cf=1", "cf_speed_comp_enabled=true", "cf_speed_comp_speed__m/s=0,44",
                             "cf_speed_comp_f=1e-30,1e30", "cf_temp_comp_enabled=true",
                             "cf_temp_comp_temp__C=-20,40", "cf_temp_comp_f=0.5,2", "adjust_W1_speed_comp_enabled=true",
                             "adjust_W1_speed_comp_speed__m/s=1,2", "adjust_W1_speed_comp_f=0.9,1.1"}));
}

TEST(CF, AxleFactors)
{
    struct Case {
        std::string text;
        Floats cw; // of bw 100 each at cf 1
    };
    for (const Case& c : {Case{"1,1.02;;3,0.97", {102, 100, 97}}, Case{"0,2", {100, 100, 100}},
                          Case{"2,1.5;2,0.5", {100, 50, 100}}, Case{";3,0.5;", {100, 100, 50}}}) {
        SCOPED_TRACE(c.text);
        const ORV_CF cf = cf_from({"cf=1", "axle_factor=" + c.text});
        ORV_Vehicle veh = vehicle({100, 100, 100}, "111");
        cf.apply(veh);
        expect_weights(veh, c.cw);
    }
    // Axle number 0 keys an entry for no axle (0 - 1 wraps).
    EXPECT_EQ(cf_from({"cf=1", "axle_factor=0,2"}).axle_factors.count(4294967295u), 1u);
    // Blanks are not separators here, and every token needs both fields.
    for (const std::string text : {"1, 1.02", "1", "1;2,3", "x,1"}) {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW(cf_from({"cf=1", "axle_factor=" + text}));
    }
}

TEST(CF, FirstGroupAdjustmentMovesWeightAndKeepsTheGross)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        Floats bw;
        std::string groups;
        Floats cw;
    };
    const std::vector<std::string> five{"cf=1", "adjust_W1=true", "adjust_W1__%=5"};
    const std::vector<std::string> five_all{"cf=1", "adjust_W1=true", "adjust_W1__%=5", "adjust_W1_across_all_axles=true"};
    const std::vector<Case> cases = {
        {"tandem behind", five, {60, 80, 80}, "12", {63, 78.5f, 78.5f}},
        {"second axle only", five, {60, 80, 80}, "111", {63, 77, 80}},
        {"all following axles", five_all, {60, 80, 80}, "111", {63, 78.5f, 78.5f}},
        {"tandem in front", five, {50, 50, 100}, "21", {52.5f, 52.5f, 95}},
        {"one axle", five, {60}, "1", {60}},
        {"one group", five, {60, 80}, "2", {60, 80}},
        {"group of ten", five, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, "1A", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
        {"groups past the axles", five, {60, 80, 80}, "13", {60, 80, 80}},
        {"empty rest", five, {60, 0, 0}, "12", {60, 0, 0}},
        {"switched off", {"cf=1", "adjust_W1__%=5"}, {60, 80, 80}, "12", {60, 80, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ORV_Vehicle veh = vehicle(c.bw, c.groups);
        cf_from(c.lines).apply(veh);
        expect_weights(veh, c.cw);
        EXPECT_EQ(veh.flags, 0u);
    }
}

TEST(CF, AdjustmentSpeedCurveDividesTheShare)
{
    const ORV_CF cf = cf_from({"cf=1", "adjust_W1=true", "adjust_W1__%=10", "adjust_W1_speed_comp_enabled=true",
                               "adjust_W1_speed_comp_speed__m/s=0,40", "adjust_W1_speed_comp_f=1,1.1"});
    // At 20 m/s k = 1.1 / 1.05.
    ORV_Vehicle veh = vehicle({100, 100}, "11", 20);
    cf.apply(veh);
    const float delta = (1.1f / 1.05f - 1.0f) * 100.0f;
    expect_weights(veh, {100 + delta, 100 - delta});
}

TEST(CF, NegativeResultRestoresTheAxlesAndSetsTheFlag)
{
    const ORV_CF cf = cf_from({"cf=2", "adjust_W1=true", "adjust_W1__%=200"});
    ORV_Vehicle veh = vehicle({50, 10}, "11");
    veh.flags = 0x1;
    cf.apply(veh);
    // The common factor stays; the adjustment (+200, -200) is undone.
    expect_weights(veh, {100, 20});
    EXPECT_EQ(veh.flags, 0x1u | vehicle_flag::negative_adjustment);

    // A negative weight from the common factor alone is kept and flagged too.
    ORV_Vehicle negative = vehicle({-5, 10}, "11");
    cf_from({"cf=1"}).apply(negative);
    expect_weights(negative, {-5, 10});
    EXPECT_EQ(negative.flags, vehicle_flag::negative_adjustment);
}

ORV_CF full_cf()
{
    ORV_CF cf;
    cf.cf = 0.97f;
    cf.speed_comp = true;
    cf.speed_curve = {{10, 20}, {1.0f, 1.1f}};
    cf.temp_comp = true;
    cf.temp_curve = {{-20, 40}, {0.9f, 1.2f}};
    cf.adjust_w1 = true;
    cf.adjust_w1_pct = 5;
    cf.adjust_w1_across_all_axles = true;
    cf.adjust_w1_speed_comp = true;
    cf.adjust_w1_speed_curve = {{0, 30}, {1, 2}};
    cf.axle_factors = {{0, 1.02f}, {2, 0.97f}};
    return cf;
}

TEST(CF, StreamFormAndItsVersions)
{
    const ORV_CF cf = full_cf();
    const Bytes expected = Stream_Builder()
                               .f(0.97f)
                               .o({1}) // adjust_W1
                               .f(5)
                               .o({1, 1}) // across all axles, speed compensation
                               .ul(2).floats({10, 20}).ul(2).floats({1.0f, 1.1f})
                               .o({1})
                               .ul(2).floats({-20, 40}).ul(2).floats({0.9f, 1.2f})
                               .o({1})
                               .ul(2).floats({0, 30}).ul(2).floats({1, 2})
                               .ul(2).ul(0).f(1.02f).ul(2).f(0.97f)
                               .bytes();
    EXPECT_EQ(object_bytes(cf), expected);

    ORV_CF back;
    read_object(back, expected);
    EXPECT_EQ(object_bytes(back), expected);

    // Version 9 reads the first four items, version 22 all but the axle factors;
    // what a version lacks keeps its value.
    ORV_CF v9;
    v9.axle_factors = {{5, 2.0f}};
    read_object(v9, expected, 9);
    EXPECT_EQ(v9.cf, 0.97f);
    EXPECT_TRUE(v9.adjust_w1 && v9.adjust_w1_across_all_axles);
    EXPECT_FALSE(v9.speed_comp || v9.temp_comp || v9.adjust_w1_speed_comp);
    EXPECT_TRUE(v9.speed_curve.first.empty());
    EXPECT_EQ(v9.axle_factors, (std::map<unsigned, float>{{5, 2.0f}}));

    ORV_CF v22;
    read_object(v22, expected, 22);
    EXPECT_TRUE(v22.speed_comp && v22.temp_comp && v22.adjust_w1_speed_comp);
    EXPECT_EQ(v22.temp_curve, cf.temp_curve);
    EXPECT_TRUE(v22.axle_factors.empty());
}

TEST(CF, CurveCountBeyondTheStreamIsRefused)
{
    const Bytes bytes = Stream_Builder().f(1).o({0}).f(0).o({0, 0}).ul(1000000).bytes();
    ORV_CF cf;
    EXPECT_EQ(error_text<std::underflow_error>([&] { read_object(cf, bytes); }), "Invalid ACE_Message_Block contents");
    EXPECT_TRUE(cf.speed_curve.first.empty());
}

TEST(CF, CloneKeepsEverything)
{
    ORV_CF cf = full_cf();
    cf.set_path("d/lane1.cf");
    const std::unique_ptr<ORV_CF> copy = cf.copy();
    EXPECT_EQ(object_bytes(*copy), object_bytes(cf));
    EXPECT_EQ(copy->path(), "d/lane1.cf");
    EXPECT_EQ(copy->class_name(), "cf");
}

} // namespace

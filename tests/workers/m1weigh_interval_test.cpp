// The least-squares weighing core on passages with known loads: the loads it finds,
// its flags, trends, time step and residual shares.
#include "m1weigh_test_support.h"

#include "utils/convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace m1;

void expect_loads(const std::vector<float>& actual, const std::vector<float>& expected, const float& relative)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], relative * std::fabs(expected[i])) << "axle " << i;
}

Unit weigh(const Weigh_Passage& p, const std::vector<Conf_Entry>& more = {})
{
    Unit u = unit(p.event(), conf_entries(more));
    EXPECT_EQ(core()->process(u.get()), 0);
    return u;
}

struct Exact_Case {
    const char* name;
    std::vector<Weigh_Vehicle> vehicles;
    std::vector<Conf_Entry> conf;
    uint32_t flags; // of every weighed vehicle
};

// Noise-free passages come back within 0.1 %.
TEST(M1WeighInterval, NoiseFreePassagesGiveTheTrueLoads)
{
    const Exact_Case cases[] = {
        {"one vehicle, one load per axle", {{.spacings = {4.0f}, .loads = {60, 90}}}, {}, 0},
        {"a tandem grouped within 1.5 m",
         {{.spacings = {4.0f, 1.25f}, .loads = {50, 75, 75}}},
         {{"global", "autogroup__m", "1.5"}},
         0},
        {"two vehicles in one interval",
         {{.lane = 0, .spacings = {4.0f}, .loads = {60, 90}},
          {.lane = 1, .first_axle_s = 1.28125f, .spacings = {3.0f}, .loads = {40, 70}}},
         {},
         vehicle_flag::multiple_presence},
        {"opposite direction",
         {{.lane = 1, .first_axle_s = 1.0f, .speed = -16.0f, .spacings = {5.0f}, .loads = {30, 45}}},
         {},
         0},
        {"a negative load", {{.spacings = {4.0f}, .loads = {60, -20}}}, {}, vehicle_flag::negative_load},
    };
    for (const Exact_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Weigh_Passage p = passage();
        for (const Weigh_Vehicle& v : c.vehicles)
            p.add(v);
        Unit u = weigh(p, c.conf);
        const ORV_Event& event = event_of(u);
        expect_loads(weighed_loads(event), true_loads(p), 1e-3f);
        for (const ORV_Vehicle& v : event.weighed_vehicles)
            EXPECT_EQ(v.flags, c.flags);
    }
}

// Where the sampling clock ticks within the passage changes nothing: the truck's axles
// (and its interval's start) at 0, 1/4, 1/2 and 3/4 of a sample after whole samples.
TEST(M1WeighInterval, LoadsDoNotDependOnThePhaseOfTheSamplingClock)
{
    for (const float phase : {0.0f, 0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(phase);
        Weigh_Passage p = passage(2048);
        p.add(phase_truck(phase));
        const std::vector<float> loads = weighed_loads(event_of(weigh(p)));
        expect_loads(loads, true_loads(p), 1e-3f);
        EXPECT_NEAR(gross(loads), gross(true_loads(p)), 5e-4f * gross(true_loads(p)));
    }
}

// A tandem's two axles share one load when closer than autogroup, and only then.
TEST(M1WeighInterval, AutogroupDecidesWhetherAxlesShareALoad)
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f, 1.25f}, .loads = {50, 60, 90}});
    expect_loads(weighed_loads(event_of(weigh(p))), {50, 60, 90}, 1e-3f);
    // At exactly 1.25 m the axles still share one load (the test is strictly greater).
    const std::vector<float> grouped = weighed_loads(event_of(weigh(p, {{"global", "autogroup__m", "1.25"}})));
    EXPECT_EQ(grouped[1], grouped[2]);
    EXPECT_NEAR(grouped[1] + grouped[2], 150.0f, 5.0f);
    EXPECT_GT(std::fabs(grouped[1] - 60.0f), 1.0f);
}

// The loads of noisy passages equal numpy's least-squares answer.
TEST(M1WeighInterval, NoisyPassagesMatchTheNumpyReference)
{
    const std::map<std::string, std::vector<float>> reference = reference_loads("lstsq_reference.txt");
    ASSERT_EQ(reference.size(), 2u);

    Weigh_Spec s = spec();
    s.noise = 0.05f;
    s.seed = 1;
    Weigh_Passage one(s, Weigh_Passage::triangle_il(-8.0f, 8.0f));
    one.add({.spacings = {4.0f}, .loads = {60, 90}});
    const std::vector<float> one_loads = weighed_loads(event_of(weigh(one)));
    expect_loads(one_loads, reference.at("one_vehicle"), 1e-4f);
    EXPECT_GT(std::fabs(one_loads[0] - 60.0f), 1e-3f); // the noise shows

    s = spec(1536);
    s.noise = 0.1f;
    s.seed = 7;
    Weigh_Passage two(s, Weigh_Passage::triangle_il(-8.0f, 8.0f));
    two.add({.lane = 0, .spacings = {4.0f}, .loads = {60, 90}});
    two.add({.lane = 1, .first_axle_s = 1.28125f, .spacings = {3.0f, 1.25f}, .loads = {40, 70, 70}});
    expect_loads(weighed_loads(event_of(weigh(two, {{"global", "autogroup__m", "1.5"}}))),
                 reference.at("two_lanes_grouped"), 1e-4f);
}

// A linear drift spoils the loads unless the global trend is removed.
TEST(M1WeighInterval, GlobalTrendRemovalTakesOutADrift)
{
    Weigh_Spec s = spec(2048);
    s.drift = 2.0f; // per second, against a peak of about 11
    Weigh_Passage p(s, Weigh_Passage::triangle_il(-8.0f, 8.0f));
    p.add({.first_axle_s = 1.5f, .spacings = {4.0f}, .loads = {60, 90}});
    const std::vector<float> loads = weighed_loads(event_of(weigh(p)));
    EXPECT_GT(std::fabs(loads[0] - 60.0f), 1.0f);
    const std::vector<Conf_Entry> trend = {{"global", "subtract_global_linear_trend_enabled", "true"},
                                           {"global", "subtract_global_linear_trend__s", "0.25"}};
    expect_loads(weighed_loads(event_of(weigh(p, trend))), {60, 90}, 1e-3f);
}

// A local trend around the interval does the same with windows beside it.
TEST(M1WeighInterval, LocalTrendRemovalTakesOutADrift)
{
    Weigh_Spec s = spec(2048);
    s.drift = 2.0f;
    Weigh_Passage p(s, Weigh_Passage::triangle_il(-8.0f, 8.0f));
    p.add({.first_axle_s = 1.5f, .spacings = {4.0f}, .loads = {60, 90}});
    const std::vector<Conf_Entry> trend = {{"global", "subtract_local_linear_trend_enabled", "true"},
                                           {"global", "subtract_local_linear_trend__s", "0.2"}};
    expect_loads(weighed_loads(event_of(weigh(p, trend))), {60, 90}, 2e-3f);
}

// A window with a passage in it fails the max-delta test: its level is dropped and the
// event says so.
TEST(M1WeighInterval, MaxDeltaRejectsAWindowWithTraffic)
{
    Weigh_Passage p = passage(2048);
    p.add({.first_axle_s = 0.5f, .spacings = {4.0f}, .loads = {60, 90}});
    const std::vector<Conf_Entry> trend = {{"global", "subtract_global_linear_trend_enabled", "true"},
                                           {"global", "subtract_global_linear_trend__s", "1"},
                                           {"global", "subtract_linear_trend_max_delta__%", "10"}};
    Unit u = weigh(p, trend);
    EXPECT_TRUE(has_log(*u, {{8, pre("process_event"), "One or more subtract linear trend max deltas exceeded"}},
                        false));
    // The rejected level counts as 0, so the trend is 0 and the loads stay right.
    expect_loads(weighed_loads(event_of(u)), {60, 90}, 1e-3f);

    // Without a limit the window's traffic is taken as trend and spoils the loads.
    const std::vector<Conf_Entry> no_limit(trend.begin(), trend.begin() + 2);
    Unit v = weigh(p, no_limit);
    EXPECT_TRUE(has_log(*v, {}, false));
    EXPECT_GT(std::fabs(weighed_loads(event_of(v))[0] - 60.0f), 0.5f);
}

// The automatic time step thins the fit to one row per 0.5 m of travel and says so.
TEST(M1WeighInterval, AutoTimestepThinsTheFit)
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    Unit u = weigh(p, {{"global", "auto_timestep_enabled", "true"}, {"global", "auto_timestep_length__m", "0.5"}});
    EXPECT_TRUE(has_log(*u, {{8, pre("weigh_vehicles"), "Auto timestep is 31.25ms (16 samples)"}}, false));
    expect_loads(weighed_loads(event_of(u)), {60, 90}, 1e-3f);
}

// Every axle of an interval holds cs_m / S after weighing (S the sum of 1 / |v| over
// its axles); cs_m is the sum of the squared differences of the diagnostics block.
TEST(M1WeighInterval, ResidualSharesFollowTheIntervalsFigure)
{
    Weigh_Spec s = spec();
    s.noise = 0.2f;
    Weigh_Passage p(s, Weigh_Passage::triangle_il(-8.0f, 8.0f));
    p.add({.lane = 0, .speed = 16.0f, .spacings = {4.0f}, .loads = {60, 90}});
    p.add({.lane = 1, .first_axle_s = 1.28125f, .speed = 16.0f, .spacings = {3.0f, 1.5f}, .loads = {40, 70, 20}});
    Unit u = weigh(p);
    const ORV_Event& event = event_of(u);
    const ORV_ACQ_Data& diags = event.diagnostics.at("m1weigh");
    double cs = 0.0;
    for (const float d : diags.a("1diff", false).v(false))
        cs += double(d) * d;
    ASSERT_GT(cs, 0.0);
    for (const ORV_Vehicle& v : event.weighed_vehicles)
        for (const ORV_Axle& a : v.axles)
            EXPECT_NEAR(a.rcs, cs * 16.0 / 5.0, 1e-3 * cs) << "lane " << v.lane;
}

// Vehicles standing still cannot be placed on the bridge: they are left unweighed and
// the others are weighed as if they were not there.
TEST(M1WeighInterval, AVehicleWithoutSpeedIsLeftOut)
{
    Weigh_Passage p = passage();
    p.add({.lane = 0, .spacings = {4.0f}, .loads = {60, 90}});
    ORV_Event event = p.event();
    ORV_Vehicle still = event.vehicles[0];
    still.lane = 1;
    still.set_v(0.0f, 512);
    event.vehicles.push_back(still);
    Unit u = unit(event, conf_entries());
    EXPECT_EQ(core()->process(u.get()), 0);
    EXPECT_TRUE(has_log(*u, {{8, pre("weigh_vehicles"), "Vehicle 2 in lane 2 has speed 0, not weighed"}}, false));
    const ORV_Event& out = event_of(u);
    expect_loads(weighed_loads(out), {60, 90, 0, 0}, 1e-3f);
    EXPECT_EQ(out.weighed_vehicles[0].flags, 0u);
}

// An interval in which no axle passes x = 0 (the line lies wholly ahead of the axles)
// has nothing to fit: it is logged and adds nothing.
TEST(M1WeighInterval, AnIntervalWithoutAxlesIsNotFitted)
{
    Weigh_Passage p(spec(), Weigh_Passage::triangle_il(2.0f, 8.0f));
    p.add({.spacings = {}, .loads = {60}});
    ORV_Event event = p.event();
    Unit u = unit(event, {{"global", "channels", "1, 2, 3, 4"}});
    u.add(oru_tag::conf, [] {
        auto il = std::make_unique<ORV_IL>(Weigh_Passage::triangle_il(2.0f, 8.0f));
        il->set_path("m1weigh.il");
        return il;
    }());
    EXPECT_EQ(core()->process(u.get()), 0);
    EXPECT_TRUE(has_log(*u, {{8, pre("weigh_vehicles"), "No axle in interval 1, nothing to weigh"}}, false));
    EXPECT_EQ(weighed_loads(event_of(u)), (std::vector<float>{0.0f}));
}

} // namespace

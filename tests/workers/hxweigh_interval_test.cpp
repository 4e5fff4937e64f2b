// The optimising weighing core on known-load passages: loads, strip factors and axle
// distance stretches it recovers, the reference of a bounded least-squares solver, and
// what one weighing leaves in the diagnostics block and the log.
#include "hxweigh_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace hx;
using testing::ElementsAre;
using testing::MatchesRegex;

void expect_within(const std::vector<float>& got, const std::vector<float>& want, const float& fraction,
                   const float& absolute = 0.0f)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], std::max(fraction * std::fabs(want[i]), absolute)) << "axle " << i;
}

struct Known_Case {
    const char* name;
    std::vector<Weigh_Vehicle> vehicles;
    std::vector<Conf_Entry> more;
};

TEST(HxWeighInterval, LoadsOfNoiseFreePassagesComeBackWithinHalfAPercent)
{
    const std::vector<Known_Case> cases = {
        {"one two-axle vehicle", {{.spacings = {4.0f}, .loads = {60, 90}}}, {}},
        {"tandem grouped",
         {{.spacings = {4.0f, 1.25f}, .loads = {50, 80, 80}}},
         {{"global", "autogroup__m", "1.5"}}},
        {"two lanes side by side",
         {{.lane = 0, .spacings = {4.0f}, .loads = {60, 90}},
          {.lane = 1, .first_axle_s = 1.125f, .spacings = {3.0f}, .loads = {30, 45}}},
         {}},
        {"backwards", {{.first_axle_s = 1.0f, .speed = -16.0f, .spacings = {4.0f}, .loads = {70, 40}}}, {}},
    };
    for (const Known_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Weigh_Passage p = passage();
        for (const Weigh_Vehicle& v : c.vehicles)
            p.add(v);
        Unit u = weigh(p.event(), c.more);
        EXPECT_TRUE(has_log(*u, {}, false));
        expect_within(weighed_loads(event_of(u)), true_loads(p), 0.005f);
    }
}

// Where the sampling clock ticks within the passage changes nothing: the truck's axles
// (and its interval's start) at 0, 1/4, 1/2 and 3/4 of a sample after whole samples.
TEST(HxWeighInterval, LoadsDoNotDependOnThePhaseOfTheSamplingClock)
{
    for (const float phase : {0.0f, 0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(phase);
        Weigh_Passage p = passage(256, 1024);
        p.add(phase_truck(phase, 256));
        const std::vector<float> loads = weighed_loads(event_of(weigh(p.event(), {{"global", "linmin_ftol", "1e-4"}})));
        expect_within(loads, true_loads(p), 1e-3f);
        EXPECT_NEAR(gross(loads), gross(true_loads(p)), 5e-4f * gross(true_loads(p)));
    }
}

// At the stated default tolerances a single truck still comes back within 1 %.
TEST(HxWeighInterval, DefaultTolerancesWeighATruckWithinAPercent)
{
    for (const float phase : {0.0f, 0.5f}) {
        SCOPED_TRACE(phase);
        Weigh_Passage p = passage(256, 1024);
        p.add(phase_truck(phase, 256));
        Unit u = unit(p.event(), m1::conf_entries());
        EXPECT_EQ(core()->process(u.get()), 0);
        expect_within(weighed_loads(event_of(u)), true_loads(p), 0.01f);
    }
}

// Noisy passages against scipy's non-negative least squares
// (tests/fixtures/weigh/make_nnls_reference.py), on the 512 Hz passages of that script.
TEST(HxWeighInterval, NoisyLoadsAgreeWithBoundedLeastSquares)
{
    const auto reference = reference_loads("nnls_reference.txt");
    const auto noisy = [](const unsigned& samples, const unsigned& channels, const float& noise, const uint32_t& seed) {
        Weigh_Spec s{.rate = 512, .samples = samples, .channels = channels, .lanes = 2};
        s.noise = noise;
        s.seed = seed;
        return Weigh_Passage(s, Weigh_Passage::triangle_il(-8.0f, 8.0f));
    };

    Weigh_Passage one = noisy(1024, 4, 0.05f, 3);
    one.add({.spacings = {4.0f}, .loads = {60, 90}});
    expect_within(weighed_loads(event_of(weigh(one.event()))), reference.at("one_vehicle"), 1e-3f);

    // The unconstrained fit gives the empty axle a negative load.
    Weigh_Passage empty = noisy(1024, 2, 0.5f, 1);
    empty.add({.spacings = {3.0f}, .loads = {40, 0}});
    expect_within(weighed_loads(event_of(weigh(empty.event(), {{"global", "channels", "1, 2"}}))),
                  reference.at("empty_axle"), 1e-3f, 0.05f);

    Weigh_Passage two = noisy(1536, 4, 0.1f, 7);
    two.add({.lane = 0, .spacings = {4.0f}, .loads = {60, 90}});
    two.add({.lane = 1, .first_axle_s = 1.28125f, .spacings = {3.0f, 1.25f}, .loads = {40, 70, 70}});
    expect_within(weighed_loads(event_of(weigh(two.event(), {{"global", "autogroup__m", "1.5"}}))),
                  reference.at("two_lanes_grouped"), 1e-3f);
}

// A drift of the base level: the local trend between the windows before and after the
// interval takes it out.
TEST(HxWeighInterval, LocalTrendRemovalTakesOutADrift)
{
    Weigh_Spec s{.rate = 256, .samples = 640, .channels = 4, .lanes = 2};
    s.drift = 0.5f;
    Weigh_Passage p(s, Weigh_Passage::triangle_il(-8.0f, 8.0f));
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    const std::vector<float> plain = weighed_loads(event_of(weigh(p.event())));
    const std::vector<float> detrended = weighed_loads(event_of(
        weigh(p.event(), {{"global", "subtract_local_linear_trend_enabled", "true"},
                          {"global", "subtract_local_linear_trend__s", "0.25"}})));
    expect_within(detrended, true_loads(p), 0.01f);
    EXPECT_GT(std::fabs(plain[0] - 60.0f) + std::fabs(plain[1] - 90.0f),
              4.0f * (std::fabs(detrended[0] - 60.0f) + std::fabs(detrended[1] - 90.0f)));
}

// Two strips of two channels each; a lane-0 load bears 80 % on strip 0 (gains 1.6 and
// 0.4), which automatic strips find from their start at 75 %.
TEST(HxWeighInterval, AutomaticStripsRecoverAKnownStripFactor)
{
    Weigh_Passage p = passage();
    p.set_gains(0, {1.6f, 1.6f, 0.4f, 0.4f});
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    Unit u = unit(p.event(), conf_entries({{"strips", "enabled", "true"},
                                           {"strips", "autostrips", "true"},
                                           {"global", "iteration_log", "true"}}));
    u.conf("strips.conf", {{"global", "number_of_strips", "2"},
                           {"global", "channels_strip1", "1, 2"},
                           {"global", "channels_strip2", "3, 4"}});
    auto dists = std::make_unique<ORV_Distributions>();
    dists->distributions[0].values = {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f}};
    dists->set_filename("hxweigh.dists");
    u.add(oru_tag::conf, std::move(dists));
    EXPECT_EQ(core()->process(u.get()), 0);

    expect_within(weighed_loads(event_of(u)), true_loads(p), 0.005f);
    const std::vector<Logged> log = logged(*u);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].message, "chisqr_ftol=1e-06 linmin_ftol=0.01");
    EXPECT_EQ(log[0].prefix, pre("weigh_vehicles"));
    EXPECT_EQ(log[1].message, "Iteration 1|000: 0 0 0.75 0.75");
    EXPECT_EQ(log[1].prefix, pre("funcs"));
    // The last evaluation lies at the minimum: loads, then f0 and f1 (lane 1 has no load).
    std::istringstream last(log.back().message.substr(log.back().message.find(": ") + 2));
    float u0 = 0, u1 = 0, f0 = 0;
    last >> u0 >> u1 >> f0;
    EXPECT_NEAR(f0, 0.8f, 0.002f);
}

// The second axle is detected 0.5 m further back than it is; the stretch variable
// moves it forward again, and its contribution peaks where it really passes.
TEST(HxWeighInterval, AxleDistanceStretchRecoversHalfAMetre)
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    ORV_Event event = p.event();
    ORV_Vehicle& v = event.vehicles[0];
    const float shift = 0.5f / 16.0f * 256.0f; // 8 samples
    const float true_t = v.axles[1].t();
    v.axles[1].set_t(true_t + shift);
    v.axle_distance = {4.5f};

    Unit fixed = weigh(event);
    Unit stretched = weigh(event, {{"global", "optimise_axle_distance", "true"}});
    expect_within(weighed_loads(event_of(stretched)), true_loads(p), 0.005f);
    const std::vector<float> wrong = weighed_loads(event_of(fixed));
    EXPECT_GT(std::fabs(wrong[1] - 90.0f) + std::fabs(wrong[0] - 60.0f), 1.0f);

    const ORV_ACQ_Data& block = event_of(stretched).diagnostics.at("hxweigh");
    ASSERT_THAT(labels(block), ElementsAre("sig", "diff", "1sum", "1ax1", "1ax2"));
    const std::vector<float> second = block.a(4).v(false);
    const auto peak = std::max_element(second.begin(), second.end()) - second.begin();
    EXPECT_NEAR(static_cast<float>(peak), true_t, 1.0f);
}

TEST(HxWeighInterval, DiagnosticsBlockOfTwoIntervals)
{
    Weigh_Passage p = passage(256, 768);
    p.add({.first_axle_s = 0.5f, .spacings = {4.0f}, .loads = {60, 90}});
    p.add({.first_axle_s = 2.0f, .spacings = {3.0f, 1.25f}, .loads = {40, 70, 70}});
    Unit u = weigh(p.event(), {{"global", "autogroup__m", "1.5"}});
    const ORV_Event& event = event_of(u);

    const ORV_ACQ_Data& block = event.diagnostics.at("hxweigh");
    EXPECT_THAT(labels(block), ElementsAre("sig", "diff", "1sum", "1ax1", "1ax2", "2sum", "2ax1", "2gr2"));
    EXPECT_EQ(block.a(1).description(), "difference between signal and ILs");
    EXPECT_EQ(block.a(2).description(), "sum of ILs for IL1");
    EXPECT_EQ(block.a(5).description(), "sum of ILs for IL2");
    EXPECT_EQ(block.d(0).name(), "on");
    EXPECT_EQ(block.d(1).name(), "ax");
    EXPECT_EQ(block.d(0).intervals().size(), 2u);
    EXPECT_EQ(block.d(1).intervals().size(), 5u);
    EXPECT_EQ(block.number_of_samples(), 768u);
    // The sum of the loaded lines matches the signal.
    const std::vector<float> sig = block.a(0).v(false);
    const std::vector<float> sum = block.a(5).v(false);
    const uint32_t middle = static_cast<uint32_t>(2.3f * 256);
    EXPECT_NEAR(sum[middle], sig[middle], 0.005f * std::fabs(sig[middle]));

    EXPECT_EQ(event.diagnostics.size(), 1u);
}

// A line that starts 2 m beyond the axle: the axle is never inside its own stretch.
TEST(HxWeighInterval, IntervalWithoutAxleIsSkippedWithANote)
{
    Weigh_Passage p(Weigh_Spec{.rate = 256, .samples = 512, .channels = 4, .lanes = 2},
                    Weigh_Passage::triangle_il(2.0f, 10.0f));
    p.add({.spacings = {}, .loads = {60}});
    Unit u = unit(p.event(), conf_entries({{"default_il", "xL__m", "2"}, {"default_il", "xR__m", "10"}}));
    EXPECT_EQ(core()->process(u.get()), 0);
    EXPECT_TRUE(has_log(*u, {{8, pre("weigh_vehicles"), "No axle in interval 1, nothing to weigh"}}, false));
    EXPECT_THAT(weighed_loads(event_of(u)), ElementsAre(0.0f));
    EXPECT_EQ(event_of(u).weighed_vehicles[0].rcs(), 0.0f);
}

// Axles of two lanes in one sample each keep a load of their own, with a note. Their
// lines coincide, so only the sum of the two loads is known.
TEST(HxWeighInterval, AxlesOfTwoVehiclesInOneSampleAreBothWeighed)
{
    Weigh_Passage p = passage();
    p.add({.lane = 0, .spacings = {4.0f}, .loads = {60, 90}});
    p.add({.lane = 1, .spacings = {3.0f}, .loads = {30, 45}});
    Unit u = weigh(p.event());
    EXPECT_TRUE(has_log(
        *u, {{8, pre("weigh_vehicles"), "Axles of more than one vehicle at sample 256 in interval 1, weighing each"}},
        false));
    const std::vector<float> loads = weighed_loads(event_of(u));
    ASSERT_EQ(loads.size(), 4u);
    EXPECT_NEAR(loads[0] + loads[2], 90.0f, 0.45f);
    EXPECT_NEAR(loads[1], 90.0f, 0.45f);
    EXPECT_NEAR(loads[3], 45.0f, 0.225f);
    for (const ORV_Vehicle& v : event_of(u).weighed_vehicles)
        EXPECT_EQ(v.flags & vehicle_flag::multiple_presence, vehicle_flag::multiple_presence);
}

// Only classified vehicles (the generator's default subclass is the unclassified one).
TEST(HxWeighInterval, DistributionOfASingleLaneInterval)
{
    Weigh_Passage p = passage();
    p.set_gains(0, {1.0f, 2.0f, 1.0f, 0.0f});
    p.add({.spacings = {4.0f}, .loads = {60, 90}, .subclass = 21});
    Unit u = weigh(p.event());
    const auto saved = u.all<ORV_Distributions>(oru_tag::save);
    const auto averaged = u.all<ORV_Distributions>(oru_tag::add_to_average);
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(averaged.size(), 1u);
    EXPECT_EQ(averaged[0]->filename(), "average.dists");
    EXPECT_THAT(saved[0]->filename(), MatchesRegex("2010-05-12-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{3}\\.dists"));
    const std::map<unsigned, float>& values = saved[0]->distributions.at(0).values;
    ASSERT_EQ(values.size(), 4u);
    // Each channel's area is its gain times the load-weighted area of the line (1 m per
    // metre travelled: 1/16 s per unit load).
    EXPECT_NEAR(values.at(0), 150.0f / 16.0f, 0.05f);
    EXPECT_NEAR(values.at(1), 2.0f * 150.0f / 16.0f, 0.1f);
    EXPECT_NEAR(values.at(3), 0.0f, 1e-4f);

    Weigh_Passage unclassified = passage();
    unclassified.add({.spacings = {4.0f}, .loads = {60, 90}});
    EXPECT_EQ(weigh(unclassified.event()).count(oru_tag::add_to_average), 0u);
}

} // namespace

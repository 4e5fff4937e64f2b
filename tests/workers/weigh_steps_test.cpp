#include "workers/orv_weigh_steps.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_vehicle.h"
#include "workers/orv_weigh_core_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace weigh_steps;

constexpr float rate = 100.0f;

// A vehicle in `lane` at speed v (m/s) with its axles at the given sample times.
ORV_Vehicle vehicle(const unsigned& lane, const float& v, const std::vector<float>& times)
{
    ORV_Vehicle vehicle;
    vehicle.lane = lane;
    for (const float t : times) {
        ORV_Axle axle;
        axle.t0 = t;
        vehicle.axles.push_back(axle);
    }
    vehicle.set_v(v, static_cast<unsigned>(rate));
    return vehicle;
}

std::vector<std::pair<float, float>> ends(const Intervals<float>& intervals)
{
    std::vector<std::pair<float, float>> result;
    for (size_t i = 0; i < intervals.size(); ++i)
        result.emplace_back(intervals[i].l(), intervals[i].r());
    return result;
}

TEST(WeighSteps, StandingVehiclesAreNotWeighable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<ORV_Vehicle> vehicles = {vehicle(0, 16.0f, {10}), vehicle(0, 0.0f, {10}),
                                               vehicle(1, nan, {10}),   vehicle(1, inf, {10}),
                                               vehicle(0, -12.0f, {10})};
    EXPECT_EQ(weighable(vehicles), (std::vector<bool>{true, false, false, false, true}));
    EXPECT_EQ(standing_text(1, vehicles[2]), "Vehicle 2 in lane 2 has speed 0, not weighed");
}

TEST(WeighSteps, OnBridgeIntervals)
{
    // Lines from -4 m to 4 m; at 20 m/s an axle is on for 0.4 s, 40 samples around its time.
    const std::vector<Intrvl<float>> extent = {{-4.0f, 4.0f}, {-2.0f, 6.0f}};
    struct Case {
        const char* name;
        std::vector<ORV_Vehicle> vehicles;
        uint32_t n;
        std::vector<std::pair<float, float>> expected;
    };
    const std::vector<Case> cases = {
        {"one axle", {vehicle(0, 20.0f, {100})}, 1000, {{80, 120}}},
        {"against the lane's direction", {vehicle(1, -20.0f, {100})}, 1000, {{70, 110}}},
        {"overlapping axles join", {vehicle(0, 20.0f, {100, 130})}, 1000, {{80, 150}}},
        {"apart stay apart", {vehicle(0, 20.0f, {100, 200})}, 1000, {{80, 120}, {180, 220}}},
        {"clipped to the event", {vehicle(0, 20.0f, {10, 990})}, 1000, {{0, 30}, {970, 1000}}},
        {"standing vehicle left out", {vehicle(0, 0.0f, {100}), vehicle(1, 20.0f, {300})}, 1000, {{290, 330}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ends(on_bridge(c.vehicles, weighable(c.vehicles), extent, rate, c.n)), c.expected) << c.name;
}

TEST(WeighSteps, IntervalAxlesByLaneAndTime)
{
    // Lane 1 before lane 0 in the list; vehicle 2 has an axle at vehicle 0's time in lane 0;
    // vehicle 3 stands; axles outside [100, 200] are not the interval's.
    const std::vector<ORV_Vehicle> vehicles = {vehicle(0, 20.0f, {150, 120}), vehicle(1, -25.0f, {130, 90}),
                                               vehicle(0, 15.0f, {150, 210}), vehicle(0, 0.0f, {140})};
    const std::vector<bool> w = weighable(vehicles);

    const Interval_Axles all = interval_axles(vehicles, w, 100.0f, 200.0f, false);
    EXPECT_EQ(all.axles, (std::vector<Interval_Axle>{{0, 120, 0, 1}, {0, 150, 0, 0}, {0, 150, 2, 0}, {1, 130, 1, 0}}));
    EXPECT_EQ(all.lanes, (std::set<unsigned>{0, 1}));
    EXPECT_EQ(all.vehicles, (std::set<size_t>{0, 1, 2}));
    EXPECT_EQ(all.vmax, 25.0f);

    // One axle a lane and time: the later vehicle's stays, the other's vehicle still counts.
    const Interval_Axles one = interval_axles(vehicles, w, 100.0f, 200.0f, true);
    EXPECT_EQ(one.axles, (std::vector<Interval_Axle>{{0, 120, 0, 1}, {0, 150, 2, 0}, {1, 130, 1, 0}}));
    EXPECT_EQ(one.vehicles, (std::set<size_t>{0, 1, 2}));

    // The interval's ends belong to it.
    EXPECT_EQ(interval_axles(vehicles, w, 120.0f, 120.0f, false).axles.size(), 1u);
    EXPECT_TRUE(interval_axles(vehicles, w, 300.0f, 400.0f, false).axles.empty());
}

TEST(WeighSteps, LoadGroups)
{
    // At 10 m/s an axle 10 samples after the previous one is 1 m behind it.
    const std::vector<ORV_Vehicle> vehicles = {vehicle(0, 10.0f, {100.9f, 110.2f, 140.0f}),
                                               vehicle(0, 10.0f, {145.0f}), vehicle(1, 10.0f, {101.0f})};
    const std::vector<Interval_Axle> axles = {
        {0, 100.9f, 0, 0}, {0, 110.2f, 0, 1}, {0, 140.0f, 0, 2}, {0, 145.0f, 1, 0}, {1, 101.0f, 2, 0}};
    using Groups = std::vector<std::vector<Axle_Ref>>;
    struct Case {
        const char* name;
        Grouping grouping;
        Groups expected;
    };
    const std::vector<Case> cases = {
        {"no autogroup: one axle each", {0.0f}, {{{0, 0}}, {{0, 1}}, {{0, 2}}, {{1, 0}}, {{2, 0}}}},
        // 0.93 m apart by time, 1.0 m by samples.
        {"by time", {0.95f}, {{{0, 0}, {0, 1}}, {{0, 2}, {1, 0}}, {{2, 0}}}},
        {"by sample", {0.95f, false, true}, {{{0, 0}}, {{0, 1}}, {{0, 2}, {1, 0}}, {{2, 0}}}},
        {"vehicles apart", {0.95f, false, false, true}, {{{0, 0}, {0, 1}}, {{0, 2}}, {{1, 0}}, {{2, 0}}}},
        {"split", {5.0f, true}, {{{0, 0}}, {{0, 1}}, {{0, 2}}, {{1, 0}}, {{2, 0}}}},
        {"lanes never share", {100.0f}, {{{0, 0}, {0, 1}, {0, 2}, {1, 0}}, {{2, 0}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load_groups(axles, vehicles, rate, c.grouping), c.expected) << c.name;
    EXPECT_TRUE(load_groups({}, vehicles, rate, {}).empty());
}

TEST(WeighSteps, FigureSharedByTimeOnTheBridge)
{
    std::vector<ORV_Vehicle> vehicles = {vehicle(0, 10.0f, {100, 120}), vehicle(1, -20.0f, {110}),
                                         vehicle(0, 30.0f, {500})};
    share_rcs(vehicles, {{{0, 0}, {0, 1}}, {{1, 0}}}, 5.0f);
    // 1/10 + 1/10 + 1/20 = 0.25: each 10 m/s axle takes 0.4, the 20 m/s axle 0.2.
    EXPECT_FLOAT_EQ(vehicles[0].axles[0].rcs, 2.0f);
    EXPECT_FLOAT_EQ(vehicles[0].axles[1].rcs, 2.0f);
    EXPECT_FLOAT_EQ(vehicles[1].axles[0].rcs, 1.0f);
    EXPECT_EQ(vehicles[2].axles[0].rcs, 0.0f);
    finish_rcs(vehicles);
    EXPECT_FLOAT_EQ(vehicles[0].rcs(), 40.0f);
    EXPECT_FLOAT_EQ(vehicles[1].rcs(), 20.0f);

    flag_multiple_presence(vehicles, {2});
    EXPECT_EQ(vehicles[2].flags & vehicle_flag::multiple_presence, 0u);
    flag_multiple_presence(vehicles, {0, 1});
    EXPECT_NE(vehicles[0].flags & vehicle_flag::multiple_presence, 0u);
    EXPECT_NE(vehicles[1].flags & vehicle_flag::multiple_presence, 0u);
    EXPECT_EQ(vehicles[2].flags & vehicle_flag::multiple_presence, 0u);
}

TEST(WeighSteps, LaneWithoutStripFactors)
{
    ORV_Distributions dists;
    dists.distributions[0] = ORV_Distribution();
    dists.distributions[1] = ORV_Distribution();
    const std::vector<std::vector<float>> factors = {{0.7f, 0.3f}, {0.4f}};
    struct Case {
        const char* name;
        std::set<unsigned> lanes;
        const ORV_Distributions* dists;
        unsigned strips;
        bool missing;
        unsigned lane;
    };
    const std::vector<Case> cases = {
        {"one strip needs nothing", {0, 5}, nullptr, 1, false, 0},
        {"all there", {0}, &dists, 2, false, 0},
        {"no distributions", {0}, nullptr, 2, true, 0},
        {"short row", {0, 1}, &dists, 2, true, 1},
        {"no distribution for the lane", {0, 2}, &dists, 2, true, 2},
        {"beyond the rows", {0, 3}, &dists, 2, true, 3},
    };
    for (const Case& c : cases) {
        unsigned lane = 0;
        EXPECT_EQ(lane_without_strip_factors(c.lanes, c.dists, factors, c.strips, lane), c.missing) << c.name;
        if (c.missing) {
            EXPECT_EQ(lane, c.lane) << c.name;
        }
    }
    EXPECT_EQ(missing_strips_text(1), "Missing data for lane 2 distribution, will not use strips");
}

TEST(WeighSteps, ChannelsAndTheirSpread)
{
    // Channel 0 valid with offset 1, channel 1 invalid (no offset), channel 2 valid with
    // offset -2.
    ORV_ACQ_Data data(100, 3, 0, 5, ORV_ACQ_Data::no_block_number);
    data.a(0).v({1.0f, 3.0f, 5.0f, 3.0f, 1.0f});
    data.a(0).offsets()[0] = 1.0f;
    data.a(1).v({9.0f, 9.0f, 9.0f, 9.0f, 9.0f});
    data.a(2).v({-2.0f, -3.0f, -4.0f, -3.0f, -2.0f});
    data.a(2).offsets()[0] = -2.0f;
    const std::set<unsigned> channels = {0, 1, 2};

    EXPECT_EQ(invalid_channels(data, channels), (std::set<uint32_t>{2}));
    const std::vector<Channel> usable = usable_channels(data, channels, [](unsigned ch) { return ch == 2 ? 3.0f : 1.0f; });
    ASSERT_EQ(usable.size(), 2u);
    EXPECT_EQ(usable[0].index, 0u);
    EXPECT_EQ(usable[0].scaled, (std::vector<float>{0, 2, 4, 2, 0}));
    EXPECT_EQ(usable[1].index, 2u);
    EXPECT_EQ(usable[1].scaled, (std::vector<float>{0, -3, -6, -3, 0}));

    // Samples 1 to 3 less the offset: |2, 4, 2| and |-1, -2, -1|, 0.01 s apart.
    const std::set<unsigned> valid = {0, 2};
    const ORV_Distribution area = interval_distribution(data, valid, 1, 3, 100.0f, Spread::area, 2.0f);
    EXPECT_FLOAT_EQ(area.values.at(0), 0.06f);
    EXPECT_FLOAT_EQ(area.values.at(2), 0.03f);
    // Over the 0.02 s of the interval.
    const ORV_Distribution mean = interval_distribution(data, valid, 1, 3, 100.0f, Spread::time_average, 2.0f);
    EXPECT_FLOAT_EQ(mean.values.at(0), 3.0f);
    EXPECT_FLOAT_EQ(mean.values.at(2), 1.5f);
}

// The windows of a trend: head and tail around the record or the interval, the span from
// the middle of one to the middle of the other, in the precision the core computes in.
TEST(WeighSteps, TrendWindows)
{
    struct Case {
        const char* name;
        Trend_Windows w;
        std::pair<unsigned, unsigned> head, tail, span;
    };
    using P = std::pair<unsigned, unsigned>;
    // 100 samples a second times 0.29 s: 29 in float, 28.99999917 in double.
    const float seconds = 0.29f;
    const Case cases[] = {
        {"whole record", global_trend_windows(100.0f, 1000), P{0, 100}, P{900, 1000}, P{50, 950}},
        {"windows longer than the record", global_trend_windows(1500.0, 1000), P{0, 1000}, P{0, 1000},
         P{500, 500}},
        {"float width", global_trend_windows(rate * seconds, 1000), P{0, 29}, P{971, 1000}, P{14, 985}},
        {"double width", global_trend_windows(double(rate) * seconds, 1000), P{0, 28}, P{971, 1000}, P{14, 985}},
        {"interval", local_trend_windows(200.5f, 400.25f, 50.0f, 1000), P{150, 200}, P{400, 450}, P{175, 425}},
        {"interval near the start", local_trend_windows(20.0, 300.0, 50.0, 1000), P{0, 20}, P{300, 350},
         P{10, 325}},
        {"interval at the end", local_trend_windows(900.0f, 990.0f, 50.0f, 1000), P{850, 900}, P{990, 1000},
         P{875, 995}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(P(c.w.head.l(), c.w.head.r()), c.head);
        EXPECT_EQ(P(c.w.tail.l(), c.w.tail.r()), c.tail);
        EXPECT_EQ(P(c.w.span.l(), c.w.span.r()), c.span);
    }
}

// The levels are the windows' means; a window whose peak-to-peak exceeds max_delta times
// the range gets level 0 and is reported.
TEST(WeighSteps, TrendLevelsAndLine)
{
    // Less the offset of 1 the signal is 2, but for a spike of 8 at sample 5.
    ORV_ACQ_Data data(100, 1, 0, 8, ORV_ACQ_Data::no_block_number);
    data.a(0).v({3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 9.0f, 3.0f, 3.0f});
    data.a(0).offsets()[0] = 1.0f;
    const std::set<unsigned> channels = {0};
    const Trend_Windows w{Intrvl<unsigned>(0, 4), Intrvl<unsigned>(4, 8), Intrvl<unsigned>(2, 6)};
    struct Case {
        const char* name;
        float max_delta;
        std::pair<float, float> levels;
        bool exceeded;
    };
    const Case cases[] = {
        {"no test", 0.0f, {2.0f, 3.5f}, false},
        {"spike within the limit", 0.5f, {2.0f, 3.5f}, false},
        {"spike beyond the limit", 0.25f, {2.0f, 0.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool exceeded = false;
        // The spike's peak-to-peak is 6, the range 16.
        EXPECT_EQ(trend_levels(data, channels, w, {1.0f}, nullptr, nullptr, c.max_delta, 16.0f, exceeded), c.levels);
        EXPECT_EQ(exceeded, c.exceeded);
    }

    // The line through the levels at the span's ends, and beyond them.
    const Trend_Line line(w.span, {2.0f, 3.5f});
    EXPECT_EQ(line(2.0f), 2.0f);
    EXPECT_EQ(line(10.0f), 5.0f);
    EXPECT_EQ(line.grid().y(10.0f, true), 5.0f);
    EXPECT_EQ(Trend_Line(Intrvl<unsigned>(4, 4), {2.0f, 3.0f})(0.0f), 2.5f) << "a span without length";
}

} // namespace

// The generator of passages with known loads: its signals, vehicles and axle channels
// follow the geometry it documents.
#include "weigh_passage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// 512 Hz and 16 m/s: one metre every 32 samples.
Weigh_Spec spec()
{
    return {.rate = 512, .samples = 1024, .channels = 2, .lanes = 2};
}

TEST(WeighPassage, SignalIsLoadTimesInfluenceLineAtTheAxlePosition)
{
    Weigh_Passage passage(spec(), Weigh_Passage::triangle_il(-4.0f, 4.0f));
    passage.add({.lane = 0, .first_axle_s = 0.5f, .speed = 16.0f, .spacings = {2.0f}, .loads = {10.0f, 30.0f}});
    const std::vector<float> s = passage.channel(0);
    // Triangle of area 1 on [-4, 4]: apex 0.25 at 0. Axle 1 passes 0 at sample 256,
    // axle 2 (2 m behind) at 320.
    struct Case {
        unsigned sample;
        float expected;
    };
    const Case cases[] = {
        {100, 0.5f},                                    // nothing on the bridge yet
        {256, 0.5f + 10.0f * 0.25f + 30.0f * 0.125f},   // axle 1 at 0, axle 2 at -2 m
        {320, 0.5f + 10.0f * 0.125f + 30.0f * 0.25f},   // axle 1 at 2 m, axle 2 at 0
        {352, 0.5f + 10.0f * 0.0625f + 30.0f * 0.1875f}, // 3 m and 1 m
        {500, 0.5f},                                    // both beyond 4 m
    };
    for (const Case& c : cases)
        EXPECT_NEAR(s[c.sample], c.expected, 1e-4f) << "sample " << c.sample;
}

TEST(WeighPassage, NegativeSpeedRunsTowardsSmallerPositionsAndGainsScaleALane)
{
    // A line on the negative side only shows the direction of travel.
    ORV_IL il = Weigh_Passage::triangle_il(-4.0f, 0.0f);
    Weigh_Passage passage(spec(), il);
    passage.set_gains(1, {2.0f, 0.5f});
    passage.add({.lane = 1, .first_axle_s = 0.5f, .speed = -16.0f, .spacings = {}, .loads = {10.0f}});
    const std::vector<float> c0 = passage.channel(0);
    const std::vector<float> c1 = passage.channel(1);
    // At sample 256 + 64 the axle is at -2 m.
    ASSERT_GT(il.y(-2.0f), 0.0f);
    EXPECT_NEAR(c0[320] - 0.5f, 2.0f * 10.0f * il.y(-2.0f), 1e-4f);
    EXPECT_NEAR(c1[320] - 0.5f, 0.5f * 10.0f * il.y(-2.0f), 1e-4f);
    // Before the axle reaches 0 it is at positive x: nothing.
    EXPECT_NEAR(c0[200], 0.5f, 1e-6f);
}

TEST(WeighPassage, DriftAndNoiseAreAddedReproducibly)
{
    Weigh_Spec s = spec();
    s.drift = 0.25f;
    s.noise = 0.01f;
    Weigh_Passage passage(s, Weigh_Passage::triangle_il(-4.0f, 4.0f));
    const std::vector<float> a = passage.channel(0);
    EXPECT_EQ(a, passage.channel(0));
    EXPECT_NE(a, passage.channel(1));
    float largest = 0.0f;
    for (unsigned i = 0; i < s.samples; ++i)
        largest = std::max(largest, std::fabs(a[i] - (0.5f + 0.25f * float(i) / 512.0f)));
    EXPECT_LE(largest, 0.0100001f);
    EXPECT_GT(largest, 0.005f);
}

TEST(WeighPassage, EventCarriesChannelsVehiclesAndAxleChannels)
{
    Weigh_Passage passage(spec(), Weigh_Passage::triangle_il(-4.0f, 4.0f));
    passage.add({.lane = 1, .first_axle_s = 0.5f, .speed = 16.0f, .spacings = {3.0f, 1.25f}, .loads = {50, 70, 70}});
    const ORV_Event event = passage.event(true);
    ASSERT_EQ(event.acq_data.number_of_analogue_channels(), 2u);
    ASSERT_EQ(event.acq_data.number_of_digital_channels(), 4u);
    EXPECT_EQ(event.acq_data.a(1).name(), "S02");
    EXPECT_EQ(event.acq_data.a(0).offset(0), 0.5f);
    EXPECT_EQ(event.acq_data.d(2).name(), "axle21");
    ASSERT_EQ(event.acq_data.d(2).intervals().size(), 3u);
    EXPECT_EQ(event.acq_data.d(2).intervals()[1].l(), 352.0f);
    EXPECT_TRUE(event.acq_data.d(0).intervals().empty());

    ASSERT_EQ(event.vehicles.size(), 1u);
    const ORV_Vehicle& v = event.vehicles[0];
    EXPECT_EQ(v.lane, 1u);
    EXPECT_EQ(v.groups, "12");
    EXPECT_FLOAT_EQ(v.v(), 16.0f);
    ASSERT_EQ(v.axles.size(), 3u);
    EXPECT_FLOAT_EQ(v.axles[2].t(), 256.0f + 4.25f * 32.0f);
    EXPECT_FLOAT_EQ(v.axles[0].v, 16.0f / 512.0f);
    EXPECT_EQ(v.axles[1].bw, 0.0f);
    EXPECT_EQ(v.vehicle_timestamp.time_value().usec(), 500000);
    ASSERT_EQ(event.weighed_vehicles.size(), 1u);
    EXPECT_EQ(event.weighed_vehicles[0].axle_weights(), (std::vector<float>{50, 70, 70}));
}

} // namespace

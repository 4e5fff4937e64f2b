#include "orv/orv_vehicle_assembly.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "orv/orv_conf.h"
#include "utils/convert.h"

using orv_test::error_text;

namespace {

constexpr unsigned kRate = 1000;

// Axle spacings from 0.5 to 6 m; two-axle vehicles, and with single set one-axle ones.
ORV_Vehicle_Classes classes_with(bool single)
{
    ORV_Conf c;
    c.set("classes", "min_axle_distance__m", "0.5");
    c.set("classes", "max_axle_distance__m", "6");
    for (const char* key : {"subclass_21", "subclass_11"}) {
        if (std::string(key) == "subclass_11" && !single)
            continue;
        c.set(key, "category", "1");
        c.set(key, "max_GVW__kN", "0");
        c.set(key, "max_axle_weight__kN", "");
    }
    c.set("subclass_21", "number_of_axles", "2");
    c.set("subclass_21", "min_axle_distance__m", "0.5");
    c.set("subclass_21", "max_axle_distance__m", "6");
    if (single)
        c.set("subclass_11", "number_of_axles", "1");
    ORV_Vehicle_Classes classes;
    classes.conf(c);
    return classes;
}

// An event of 5 s at 1000 Hz starting 2010-05-12 13:45:30.000, one digital channel per
// lane with pulses starting at the given samples; lane 0 at 10 m/s (0.01 m per sample).
ORV_Event event_with(const std::vector<std::vector<float>>& pulses, float speed = 10.0f)
{
    ORV_ACQ_Data data(kRate, 1, static_cast<unsigned>(pulses.size()), 5000, 1);
    data.set_timestamp(0, Convert::make_time(2010, 5, 12, 13, 45, 30));
    for (size_t lane = 0; lane < pulses.size(); ++lane)
        for (const float t : pulses[lane])
            data.d(lane).intervals().add(Intrvl<float>(t, t + 5.0f));
    ORV_Event event(data);
    if (speed != 0.0f) {
        event.speed.speed(0) = speed;
        event.speed.speeds(0).insert(speed);
    }
    return event;
}

std::vector<std::vector<float>> axle_times(const std::vector<ORV_Vehicle>& vehicles)
{
    std::vector<std::vector<float>> t;
    for (const ORV_Vehicle& v : vehicles) {
        t.emplace_back();
        for (const ORV_Axle& a : v.axles)
            t.back().push_back(a.t0);
    }
    return t;
}

using Times = std::vector<std::vector<float>>;
using Texts = std::vector<std::string>;

} // namespace

TEST(VehicleAssembly, GroupsPulsesByAxleDistance)
{
    // 123 alone; 1000 and 1120 (1.2 m) with 1020 (0.2 m) skipped; 1920 (8 m) alone;
    // one pulse before the block.
    ORV_Event event = event_with({{-3.0f, 123.0f, 1000.0f, 1020.0f, 1120.0f, 1920.7f}});
    const auto [vehicles, messages] =
        assemble_vehicles(event, 0, 0, 2.5f, 0.25f, classes_with(false), 9, false, false, 1.8f);
    EXPECT_EQ(messages, (Texts{"Lane 1, ADMP pulse before signal", "Lane 1, Ignoring single axle at 13:45:30.123",
                               "Lane 1, Ignoring single axle at 13:45:31.920"}));
    ASSERT_EQ(axle_times(vehicles), (Times{{1000.0f, 1120.0f}}));
    const ORV_Vehicle& v = vehicles[0];
    EXPECT_EQ(v.lane, 0u);
    EXPECT_EQ(v.v(), 10.0f);
    EXPECT_EQ(v.vehicle_timestamp.date_time_string("-", true), "2010-05-12-13-45-31-000");
    EXPECT_EQ(v.event_timestamp.date_time_string("-", true), "2010-05-12-13-45-30-000");
    EXPECT_EQ(v.subclass, 21u);
    EXPECT_EQ(v.groups, "2");
    ASSERT_EQ(v.axle_distance.size(), 1u);
    EXPECT_NEAR(v.axle_distance[0], 1.2f, 1e-5f);
    for (const ORV_Axle& a : v.axles) {
        EXPECT_EQ(a.x, 2.75f);
        EXPECT_FLOAT_EQ(a.v, 0.01f);
        EXPECT_EQ(a.cw, 0.0f);
    }

    // With a single-axle class the lone pulses become vehicles too.
    ORV_Event again = event_with({{123.0f, 1000.0f, 1120.0f, 1920.0f}});
    const auto with_single = assemble_vehicles(again, 0, 0, 0, 0, classes_with(true), 9, false, false, 1.8f);
    EXPECT_TRUE(with_single.second.empty());
    EXPECT_EQ(axle_times(with_single.first), (Times{{123}, {1000, 1120}, {1920}}));
    EXPECT_EQ(with_single.first[0].subclass, 11u);
}

TEST(VehicleAssembly, LaneWithoutSpeed)
{
    // Every later pulse lies at distance 0 from the first and is skipped.
    ORV_Event event = event_with({{}, {500.0f, 1000.0f, 3000.0f}}, 0.0f);
    const auto [vehicles, messages] =
        assemble_vehicles(event, 1, 1, 0, 0, classes_with(false), 9, false, false, 1.8f);
    EXPECT_TRUE(vehicles.empty());
    EXPECT_EQ(messages, (Texts{"Lane 2, Ignoring single axle at 13:45:30.500"}));
    ASSERT_EQ(event.speed.lanes().count(1), 1u); // the lane's entry is made
    EXPECT_EQ(event.speed.lanes().at(1).first, 0.0f);
}

TEST(VehicleAssembly, ForceSplitAndAxleLimit)
{
    ORV_Event event = event_with({{1000.0f, 1120.0f, 1300.0f}});
    const auto split = assemble_vehicles(event, 0, 0, 0, 0, classes_with(true), 9, true, false, 1.8f);
    EXPECT_EQ(axle_times(split.first), (Times{{1000}, {1120}, {1300}}));

    const auto none = assemble_vehicles(event, 0, 0, 0, 0, classes_with(true), 0, false, false, 1.8f);
    EXPECT_TRUE(none.first.empty());
    EXPECT_EQ(none.second, (Texts{"Lane 1, Ignoring 2010-05-12-13-45-31-000.vehicle with more than 0 axles"}));

    const auto two = assemble_vehicles(event, 0, 0, 0, 0, classes_with(false), 2, false, false, 1.8f);
    EXPECT_TRUE(two.first.empty());
    EXPECT_EQ(two.second, (Texts{"Lane 1, Ignoring 2010-05-12-13-45-31-000.vehicle with more than 2 axles"}));
}

TEST(VehicleAssembly, SplitsSingleAxles)
{
    ORV_Event event = event_with({{1000.0f, 2000.0f, 2150.0f}});
    const auto [vehicles, messages] =
        assemble_vehicles(event, 0, 0, 0, 0, classes_with(true), 9, false, true, 1.8f);
    EXPECT_TRUE(messages.empty());
    // 0.9 m either side at 0.01 m per sample.
    ASSERT_EQ(axle_times(vehicles), (Times{{910, 1090}, {2000, 2150}}));
    EXPECT_EQ(vehicles[0].subclass, 21u); // reclassified by its new spacing
    EXPECT_NEAR(vehicles[0].axle_distance.at(0), 1.8f, 1e-5f);

    // A lane that does not move cannot be split: the vehicle stays as detected.
    ORV_Event standing = event_with({{1000.0f}}, 0.0f);
    const auto kept = assemble_vehicles(standing, 0, 0, 0, 0, classes_with(true), 9, false, true, 1.8f);
    EXPECT_EQ(axle_times(kept.first), (Times{{1000}}));
    EXPECT_EQ(kept.second, (Texts{"Lane 1, Not splitting single axle at 13:45:31.000, speed 0"}));
}

TEST(VehicleAssembly, InputsTheBlockCannotServe)
{
    ORV_Event event = event_with({{1000.0f}});
    EXPECT_THROW(assemble_vehicles(event, 3, 0, 0, 0, classes_with(true), 9, false, false, 1.8f), std::out_of_range);

    ORV_Event no_rate(ORV_ACQ_Data(0, 0, 1, 10, 1));
    no_rate.acq_data.d(0).intervals().add(Intrvl<float>(1.0f, 2.0f));
    EXPECT_EQ(error_text<std::invalid_argument>(
                  [&] { assemble_vehicles(no_rate, 0, 0, 0, 0, classes_with(true), 9, false, true, 1.8f); }),
              "assemble_vehicles(): sampling rate 0");
}

TEST(VehicleAssembly, JoinsPairs)
{
    std::vector<ORV_Vehicle> vehicles(5);
    for (size_t i = 0; i < vehicles.size(); ++i) {
        vehicles[i].axles.emplace_back(100.0f * i, 0.0f, 0.01f, 0.0f, 0.0f, 1.0f);
        vehicles[i].axles.emplace_back(100.0f * i + 50.0f, 0.0f, 0.01f, 0.0f, 0.0f, 2.0f);
        vehicles[i].flags = 1u << i;
        vehicles[i].lane = static_cast<uint32_t>(i);
    }
    const ORV_Vehicle_Classes classes = classes_with(true);
    const std::vector<ORV_Vehicle> joined = join_vehicle_pairs(vehicles, classes);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(axle_times(joined), (Times{{0, 50, 100, 150}, {200, 250, 300, 350}}));
    EXPECT_EQ(joined[0].flags, 0x3u);
    EXPECT_EQ(joined[1].flags, 0xCu);
    EXPECT_EQ(joined[1].lane, 2u);
    EXPECT_FLOAT_EQ(joined[0].rcs(), 6.0f);
    EXPECT_FLOAT_EQ(joined[0].axles[3].rcs, 1.5f);
    ASSERT_EQ(joined[0].axle_distance.size(), 3u);
    EXPECT_FLOAT_EQ(joined[0].axle_distance[1], 0.5f);
    EXPECT_EQ(joined[0].groups, classes.groups(joined[0].axle_distance));
    EXPECT_TRUE(join_vehicle_pairs({vehicles[0]}, classes).empty());
    EXPECT_TRUE(has_single_axle_class(classes));
    EXPECT_FALSE(has_single_axle_class(classes_with(false)));
}

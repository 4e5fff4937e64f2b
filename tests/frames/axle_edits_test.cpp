// The axle and vehicle edits as functions of a vehicle, without a window: what each
// edit makes of a known vehicle, and what it refuses.
#include "app/frames/axle_edits.h"

#include "orv/orv_conf.h"
#include "orv/orv_vehicle_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace axle_edits;

namespace {

// A classification table whose axle groups reach `metres`.
std::unique_ptr<ORV_Vehicle_Classes> Classes(const char* metres)
{
    ORV_Conf conf(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf.set("classes", "group_max_distance__m", metres);
    auto classes = std::make_unique<ORV_Vehicle_Classes>();
    classes->conf(conf);
    return classes;
}

constexpr float kMetresPerSample = 10.0f / 512;

// The test vehicle's flags, and what the edits make of them: every edit marks the vehicle
// edited, a change of the first axle marks that too, and scaling clears the negative load.
constexpr uint32_t kStartFlags = vehicle_flag::multiple_presence | vehicle_flag::negative_load;
constexpr uint32_t kEdited = kStartFlags | vehicle_flag::edited;
constexpr uint32_t kFirstAxleEdited = kEdited | vehicle_flag::first_axle_edited;
constexpr uint32_t kScaled = vehicle_flag::multiple_presence | vehicle_flag::edited;

// Four axles in groups "121" at samples 500, 1000, 1200, 1700 (spacings 9.8, 3.9 and
// 9.8 m at 10 m/s), bare weights 10 to 40, calibrated weights 50.
ORV_Vehicle Vehicle()
{
    ORV_Vehicle v;
    v.groups = "121";
    v.flags = kStartFlags;
    v.set_v(10, 1);
    const float m = kMetresPerSample;
    v.axles = {ORV_Axle(500, 0, m, 10, 50, 0), ORV_Axle(1000, 0, m, 20, 50, 0), ORV_Axle(1200, 0, m, 30, 50, 0),
               ORV_Axle(1700, 0, m, 40, 50, 0)};
    v.calc_axle_distances();
    v.aux_pairs = {{{1u}, 2.0f}};
    return v;
}

std::vector<float> Times(const ORV_Vehicle& v)
{
    std::vector<float> t;
    for (const ORV_Axle& a : v.axles)
        t.push_back(a.t0);
    return t;
}

std::vector<float> Weights(const ORV_Vehicle& v)
{
    std::vector<float> w;
    for (const ORV_Axle& a : v.axles)
        w.push_back(a.bw);
    return w;
}

} // namespace

TEST(AxleEdits, TimeEditsGiveTheAxlesTheirNewPlacesOrRefuse)
{
    const auto table = Classes("1.0");
    const Rules locked{false, table.get()};
    const Rules free{true, table.get()};
    const Rules no_table{true, nullptr};
    const ORV_Vehicle v = Vehicle();
    struct Case {
        const char* name;
        Result result;
        std::vector<float> times; // empty: refused
        const char* refusal;
        uint32_t flags;
    };
    const Case cases[] = {
        {"delete second", delete_axle(v, 1, locked), {500, 1200, 1700}, "", kEdited},
        {"delete first, locked", delete_axle(v, 0, locked), {}, "First axle deletion not allowed (see options)", 0},
        {"delete first, free", delete_axle(v, 0, free), {1000, 1200, 1700}, "", kFirstAxleEdited},
        {"move third", move_axle(v, 2, 1100, locked), {500, 1000, 1100, 1700}, "", kEdited},
        {"move third too close", move_axle(v, 2, 1030, locked), {}, "Axle distance too small", 0},
        {"move without a table", move_axle(v, 2, 1100, no_table), {}, "Axle distance too small", 0},
        {"move first, locked", move_axle(v, 0, 400, locked), {}, "First axle movement not allowed (see options)", 0},
        {"move first, free", move_axle(v, 0, 400, free), {400, 1000, 1200, 1700}, "", kFirstAxleEdited},
        {"insert before second", insert_axle(v, 1, 900, locked), {500, 900, 1000, 1200, 1700}, "", kEdited},
        {"insert at first, locked, goes second", insert_axle(v, 0, 900, locked), {500, 900, 1000, 1200, 1700}, "",
         kEdited},
        {"drag one axle", drag_axles(v, 1, 1050, Reach::Axle, locked), {500, 1050, 1200, 1700}, "", kEdited},
        {"drag its group", drag_axles(v, 1, 1050, Reach::Group, locked), {500, 1050, 1250, 1700}, "", kEdited},
        {"drag it and later ones", drag_axles(v, 1, 1050, Reach::Later, locked), {500, 1050, 1250, 1750}, "",
         kEdited},
        {"drag first, locked", drag_axles(v, 0, 450, Reach::Later, locked), {}, "First axle movement not allowed (see options)",
         0},
    };
    for (const Case& c : cases) {
        if (c.times.empty()) {
            EXPECT_EQ(c.result.kind, Result::Refused) << c.name;
            EXPECT_EQ(c.result.refusal, c.refusal) << c.name;
            continue;
        }
        ASSERT_EQ(c.result.kind, Result::Done) << c.name << ": " << c.result.refusal;
        EXPECT_EQ(Times(c.result.vehicle), c.times) << c.name;
        EXPECT_EQ(c.result.vehicle.flags, c.flags) << c.name;
        EXPECT_EQ(c.result.vehicle.axle_distance.size(), c.times.size() - 1) << c.name << ": spacings follow";
    }
}

TEST(AxleEdits, SplittingAnAxleSpreadsItsCopies135MetresApartAtTheVehiclesSpeed)
{
    const auto wide = Classes("1.5");
    const auto narrow = Classes("0.5");
    const ORV_Vehicle v = Vehicle();
    const float d = 1.35f / 10 * 512; // samples
    const Result two = split_axle(v, 2, 2, 512, {false, narrow.get()});
    ASSERT_EQ(two.kind, Result::Done) << two.refusal;
    EXPECT_EQ(Times(two.vehicle), (std::vector<float>{500, 1000, 1200 - d / 2, 1200 + d / 2, 1700}));
    const Result three = split_axle(v, 3, 3, 512, {false, narrow.get()});
    ASSERT_EQ(three.kind, Result::Done) << three.refusal;
    EXPECT_EQ(Times(three.vehicle), (std::vector<float>{500, 1000, 1200, 1700 - d, 1700, 1700 + d}));
    EXPECT_EQ(split_axle(v, 2, 2, 512, {false, wide.get()}).refusal, "Axle distance too small") << "1.35 m < 1.5 m";
    ORV_Vehicle parked = v;
    parked.set_v(0, 1);
    EXPECT_EQ(split_axle(parked, 2, 2, 512, {false, narrow.get()}).refusal, "Axle distance too small");
}

TEST(AxleEdits, SplittingAVehicleLeavesTwoAxlesInEitherPart)
{
    const auto table = Classes("1.0");
    const ORV_Vehicle v = Vehicle();
    const auto [first, second] = split_vehicle(v, 1, 512, {false, table.get()});
    ASSERT_EQ(first.kind, Result::Done) << first.refusal;
    EXPECT_EQ(Times(first.vehicle), (std::vector<float>{500, 1000}));
    EXPECT_EQ(Times(second.vehicle), (std::vector<float>{1200, 1700}));
    EXPECT_NE(first.vehicle.flags & vehicle_flag::split, 0u);
    EXPECT_NE(second.vehicle.flags & vehicle_flag::split, 0u);
    EXPECT_EQ(split_vehicle(v, 2, 512, {false, table.get()}).first.refusal,
              "At least two axles must remain in either vehicle");
    EXPECT_EQ(split_vehicle(v, 0, 512, {false, table.get()}).first.refusal,
              "At least two axles must remain in either vehicle");
    EXPECT_EQ(split_vehicle(v, 1, 512, {false, nullptr}).first.refusal, "No data");
    EXPECT_EQ(split_vehicle(v, 1, 0, {false, table.get()}).first.refusal, "No data") << "no sampling rate";
}

TEST(AxleEdits, WeightEditsChangeBareWeightsOnly)
{
    const ORV_Vehicle v = Vehicle();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ORV_Vehicle light = v;
    light.axles[1].cw = 5;
    ORV_Vehicle uncalibrated = v;
    uncalibrated.axles[1].cw = 0;
    struct Case {
        const char* name;
        Result result;
        std::vector<float> weights; // empty: not Done
        uint32_t flags;
        bool warn;
    };
    // A step of s tonnes changes a bare weight by 9.81 kN/t x s x bare / calibrated weight:
    // axle 2 (20 of 50) goes up by 0.3924 with s = 0.1, and with a calibrated weight of 5 down
    // by 39.24 with s = -1 (the float sum comes out at -19.2400017).
    const float up_to = 20.3924f;
    const float down_to = -19.2400017f;
    const Case cases[] = {
        {"equalise a group of two", equalise_group(v, 2), {10, 25, 25, 40}, kEdited, false},
        {"step up", step_weight(v, 1, 0.1f), {10, up_to, 30, 40}, kEdited, false},
        {"step below zero, warned", step_weight(light, 1, -1.0f), {10, down_to, 30, 40}, kEdited, true},
        {"scale one axle", scale_weights(v, v, 2, 2, Reach::Axle), {10, 20, 60, 40}, kScaled, false},
        {"scale its group", scale_weights(v, v, 2, 2, Reach::Group), {10, 40, 60, 40}, kScaled, false},
        {"scale it and later ones", scale_weights(v, v, 2, 0.5f, Reach::Later), {10, 20, 15, 20}, kScaled, false},
        {"reweigh", reweigh(v), {10, 20, 30, 40}, kEdited, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.result.kind, Result::Done) << c.name << ": " << c.result.refusal;
        EXPECT_EQ(Weights(c.result.vehicle), c.weights) << c.name;
        EXPECT_EQ(Times(c.result.vehicle), Times(v)) << c.name;
        EXPECT_EQ(c.result.vehicle.flags, c.flags) << c.name;
        EXPECT_EQ(c.result.warn, c.warn) << c.name;
        EXPECT_EQ(c.result.vehicle.aux_pairs, v.aux_pairs) << c.name << ": a change of values keeps the pairs";
    }
    EXPECT_EQ(equalise_group(v, 0).kind, Result::Unchanged) << "a group of one";
    EXPECT_EQ(step_weight(uncalibrated, 1, 0.1f).refusal, "The selected axle does not have a calibrated weight");
    EXPECT_EQ(scale_weights(v, v, 1, nan, Reach::Axle).refusal, "No data");
}

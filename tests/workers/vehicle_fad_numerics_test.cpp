// The building blocks of the strain-channel vehicle detector: its moving averages
// against scipy, the weighted box, the shifted sum and the extremum search.
#include "workers/orv_vehicle_fad_core.h"

#include "reference_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

TEST(VehicleFadAverage, AgreesWithScipy)
{
    const auto records = reference::of_kind(reference::load("reference.txt", "vehicle_fad"), "average");
    ASSERT_EQ(records.size(), 16u);
    for (const reference::Record& r : records) {
        SCOPED_TRACE(r.label());
        const std::vector<float> x = r.floats("x");
        const std::vector<double>& expected = r.array("expected");
        const unsigned type = static_cast<unsigned>(r.param("type"));
        const unsigned order = r.params.count("order") ? static_cast<unsigned>(r.param("order")) : 0u;
        // The window comes in as a float and is truncated.
        const std::vector<float> y =
            ORV_Vehicle_Fad_Core::average(x, 512, static_cast<float>(r.param("w")) + 0.75f, type, order);
        ASSERT_EQ(y.size(), expected.size());
        for (size_t i = 0; i < y.size(); ++i)
            EXPECT_NEAR(y[i], expected[i], 2e-5 * (1.0 + std::fabs(expected[i]))) << "at " << i;
    }
}

TEST(VehicleFadAverage, WindowsTooShortOrUnknownTypesThrow)
{
    const std::vector<float> x = {1, 2, 3, 4, 5, 6, 7, 8};
    try {
        ORV_Vehicle_Fad_Core::average(x, 512, 0.5f, 2, 2);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "bad args in savgol");
    }
    EXPECT_EQ(ORV_Vehicle_Fad_Core::average(x, 512, 0.5f, 0, 0), x);
    EXPECT_EQ(ORV_Vehicle_Fad_Core::average(x, 512, 0.5f, 1, 0), x);
    EXPECT_THROW(ORV_Vehicle_Fad_Core::average(x, 512, 1.0f, 3, 0), std::invalid_argument);
}

TEST(VehicleFadAverage, WeightedBoxLeavesOutItsEndsInsideTheSignal)
{
    // w = 2: neighbours at distance 1 count fully, at distance 2 not at all, over 5.
    const std::vector<float> x = {10, 0, 0, 5, 0, 0, 0, 20};
    const std::vector<float> y = weighted_moving_average(x, 2);
    // i = 0: positions -2, -1 take x[0] (10 each), 0 and 1 inside (10, 0), 2 at distance 2.
    EXPECT_FLOAT_EQ(y[0], 30.0f / 5);
    EXPECT_FLOAT_EQ(y[3], 5.0f / 5);
    EXPECT_FLOAT_EQ(y[4], 5.0f / 5);
    EXPECT_FLOAT_EQ(y[5], 0.0f);
    // i = 7: positions 8 and 9 take x[7] (20 each), 6 and 7 inside.
    EXPECT_FLOAT_EQ(y[7], 60.0f / 5);
}

TEST(VehicleFadShiftAdd, MovesTheSignalAndKeepsTheSumsLength)
{
    const std::vector<float> sum = {1, 1, 1, 1, 1};
    const std::vector<float> s = {1, 2, 3, 4, 5};
    EXPECT_EQ(shift_add(sum, s, 0), (std::vector<float>{2, 3, 4, 5, 6}));
    EXPECT_EQ(shift_add(sum, s, 2), (std::vector<float>{1, 1, 2, 3, 4}));
    EXPECT_EQ(shift_add(sum, s, -2), (std::vector<float>{4, 5, 6, 1, 1}));
    EXPECT_EQ(shift_add(sum, s, 9), sum);
    EXPECT_EQ(shift_add(sum, {1, 2}, 0), (std::vector<float>{2, 3, 1, 1, 1}));
}

TEST(VehicleFadExtrema, HysteresisWalkFromTheLargestSample)
{
    struct Case {
        const char* name;
        std::vector<float> s;
        float delta;
        std::map<unsigned, bool> expected;
    };
    const Case cases[] = {
        {"flat", {0, 0, 0, 0}, 0.0f, {}},
        {"peaks both sides", {0, 0, 2, 0, 5, 0, 3, 0, 0}, 1.0f,
         {{2, true}, {3, false}, {4, true}, {5, false}, {6, true}}},
        // Index 0 is never examined, so the peak at 1 stays pending.
        {"peak next to the start", {0, 2, 0, 5, 0}, 1.0f, {{2, false}, {3, true}}},
        // The last maximum is not followed by a drop of more than delta.
        {"no drop after the last", {0, 5, 0, 3, 2.5f}, 1.0f, {{1, true}, {2, false}}},
        // Small wiggles stay below the hysteresis.
        {"wiggles", {0, 5, 0, 0.5f, 0, 0.5f, 0}, 1.0f, {{1, true}}},
        // The largest first: the backward pass does nothing.
        {"largest first", {5, 0, 4, 0}, 1.0f, {{0, true}, {1, false}, {2, true}}},
        // No sample drops more than delta below the maximum.
        {"no drop", {1, 1.5f, 1}, 1.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_extrema(c.s, c.delta), c.expected);
    }
    EXPECT_TRUE(find_extrema({}, 1.0f).empty());
}

#include "utils/convert.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(Units, ConvertWithinOneTable)
{
    struct Case {
        double value;
        const char* from;
        const char* to;
        double want;
    };
    const Case cases[] = {
        {1, "km", "m", 1000},        {1, "mile", "km", 1.609344},   {1, "m", "cm", 100},
        {1, "in", "m", 0.0254},      {1, "ft", "m", 0.3048},        {36, "km/h", "m/s", 10},
        {1, "mph", "m/s", 0.44704},  {1, "ft/s", "ft/s", 1},        {10, "m/s", "ft/s", 32.808398950131235},
        {1, "t", "kN", 9.81},        {1, "kip", "lb", 1000},        {1, "kN", "kg", 101.9367991845056},
        {2, "t'", "lb", 4000},       {1000, "kg", "t", 1},          {100, "C", "F", 212},
        {212, "F", "C", 100},        {-40, "C", "F", -40},          {-40, "F", "C", -40},
        {0, "C", "F", 32},           {5, "speed__km/h", "m/s", 5 / 3.6},
        {7, "a__b", "c__b", 7},      {3, "Hz", "Hz", 3},            {2, "xyz", "xyz", 2},
        {1, "span__km", "x__y__m", 1000},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Convert::convert_units(c.value, c.from, c.to), c.want, std::abs(c.want) * 1e-15 + 1e-15)
            << c.value << " " << c.from << " -> " << c.to;
}

TEST(Units, UnknownPairsThrow)
{
    const char* const pairs[][2] = {{"m", "m/s"}, {"kN", "C"}, {"C", "K"}, {"Hz", "s"}, {"M", "m"}, {"m", ""},
                                    {"F", "kg"}};
    for (const auto& p : pairs) {
        try {
            Convert::convert_units(1.0, p[0], p[1]);
            ADD_FAILURE() << p[0] << " -> " << p[1] << " converted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Unknown units");
        }
    }
}

TEST(Units, ValueTextUsesTheUnitsDecimals)
{
    struct Case {
        float value;
        const char* unit;
        const char* want;
    };
    const Case cases[] = {
        {20.0f, "C", "20"},   {21.26f, "C", "21.3"}, {2.5f, "m", "2.5"},     {1234.0f, "kN", "1234"},
        {0.1234f, "km", "0.123"}, {2.0f, "m", "2"},  {80.4f, "km/h", "80"},  {1.25f, "t", "1.25"},
        {-0.04f, "ft", "-0"}, {12.5f, "%", "12.5"}, {11.999f, "V", "12"},   {0.0f, "mile", "0"},
        {100.0f, "kg", "100"}, {68.0f, "F", "68"},  {1.005f, "kip", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(float2str(c.value, c.unit), c.want) << c.value << " " << c.unit;

    for (const char* unit : {"Hz", "s", "", "c", "yd"}) {
        try {
            float2str(1.0f, unit);
            ADD_FAILURE() << unit;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "std::string float2str(const float& _value, const std::string& _units)");
        }
    }
}

} // namespace

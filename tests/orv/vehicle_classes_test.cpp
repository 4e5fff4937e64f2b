#include "orv/orv_vehicle_classes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cdr_bytes.h"
#include "orv/orv_conf.h"
#include "orv/orv_vehicle.h"
#include "stream_builder.h"

using orv_test::Bytes;
using orv_test::hex;
using orv_test::marshalled;
using orv_test::read_from;
using orv_test::Stream_Builder;
using orv_test::to_hex;

namespace {

const std::string sample_file = ORV_FIXTURES_DIR "/vehicle_classes/vehicle_classes.conf";

ORV_Conf conf_of(const std::vector<std::string>& lines)
{
    ORV_Conf c;
    c.object_lines(lines);
    return c;
}

ORV_Vehicle_Classes classes_of(const std::vector<std::string>& lines)
{
    ORV_Vehicle_Classes t;
    t.conf(conf_of(lines));
    return t;
}

class SampleClasses : public testing::Test {
protected:
    void SetUp() override
    {
        const ORV_Conf c(sample_file, true);
        ASSERT_FALSE(c.read_failed()) << sample_file;
        table.conf(c);
    }
    ORV_Vehicle_Classes table;
};

ORV_Vehicle vehicle_of(unsigned subclass, const std::vector<float>& weights)
{
    ORV_Vehicle v;
    v.subclass = subclass;
    for (float w : weights)
        v.axles.push_back(ORV_Axle(0, 0, 0, 0, w, 0));
    return v;
}

// --- reading a configuration -------------------------------------------------------

TEST_F(SampleClasses, ReadsEverySubclassSectionAndTheTableSettings)
{
    std::vector<unsigned> numbers;
    for (const auto& [number, cls] : table.classes())
        numbers.push_back(number);
    EXPECT_EQ(numbers, (std::vector<unsigned>{1, 21, 61, 98, 112}));
    EXPECT_EQ(table.unclassified_vehicle_subclass(), 140u);
    EXPECT_EQ(table.country_code(), "XX");
    EXPECT_EQ(table.group_max_distance(), 1.75f);
    EXPECT_TRUE(table.has_single_axle_class());

    const ORV_Vehicle_Class& c98 = table[98];
    EXPECT_EQ(c98.subclass(), 98u);
    EXPECT_EQ(c98.category(), 3u);
    EXPECT_EQ(c98.max_GVW(), 260.0f);
    EXPECT_EQ(c98.number_of_axles(), 3u);
    EXPECT_EQ(c98.min_axle_distances(), (std::vector<float>{2.5f, 1.0f}));
    EXPECT_EQ(c98.max_axle_distances(), (std::vector<float>{6.0f, 1.6f}));
    const std::set<ORV_Vehicle_Class::Axle_Group> groups = {{{0}, 100.0f}, {{1, 2}, 180.0f}};
    EXPECT_EQ(c98.axle_groups(), groups);
    EXPECT_EQ(c98.group_ratios().at(1).at(2), 50u) << "group2_ratio3 under 1 and 2";
    EXPECT_EQ(c98.upper_GVW_limit(), 0.0f) << "optional limits absent";
    EXPECT_EQ(c98.reclassify_up_to(), 0u);

    const ORV_Vehicle_Class& c61 = table[61];
    EXPECT_EQ(c61.upper_GVW_limit(), 200.0f);
    EXPECT_EQ(c61.reclassify_up_to(), 98u);
    EXPECT_EQ(c61.lower_GVW_limit(), 30.0f);
    EXPECT_EQ(c61.reclassify_down_to(), 21u);

    EXPECT_EQ(table[1].number_of_axles(), 1u);
    EXPECT_TRUE(table[1].axle_groups().empty());
}

TEST(VehicleClassesConf, DefaultsWithoutClassesOrSettings)
{
    for (const auto& lines : {std::vector<std::string>{}, std::vector<std::string>{"[other]", "a=1"}}) {
        const ORV_Vehicle_Classes t = classes_of(lines);
        EXPECT_TRUE(t.classes().empty());
        EXPECT_EQ(t.group_max_distance(), 1.75f);
        EXPECT_EQ(t.unclassified_vehicle_subclass(), 140u);
        EXPECT_EQ(t.classify({3.0f}), 140u);
        EXPECT_EQ(t.classify(std::vector<float>{}), 140u);
        EXPECT_EQ(t.max_axle_distance(), 0.0f);
        EXPECT_EQ(t.min_axle_distance(), 0.0f);
        EXPECT_FALSE(t.has_single_axle_class());
    }
    EXPECT_EQ(classes_of({"[classes]", "group_max_distance__m=wide"}).group_max_distance(), 1.75f)
        << "an unreadable setting takes its default";
}

TEST(VehicleClassesConf, ReadingASubclassSectionOtherThanItsNumberFails)
{
    try {
        classes_of({"[subclass_07]", "category=1", "max_GVW__kN=0", "number_of_axles=1"});
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "std::string ORV_Conf::getString(subclass_7, category)");
    }

    // With both sections the class comes from subclass_7, under number 7.
    const ORV_Vehicle_Classes t = classes_of({"[subclass_07]", "category=1", "max_GVW__kN=0", "number_of_axles=1",
                                              "[subclass_7]", "category=5", "max_GVW__kN=0", "number_of_axles=1"});
    ASSERT_TRUE(t.has_subclass(7));
    EXPECT_EQ(t[7].category(), 5u);
}

TEST(VehicleClassesConf, BrokenClassesThrowAndKeepTheClassesReadBefore)
{
    const std::vector<std::string> good = {"[subclass_1]", "category=1", "max_GVW__kN=0", "number_of_axles=1"};
    const std::string spacing_text = "ORV_Vehicle_Class::conf(const ORV_Conf&, const unsigned&)";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string text;
    };
    const Case cases[] = {
        {"three spacings for three axles",
         {"number_of_axles=3", "min_axle_distance__m=1,1,1", "max_axle_distance__m=2,2,2", "max_axle_weight__kN="},
         spacing_text},
        {"lists of different length",
         {"number_of_axles=3", "min_axle_distance__m=1,1", "max_axle_distance__m=2", "max_axle_weight__kN="},
         spacing_text},
        {"no axles", {"number_of_axles=0", "min_axle_distance__m=", "max_axle_distance__m="}, spacing_text},
        {"weight group without limit",
         {"number_of_axles=2", "min_axle_distance__m=1", "max_axle_distance__m=2", "max_axle_weight__kN=0,100;1"},
         ""},
        {"weight group with three parts",
         {"number_of_axles=2", "min_axle_distance__m=1", "max_axle_distance__m=2", "max_axle_weight__kN=0,100,5"},
         ""},
        {"missing weight groups", {"number_of_axles=2", "min_axle_distance__m=1", "max_axle_distance__m=2"},
         "std::string ORV_Conf::getString(subclass_2, max_axle_weight__kN)"},
        {"missing number of axles", {}, "std::string ORV_Conf::getString(subclass_2, number_of_axles)"},
        {"spacing not a number",
         {"number_of_axles=2", "min_axle_distance__m= 1", "max_axle_distance__m=2", "max_axle_weight__kN="},
         "float Convert::str2float(const std::string&)"},
        {"category not a number", {"category=two"}, "unsigned Convert::str2unsigned(const std::string&)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = good;
        lines.insert(lines.end(), {"[subclass_2]", "category=1", "max_GVW__kN=0"});
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const ORV_Conf conf = conf_of(lines);

        ORV_Vehicle_Classes t;
        try {
            t.conf(conf);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        EXPECT_TRUE(t.has_subclass(1));
        EXPECT_FALSE(t.has_subclass(2));
    }
}

TEST(VehicleClassesConf, OneAxleClassReadsNoSpacingsOrWeights)
{
    const ORV_Vehicle_Classes t =
        classes_of({"[subclass_3]", "category=1", "max_GVW__kN=0", "number_of_axles=1", "max_axle_weight__kN=junk",
                    "min_axle_distance__m=x", "group1_ratio2__%=y"});
    ASSERT_TRUE(t.has_subclass(3));
    EXPECT_TRUE(t[3].axle_groups().empty());
    EXPECT_TRUE(t[3].group_ratios().empty());
    EXPECT_TRUE(t.has_single_axle_class());
}

TEST(VehicleClassesConf, UnknownSubclassThrows)
{
    ORV_Vehicle_Classes t;
    try {
        t[5];
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "ORV_Vehicle_Class& ORV_Vehicle_Classes::operator[](const unsigned&)");
    }
    EXPECT_FALSE(t.has_subclass(5));
}

// --- classification and groups ---------------------------------------------------

TEST_F(SampleClasses, ClassifyTakesTheFirstMatchInAscendingOrder)
{
    struct Case {
        std::vector<float> d;
        unsigned subclass;
    };
    const Case cases[] = {
        {{}, 1},                       // one axle: the one-axle class
        {{2.0f}, 21},                  // on the lower limit
        {{3.2f}, 21},                  // on the upper limit
        {{2.7f}, 21},                  // 21 and 61 both match: the smaller number wins
        {{3.201f}, 61},                // just past 21
        {{1.999f}, 140},               // just short of every class
        {{6.001f}, 140},
        {{3.0f, 1.3f}, 98},
        {{3.0f, 1.601f}, 140},
        {{3.0f, 1.2f, 5.0f, 1.3f}, 112},
        {{3.0f, 1.2f, 5.0f}, 140},     // no four-axle class
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.d));
        EXPECT_EQ(table.classify(c.d), c.subclass);
        ORV_Vehicle v;
        v.axle_distance = c.d;
        EXPECT_EQ(table.classify(v), c.subclass);
    }
}

TEST(VehicleClassesGroups, GroupStrings)
{
    struct Case {
        std::vector<float> d;
        std::string groups;
    };
    const Case cases[] = {
        {{}, "1"},
        {{3.2f, 1.3f, 1.3f}, "13"},
        {{1.75f, 1.8f}, "21"}, // a spacing equal to the group distance keeps the axle
        {{2.0f}, "11"},
        {std::vector<float>(9, 1.0f), "A"},
        {std::vector<float>(11, 1.3f), "C"},
        {{1, 1, 1, 1, 1, 1, 1, 1, 5}, "91"},
        {{5, 1, 5, 1, 1}, "123"},
    };
    const ORV_Vehicle_Classes t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups);
        EXPECT_EQ(t.groups(c.d), c.groups);
    }
    EXPECT_EQ(classes_of({"[classes]", "group_max_distance__m=1.2"}).groups({1.3f, 1.2f}), "12");
}

TEST(VehicleClassesGroups, GroupStringsAgreeWithGroupOfAxle)
{
    const ORV_Vehicle_Classes t;
    ORV_Vehicle v;
    v.axle_distance = std::vector<float>(11, 1.0f);
    v.axle_distance.insert(v.axle_distance.begin(), 3.0f); // one axle, then twelve close together
    v.groups = t.groups(v);
    ASSERT_EQ(v.groups, "1C");
    EXPECT_EQ(v.group_of_axle(0), 0u);
    EXPECT_EQ(v.group_of_axle(1), 1u);
    EXPECT_EQ(v.group_of_axle(12), 1u);
    EXPECT_EQ(v.group_of_axle(13), 2147483647u);
}

TEST_F(SampleClasses, SplitClassifiesBothParts)
{
    ORV_Vehicle v;
    for (float t0 : {100.0f, 160.0f, 190.0f, 354.0f})
        v.axles.push_back(ORV_Axle(t0, 0, 0.05f, 0, 0, 0));
    v.calc_axle_distances(); // 3.0, 1.5, 8.2
    ASSERT_EQ(table.classify(v), 140u);

    const auto [first, second] = v.split(2, 512, table);
    EXPECT_EQ(first.subclass, 98u);
    EXPECT_EQ(first.groups, "12");
    EXPECT_EQ(second.subclass, 1u);
    EXPECT_EQ(second.groups, "1");
}

// --- spacing limits --------------------------------------------------------------

TEST_F(SampleClasses, SpacingLimitsAreComputedOnceAndTravelWithTheTable)
{
    EXPECT_EQ(table.max_axle_distance(), 9.0f);
    EXPECT_EQ(table.min_axle_distance(), 1.0f) << "the one-axle class is skipped";

    ORV_Vehicle_Classes back;
    read_from(marshalled(table), back, 25);
    EXPECT_EQ(back.max_axle_distance(), 9.0f);
    EXPECT_EQ(back.min_axle_distance(), 1.0f);
}

TEST(VehicleClassesLimits, ConfiguredPresetAndComputedValues)
{
    const std::vector<std::string> two_axles = {"[subclass_2]", "category=1", "max_GVW__kN=0", "number_of_axles=2",
                                                "min_axle_distance__m=2", "max_axle_distance__m=4",
                                                "max_axle_weight__kN="};
    const std::vector<std::string> one_axle = {"[subclass_1]", "category=1", "max_GVW__kN=0", "number_of_axles=1"};

    auto configured = two_axles;
    configured.insert(configured.end(), {"[classes]", "max_axle_distance__m=12", "min_axle_distance__m=0.5"});
    const ORV_Vehicle_Classes c = classes_of(configured);
    EXPECT_EQ(c.max_axle_distance(), 12.0f);
    EXPECT_EQ(c.min_axle_distance(), 0.5f);

    const ORV_Vehicle_Classes single = classes_of(one_axle);
    EXPECT_EQ(single.min_axle_distance(), FLT_MAX);
    EXPECT_EQ(single.max_axle_distance(), 0.0f);

    // Presets come only from a stream: a table with presets 7 and 0.7 and nothing kept.
    Stream_Builder s;
    s.ul(0).floats({1.75f, 7.0f, 0.7f, 0.0f, 0.0f}).ul(140).str("");
    ORV_Vehicle_Classes preset;
    read_from(s.bytes(), preset, 25);
    EXPECT_EQ(preset.max_axle_distance(), 7.0f);
    EXPECT_EQ(preset.min_axle_distance(), 0.7f);
    EXPECT_EQ(to_hex(marshalled(preset)),
              to_hex(Stream_Builder().ul(0).floats({1.75f, 7.0f, 0.7f, 7.0f, 0.7f}).ul(140).str("").bytes()))
        << "the preset is kept as the value";
}

TEST(VehicleClassesLimits, GroupDistanceFallsBackToTheShortestClassSpacing)
{
    const std::vector<std::string> classes = {"[classes]", "group_max_distance__m=0", "[subclass_2]", "category=1",
                                              "max_GVW__kN=0", "number_of_axles=3", "min_axle_distance__m=2,1.1",
                                              "max_axle_distance__m=4,1.5", "max_axle_weight__kN="};
    const ORV_Vehicle_Classes t = classes_of(classes);
    EXPECT_EQ(t.group_max_distance(), 1.1f);
    EXPECT_EQ(t.groups({2.0f}), "11") << "grouping keeps its configured distance";
    EXPECT_EQ(classes_of({"[classes]", "group_max_distance__m=0"}).group_max_distance(), 0.0f);
}

// --- weights ---------------------------------------------------------------------

TEST_F(SampleClasses, OverloadedGroups)
{
    struct Case {
        std::vector<float> w;
        std::set<unsigned> overloaded;
    };
    const Case cases[] = {
        {{90, 100, 90}, {1, 2}},
        {{110, 50, 50}, {0}},
        {{100.5f, 100, 90}, {0, 1, 2}},
        {{100, 90, 90}, {}}, // equal to the limits
        {{200, 100}, {}},    // group 1+2 names an axle the vehicle lacks: nothing at all
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.w));
        EXPECT_EQ(table[98].overloaded_groups(c.w), c.overloaded);
    }
}

TEST_F(SampleClasses, MaximumGrossWeight)
{
    EXPECT_FALSE(table[61].exceeds_max_gvw(180.0f));
    EXPECT_TRUE(table[61].exceeds_max_gvw(180.5f));
    EXPECT_FALSE(table[1].exceeds_max_gvw(1e9f)) << "0 means no limit";
}

TEST_F(SampleClasses, ReclassifyFollowsTheWeightChain)
{
    struct Case {
        unsigned from;
        std::vector<float> weights;
        unsigned to;
        unsigned steps;
    };
    const Case cases[] = {
        {21, {20, 20}, 61, 1},     // 40 kN above 35: up
        {21, {16, 16}, 21, 0},     // 32 kN within limits
        {61, {10, 10}, 21, 1},     // 20 kN below 30: down
        {21, {125, 125}, 98, 2},   // 250 kN: up past 61 to 98
        {140, {500, 500}, 140, 0}, // a subclass the table does not hold
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << testing::PrintToString(c.weights));
        ORV_Vehicle v = vehicle_of(c.from, c.weights);
        v.flags = vehicle_flag::multiple_presence;
        EXPECT_EQ(table.reclassify(v), c.steps);
        EXPECT_EQ(v.subclass, c.to);
        EXPECT_EQ(v.flags, c.steps != 0 ? vehicle_flag::reclassified | vehicle_flag::multiple_presence
                                        : vehicle_flag::multiple_presence);
    }
}

TEST(VehicleClassesReclassify, CircularChainStopsAfterEightSteps)
{
    const std::vector<std::string> head = {"category=1", "max_GVW__kN=0", "number_of_axles=1"};
    std::vector<std::string> lines = {"[subclass_5]", "upper_GVW_limit__kN=10", "reclassify_up_to_subclass=6"};
    lines.insert(lines.end(), head.begin(), head.end());
    lines.insert(lines.end(), {"[subclass_6]", "lower_GVW_limit__kN=100", "reclassify_down_to_subclass=5"});
    lines.insert(lines.end(), head.begin(), head.end());
    const ORV_Vehicle_Classes t = classes_of(lines);

    for (unsigned start : {5u, 6u}) {
        SCOPED_TRACE(start);
        ORV_Vehicle v = vehicle_of(start, {50});
        EXPECT_EQ(t.reclassify(v), 8u);
        EXPECT_EQ(v.subclass, start) << "an even number of moves ends where it began";
        EXPECT_EQ(v.flags, vehicle_flag::reclassified);
    }
}

// --- identity and stream forms ---------------------------------------------------

TEST(VehicleClassesStream, DefaultTableBytes)
{
    const ORV_Vehicle_Classes t;
    EXPECT_EQ(t.class_name(), "vehicle_classes");
    EXPECT_EQ(ORV_Vehicle_Class().class_name(), "vehicle_class");
    EXPECT_EQ(t.version(), 25u);
    EXPECT_EQ(to_hex(marshalled(t)), to_hex(hex("00000000 0000e03f 00000000 00000000 00000000 00000000"
                                                "8c000000 00000000")));
    std::unique_ptr<ORV_Object> made(t.create());
    EXPECT_EQ(made->class_name(), "vehicle_classes");
}

TEST_F(SampleClasses, ClassStreamFieldOrder)
{
    const Bytes expected = Stream_Builder()
                               .ul(98).ul(3).f(260).f(0).ul(0).f(0).ul(0)
                               .ul(2).floats({2.5f, 1.0f})
                               .ul(2).floats({6.0f, 1.6f})
                               .ul(1).ul(1).ul(1).ul(2).ul(50)        // ratios {1: {2: 50}}
                               .ul(2).ul(1).ul(0).f(100)              // axle 0: 100 kN
                               .ul(2).ul(1).ul(2).f(180)              // axles 1 + 2: 180 kN
                               .bytes();
    EXPECT_EQ(to_hex(marshalled(table[98])), to_hex(expected));

    ORV_Vehicle_Class back;
    read_from(expected, back, 25);
    EXPECT_EQ(marshalled(back), expected);
    EXPECT_EQ(back.overloaded_groups({90, 100, 90}), (std::set<unsigned>{1, 2}));
}

TEST_F(SampleClasses, TableRoundTripClassifiesAlike)
{
    std::unique_ptr<ORV_Object> copy(table.clone());
    EXPECT_EQ(marshalled(dynamic_cast<const ORV_Vehicle_Classes&>(*copy)), marshalled(table));

    ORV_Vehicle_Classes back;
    bool good = false;
    read_from(marshalled(table), back, 25, &good);
    EXPECT_TRUE(good);
    EXPECT_EQ(marshalled(back), marshalled(table));
    EXPECT_EQ(back.classify({3.0f, 1.3f}), 98u);
    EXPECT_EQ(back.country_code(), "XX");
}

TEST(VehicleClassesStream, DamagedClassCountsThrow)
{
    const auto class_stream = [](std::uint32_t min_count, std::uint32_t group_count) {
        return Stream_Builder()
            .ul(2).ul(1).f(0).f(0).ul(0).f(0).ul(0)
            .ul(min_count).f(1)
            .ul(1).f(2)
            .ul(0)
            .ul(group_count).ul(1).ul(0).f(5)
            .bytes();
    };
    ORV_Vehicle_Class ok;
    read_from(class_stream(1, 1), ok, 25);
    EXPECT_EQ(ok.number_of_axles(), 2u);

    for (const auto& [min_count, group_count] : {std::pair{0x40000000u, 1u}, std::pair{1u, 0xFFFFFFFFu}}) {
        ORV_Vehicle_Class c;
        try {
            read_from(class_stream(min_count, group_count), c, 25);
            ADD_FAILURE() << "no exception";
        } catch (const std::underflow_error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid ACE_Message_Block contents");
        }
    }

    // The table's own class count is not checked with an exception: the stream fails.
    ORV_Vehicle_Classes t;
    bool good = true;
    EXPECT_NO_THROW(read_from(Stream_Builder().ul(0xFFFFFFFFu).ul(1).bytes(), t, 25, &good));
    EXPECT_FALSE(good);
    EXPECT_TRUE(t.classes().empty());
}

} // namespace

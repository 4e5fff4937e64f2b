// Configuration intake of the optimising weighing core: required keys, the objects it
// takes from "conf" and the settling of strips before each event.
#include "hxweigh_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace hx;

ORV_Event one_vehicle()
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    return p.event();
}

TEST(HxWeighConf, RefusedConfigurationsLeaveTheCoreUnconfigured)
{
    struct Case {
        const char* name;
        std::vector<Conf_Entry> entries;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no channels", {{"default_il", "xL__m", "-8"}, {"default_il", "xR__m", "8"}},
         "Missing or invalid value 'global:channels' in conf"},
        {"empty channels", m1::conf_entries({{"global", "channels", ""}}),
         "Missing or invalid value 'global:channels' in conf"},
        {"no line end", {{"global", "channels", "1"}, {"default_il", "xL__m", "-8"}},
         "Missing or invalid value 'default_il:xR__m' in conf"},
        {"local trend without length", m1::conf_entries({{"global", "subtract_local_linear_trend_enabled", "true"}}),
         "Missing or invalid value 'global:subtract_local_linear_trend__s' in conf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit u = unit(one_vehicle(), c.entries);
        EXPECT_EQ(core()->process(u.get()), 0);
        EXPECT_TRUE(has_log(*u,
                            {{128, pre("load_conf"), c.message}, {128, pre("process_oru"), "Conf not loaded"}},
                            true));
        EXPECT_TRUE(event_of(u).weighed_vehicles.empty());
    }
    Unit no_classes = unit(one_vehicle(), conf_entries(), false);
    EXPECT_EQ(core()->process(no_classes.get()), 0);
    EXPECT_TRUE(has_log(*no_classes, {{128, pre("process_oru"), "Conf not loaded"}}, true));
}

// The lane line hxweigh_2.il serves lane 2; a lane-and-strip line is not this core's.
TEST(HxWeighConf, LaneLinesAndIgnoredObjects)
{
    Weigh_Passage p = passage();
    p.set_il(1, Weigh_Passage::triangle_il(-6.0f, 6.0f));
    p.add({.lane = 1, .spacings = {4.0f}, .loads = {60, 90}});
    Unit u = unit(p.event(), conf_entries());
    auto lane = std::make_unique<ORV_IL>(Weigh_Passage::triangle_il(-6.0f, 6.0f));
    lane->set_path("hxweigh_2.il");
    auto strip = std::make_unique<ORV_IL>(Weigh_Passage::triangle_il(-2.0f, 2.0f));
    strip->set_path("hxweigh_2_1.il");
    u.add(oru_tag::conf, std::move(lane));
    u.add(oru_tag::conf, std::move(strip));
    u.conf("mp_time_factors.conf", {{"global", "datestamps", "x"}});
    EXPECT_EQ(core()->process(u.get()), 0);
    EXPECT_TRUE(has_log(*u, {}, false));
    const std::vector<float> loads = weighed_loads(event_of(u));
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_NEAR(loads[0], 60.0f, 0.3f);
    EXPECT_NEAR(loads[1], 90.0f, 0.45f);
}

TEST(HxWeighConf, StripsSettledForEachEvent)
{
    const std::vector<Conf_Entry> two = {{"global", "number_of_strips", "2"},
                                         {"global", "channels_strip1", "1, 2"},
                                         {"global", "channels_strip2", "3, 4"}};
    const std::vector<Conf_Entry> three = {{"global", "number_of_strips", "3"},
                                           {"global", "channels_strip1", "1"},
                                           {"global", "channels_strip2", "2"},
                                           {"global", "channels_strip3", "3, 4"}};
    const std::vector<Conf_Entry> one = {{"global", "number_of_strips", "1"}, {"global", "channels_strip1", "1, 2, 3, 4"}};
    const std::vector<Conf_Entry> mismatched = {{"global", "number_of_strips", "1"}, {"global", "channels_strip1", "1, 2"}};
    const std::string autostrips_two = "Autostrips are implemented only for two strips, will not do autostrips";
    const std::string no_distribution = "Missing distribution for at least one lane, will not use strips";
    struct Case {
        const char* name;
        bool autostrips;
        std::vector<Conf_Entry> strips;
        std::vector<Logged> log;
    };
    const std::vector<Case> cases = {
        {"no distributions, no autostrips", false, two,
         {{8, pre("process_event"), "Missing hxweigh.dists and autostrips not enabled, will not use strips"}}},
        // The table is set, but without distributions no interval uses strips.
        {"autostrips with two strips", true, two,
         {{8, pre("weigh_vehicles"), "Missing data for lane 1 distribution, will not use strips"}}},
        {"autostrips with three strips", true, three,
         {{8, pre("load_strip_conf"), autostrips_two}, {8, pre("load_strip_conf"), no_distribution}}},
        {"autostrips with one strip", true, one, {{8, pre("load_strip_conf"), autostrips_two}}},
        {"mismatched channels", true, mismatched,
         {{8, pre("load_strip_conf"), "Mismatched channels for strips and no strips in conf, will not use strips"},
          {8, pre("load_strip_conf"), autostrips_two}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit u = unit(one_vehicle(), conf_entries({{"strips", "enabled", "true"},
                                                   {"strips", "use_only_for_MP", "false"},
                                                   {"strips", "autostrips", c.autostrips ? "true" : "false"}}));
        u.conf("strips.conf", c.strips);
        EXPECT_EQ(core()->process(u.get()), 0);
        EXPECT_TRUE(has_log(*u, c.log, false));
        const std::vector<float> loads = weighed_loads(event_of(u));
        ASSERT_EQ(loads.size(), 2u);
        EXPECT_NEAR(loads[1], 90.0f, 0.45f);
    }
}

TEST(HxWeighConf, UnreadableSharedFilesAreReported)
{
    Unit u = unit(one_vehicle(), conf_entries());
    u.conf("mp_factors.conf", {{"global", "number_of_channels", "x"}});
    u.conf("strips.conf", {{"global", "number_of_strips", "x"}});
    EXPECT_EQ(core()->process(u.get()), 0);
    EXPECT_TRUE(has_log(*u,
                        {{8, pre("load_mp_factors"), "Problems in conf, will not use MP factors"},
                         {8, pre("load_strip_channels"), "Problems in conf, will not use strips factors"}},
                        false));
}

} // namespace

// The least-squares weighing core's configuration intake: what it takes from "conf",
// what it refuses and what it says.
#include "m1weigh_test_support.h"

#include "orv/orv_il.h"
#include "orv/orv_messages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace m1;

std::unique_ptr<ORV_IL> il_named(const std::string& path, const float& xL, const float& xR)
{
    auto il = std::make_unique<ORV_IL>(Weigh_Passage::triangle_il(xL, xR));
    il->set_path(path);
    return il;
}

// One vehicle of lane 2 on a line of [-4, 4]: weighed right only with that line.
Weigh_Passage lane2_passage()
{
    Weigh_Passage p(spec(), Weigh_Passage::triangle_il(-4.0f, 4.0f));
    p.add({.lane = 1, .spacings = {4.0f}, .loads = {60, 90}});
    return p;
}

bool loads_right(const Unit& u)
{
    const std::vector<float> loads = weighed_loads(event_of(u));
    return loads.size() == 2 && std::fabs(loads[0] - 60.0f) < 0.06f && std::fabs(loads[1] - 90.0f) < 0.09f;
}

struct Refusal {
    const char* name;
    std::vector<Conf_Entry> entries;
    std::string message;
};

// A refused configuration logs why, and the event of the same unit is not weighed.
TEST(M1WeighConf, RefusedConfigurations)
{
    const Refusal cases[] = {
        {"no channels", {{"default_il", "xL__m", "-8"}, {"default_il", "xR__m", "8"}},
         "Missing or invalid value 'global:channels' in conf"},
        {"empty channels",
         {{"global", "channels", ""}, {"default_il", "xL__m", "-8"}, {"default_il", "xR__m", "8"}},
         "Missing or invalid value 'global:channels' in conf"},
        {"no default line", {{"global", "channels", "1"}}, "Missing or invalid value 'default_il:xL__m' in conf"},
        {"local trend without length", conf_entries({{"global", "subtract_local_linear_trend_enabled", "true"}}),
         "Missing or invalid value 'global:subtract_local_linear_trend__s' in conf"},
        {"global trend without length", conf_entries({{"global", "subtract_global_linear_trend_enabled", "TRUE"}}),
         "Missing or invalid value 'global:subtract_global_linear_trend__s' in conf"},
        {"diagnostics only and none",
         conf_entries({{"global", "diags_only", "true"}, {"global", "no_diags", "true"}}),
         "Cannot have both 'global:diags_only' and 'global:no_diags' in conf"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Unit u = unit(lane2_passage().event(), c.entries);
        EXPECT_EQ(core()->process(u.get()), 0);
        EXPECT_TRUE(has_log(*u, {{128, pre("load_conf"), c.message}, {128, pre("process_oru"), "Conf not loaded"}},
                            true));
        EXPECT_TRUE(event_of(u).weighed_vehicles.empty());
    }
}

TEST(M1WeighConf, ConfigurationWithoutDataConfiguresSilently)
{
    const auto c = core();
    Unit first;
    first.conf("m1weigh.conf", conf_entries());
    first.add(oru_tag::conf, vehicle_classes());
    EXPECT_EQ(c->process(first.get()), 0);
    EXPECT_TRUE(has_log(*first, {}, false));

    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    Unit second(std::make_unique<ORV_Event>(p.event()));
    EXPECT_EQ(c->process(second.get()), 0);
    EXPECT_TRUE(has_log(*second, {}, false));
    EXPECT_EQ(event_of(second).weighed_vehicles.size(), 1u);
}

TEST(M1WeighConf, EventsWaitForConfigurationAndVehicleClasses)
{
    const auto c = core();
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    Unit without_classes = unit(p.event(), conf_entries(), false);
    EXPECT_EQ(c->process(without_classes.get()), 0);
    EXPECT_TRUE(has_log(*without_classes, {{128, pre("process_oru"), "Conf not loaded"}}, true));

    // A flush message passes over the configuration it carries.
    Unit flush(std::make_unique<ORV_MSG_Flush_After_Replay>());
    flush.add(oru_tag::conf, vehicle_classes());
    EXPECT_EQ(c->process(flush.get()), 0);
    Unit event_only(std::make_unique<ORV_Event>(p.event()));
    EXPECT_EQ(c->process(event_only.get()), 0);
    EXPECT_TRUE(has_log(*event_only, {{128, pre("process_oru"), "Conf not loaded"}}, true));

    // Data that is not an event takes the configuration and returns at once.
    Unit block(std::make_unique<ORV_ACQ_Data>(p.event().acq_data));
    block.add(oru_tag::conf, vehicle_classes());
    EXPECT_EQ(c->process(block.get()), 0);
    EXPECT_TRUE(has_log(*block, {}, false));
    Unit now(std::make_unique<ORV_Event>(p.event()));
    EXPECT_EQ(c->process(now.get()), 0);
    EXPECT_TRUE(has_log(*now, {}, false));
}

// The line of a lane (or of a lane and strip) is found by its file name; the base name
// is taken literally in the pattern, which is searched anywhere in the name.
TEST(M1WeighConf, InfluenceLinesByFileName)
{
    struct Case {
        const char* module;
        const char* file;
        bool used;
    };
    const Case cases[] = {
        {"m1weigh", "m1weigh_2.il", true},
        {"m1weigh", "old/m1weigh_2.il", true},
        {"m1weigh", "x_m1weigh_2.il.bak", true},
        {"m1weigh", "m1weigh_2_1.il", true},
        {"m1weigh", "m1weigh_1.il", false},
        {"m1weigh", "m1weigh_2_2.il", false},
        {"m1weigh", "m1weigh_3.il", false},
        {"m1.w:2", "m1.w_2.il", true},
        {"m1.w:2", "m1xw_2.il", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string base = std::string(c.module).substr(0, std::string(c.module).find(':'));
        Unit u = unit(lane2_passage().event(), {});
        u.conf(base + ".conf", conf_entries());
        u.add(oru_tag::conf, il_named(c.file, -4.0f, 4.0f));
        const auto core = orv_core::make("m1weigh", c.module, "main");
        EXPECT_EQ(core->process(u.get()), 0);
        EXPECT_EQ(loads_right(u), c.used);
    }
}

// A base name + ".il" object in the same unit is the default line, and [default_il] is
// then not needed; once a default line is held, [default_il] no longer changes it.
TEST(M1WeighConf, DefaultLineFromAnObjectOrFromTheConfigurationOnce)
{
    const auto c = core();
    Unit u = unit(lane2_passage().event(), {{"global", "channels", "1, 2, 3, 4"}});
    u.add(oru_tag::conf, il_named("m1weigh.il", -4.0f, 4.0f));
    EXPECT_EQ(c->process(u.get()), 0);
    EXPECT_TRUE(has_log(*u, {}, false));
    EXPECT_TRUE(loads_right(u));

    // Another [default_il] later: the held line stays.
    Unit later = unit(lane2_passage().event(), conf_entries());
    EXPECT_EQ(c->process(later.get()), 0);
    EXPECT_TRUE(loads_right(later));

    // A new core builds its line from [default_il] ([-8, 8] here: wrong for the passage).
    Unit fresh = unit(lane2_passage().event(), conf_entries());
    EXPECT_EQ(core()->process(fresh.get()), 0);
    EXPECT_FALSE(loads_right(fresh));
}

TEST(M1WeighConf, DefaultLineWithoutLengthThrows)
{
    const auto c = core();
    Unit u = unit(lane2_passage().event(),
                  {{"global", "channels", "1"}, {"default_il", "xL__m", "3"}, {"default_il", "xR__m", "3"}});
    EXPECT_THROW(c->process(u.get()), std::invalid_argument);
    Unit next(std::make_unique<ORV_Event>(lane2_passage().event()));
    EXPECT_EQ(c->process(next.get()), 0);
    EXPECT_TRUE(has_log(*next, {{128, pre("process_oru"), "Conf not loaded"}}, true));
}

TEST(M1WeighConf, NotesThatDoNotRefuse)
{
    struct Case {
        const char* name;
        std::vector<Conf_Entry> more;
        std::vector<Logged> log;
        bool flag;
    };
    const Case cases[] = {
        {"auto time step without length",
         {{"global", "auto_timestep_enabled", "true"}},
         {{128, pre("load_conf"),
           "Missing or invalid value 'global:auto_timestep_length__m' in conf, disabling auto timestep"}},
         true},
        {"strips only for MP",
         {{"strips", "use_only_for_MP", "true"}},
         {{8, pre("load_strip_conf"), "Option 'strips:use_only_for_MP' is not available, ignoring"}},
         false},
        {"strips without distributions",
         {{"strips", "enabled", "true"}},
         {{8, pre("process_event"), "Missing m1weigh.dists, will not use strips"}},
         false},
        {"reconstruction without rules",
         {{"global", "reconstruction_enabled", "true"}},
         {{8, pre("process_event"), "Missing reconstruct.conf, will not reconstruct"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit u = unit(lane2_passage().event(), conf_entries(c.more));
        u.add(oru_tag::conf, il_named("m1weigh.il", -4.0f, 4.0f));
        EXPECT_EQ(core()->process(u.get()), 0);
        EXPECT_TRUE(has_log(*u, c.log, c.flag));
        EXPECT_TRUE(loads_right(u));
        EXPECT_EQ(event_of(u).confs.count("m1weigh"), 1u);
    }
}

// Shared files that cannot be read leave their data neutral and say so.
TEST(M1WeighConf, UnreadableSharedFiles)
{
    Unit u = unit(lane2_passage().event(), {});
    u.conf("mp_factors.conf", {{"factors", "ch1_factor", "2"}});
    u.conf("mp_time_factors.conf", {{"global", "datestamps", "2010-01-01"}});
    u.conf("strips.conf", {{"global", "number_of_strips", "x"}});
    u.conf("m1weigh.conf", conf_entries());
    u.add(oru_tag::conf, il_named("m1weigh.il", -4.0f, 4.0f));
    EXPECT_EQ(core()->process(u.get()), 0);
    EXPECT_TRUE(has_log(*u,
                        {{8, pre("load_mp_factors"), "Problems in conf, will not use MP factors"},
                         {8, pre("load_mp_time_factors"), "Problems in conf, will not use MP time factors"},
                         {8, pre("load_strip_channels"), "Problems in conf, will not use strips factors"}},
                        false));
    EXPECT_TRUE(loads_right(u));
}

// MP factors scale each channel's samples before they are summed.
TEST(M1WeighConf, MultiplePresenceFactorsScaleTheChannels)
{
    Unit u = unit(lane2_passage().event(), {});
    u.conf("mp_factors.conf",
           {{"global", "number_of_channels", "4"},
            {"factors", "ch1_factor", "2"},
            {"factors", "ch2_factor", "2"},
            {"factors", "ch3_factor", "0.5"},
            {"factors", "ch4_factor", "0.5"}});
    u.conf("m1weigh.conf", conf_entries());
    u.add(oru_tag::conf, il_named("m1weigh.il", -4.0f, 4.0f));
    EXPECT_EQ(core()->process(u.get()), 0);
    const ORV_Event& event = event_of(u);
    // Global factor 4 / 5: channels 1 and 2 weigh 1.6, 3 and 4 weigh 0.4; the mean stays 1.
    EXPECT_FLOAT_EQ(event.acq_data.a(0).factor(), 1.6f);
    EXPECT_FLOAT_EQ(event.acq_data.a(3).factor(), 0.4f);
    EXPECT_TRUE(loads_right(u));
}

} // namespace

namespace {

// MP time factors divide each channel by its curve at the event's time, along the
// curve's end segments beyond its dates.
TEST(M1WeighConf, TimeFactorsDivideByTheCurveAtTheEventsTime)
{
    Unit u = unit(lane2_passage().event(), {});
    u.conf("mp_time_factors.conf",
           {{"global", "datestamps", "2010-01-01, 2010-03-01"}, {"factors", "ch1_f", "2, 2"}, {"factors", "ch3_f", "1, 3"}});
    u.conf("m1weigh.conf", conf_entries());
    u.add(oru_tag::conf, il_named("m1weigh.il", -4.0f, 4.0f));
    EXPECT_EQ(core()->process(u.get()), 0);
    EXPECT_TRUE(has_log(*u, {}, false));
    const ORV_Event& event = event_of(u);
    EXPECT_FLOAT_EQ(event.acq_data.a(0).factor(), 0.5f);
    EXPECT_FLOAT_EQ(event.acq_data.a(1).factor(), 1.0f);
    // 2010-05-12 lies 131 days past the first date, on a line rising by 2 in 59 days.
    EXPECT_NEAR(event.acq_data.a(2).factor(), 1.0f / (1.0f + 2.0f * 131.5729f / 59.0f), 1e-4f);
}

} // namespace

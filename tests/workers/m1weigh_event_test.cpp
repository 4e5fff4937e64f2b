// The least-squares weighing core on whole events: channel checks, reconstruction
// trials and what is left in the event.
#include "m1weigh_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace m1;
using testing::MatchesRegex;

// A three-axle vehicle (50, 75, 75; the tandem 1.25 m apart) detected with its last
// axle missing.
ORV_Event missed_axle_event(const std::vector<float>& loads = {50, 75, 75})
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f, 1.25f}, .loads = loads});
    ORV_Event event = p.event();
    ORV_Vehicle& v = event.vehicles[0];
    v.axles.pop_back();
    v.axle_distance = {4.0f};
    v.groups = "11";
    return event;
}

// Rules for two-axle vehicles 3.5 to 4.5 m long: add an axle 1.25 m (rule 1) or 2.5 m
// (rule 2) behind the second.
std::vector<Conf_Entry> rules(const bool& force = false)
{
    std::vector<Conf_Entry> r = {{"item_1", "min_axle_distance__m", "3.5"},
                                 {"item_1", "max_axle_distance__m", "4.5"},
                                 {"item_1", "force", force ? "true" : "false"},
                                 {"item_1", "rule_1", "2,1.25"}};
    if (!force)
        r.push_back({"item_1", "rule_2", "2,2.5"});
    return r;
}

Unit reconstruct(const ORV_Event& event, const std::vector<Conf_Entry>& more, const std::vector<Conf_Entry>& r)
{
    Unit u = unit(event, conf_entries(more));
    u.conf("reconstruct.conf", r);
    return u;
}

TEST(M1WeighEvent, ReconstructionAdoptsTheCandidateThatFitsBest)
{
    const std::vector<Conf_Entry> more = {{"global", "reconstruction_enabled", "true"},
                                          {"global", "reconstruction_min_cs_improvement__%", "10"}};
    Unit u = reconstruct(missed_axle_event(), more, rules());
    EXPECT_EQ(core()->process(u.get()), 0);
    const std::vector<std::string> texts = messages(*u);
    ASSERT_EQ(texts.size(), 4u) << testing::PrintToString(texts);
    EXPECT_THAT(texts[0], MatchesRegex("Reconstruction: initial,  grp 11, cs [0-9.e+]+"));
    EXPECT_THAT(texts[1], MatchesRegex("Reconstruction: trial 1, grp 12, cs [-0-9.e]+ = -(99|100)%, considering"));
    EXPECT_THAT(texts[2], MatchesRegex("Reconstruction: trial 2, grp 111, cs [-0-9.e]+ = -?[0-9]+%, discarding "
                                       "\\(need more than -10%\\)"));
    EXPECT_THAT(texts[3], MatchesRegex("Reconstruction: final,   grp 12, cs [-0-9.e]+ = -(99|100)%"));
    EXPECT_EQ(logged(*u)[3].prefix, pre("process_event"));

    const ORV_Event& event = event_of(u);
    EXPECT_EQ(block_names(event), (std::vector<std::string>{"m1weigh", "m1weigh.00", "m1weigh.01", "m1weigh.02"}));
    ASSERT_EQ(event.weighed_vehicles.size(), 1u);
    EXPECT_EQ(event.weighed_vehicles[0].flags, vehicle_flag::reconstructed);
    const std::vector<float> loads = weighed_loads(event);
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_NEAR(loads[0], 50.0f, 0.05f);
    EXPECT_NEAR(loads[1], 75.0f, 0.075f);
    // The axle channel of lane 1 shows the reconstructed vehicle.
    EXPECT_EQ(event.acq_data.d(0).intervals().size(), 3u);
    // The detected list stays.
    EXPECT_EQ(event.vehicles[0].axles.size(), 2u);
}

TEST(M1WeighEvent, WithoutImprovementLimitOnlyForcedCandidatesAreAdopted)
{
    Unit u = reconstruct(missed_axle_event(), {{"global", "reconstruction_enabled", "true"}}, rules());
    EXPECT_EQ(core()->process(u.get()), 0);
    const std::vector<std::string> texts = messages(*u);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_THAT(texts[1], testing::EndsWith(", discarding (need more than -0%)"));
    const ORV_Event& event = event_of(u);
    EXPECT_EQ(event.weighed_vehicles[0].axles.size(), 2u);
    EXPECT_EQ(event.weighed_vehicles[0].flags, 0u);
    EXPECT_EQ(event.acq_data.d(0).intervals().size(), 3u); // as the generator made it
    EXPECT_EQ(block_names(event), (std::vector<std::string>{"m1weigh", "m1weigh.00", "m1weigh.01", "m1weigh.02"}));

    Unit forced = reconstruct(missed_axle_event(), {{"global", "reconstruction_enabled", "true"}}, rules(true));
    EXPECT_EQ(core()->process(forced.get()), 0);
    const std::vector<std::string> forced_texts = messages(*forced);
    ASSERT_EQ(forced_texts.size(), 3u) << testing::PrintToString(forced_texts);
    EXPECT_THAT(forced_texts[1], testing::EndsWith(", forcing"));
    // The last trial is the final list: it is not weighed again, and the final entry
    // shows the trial's figure.
    const std::string figure = forced_texts[1].substr(forced_texts[1].find(", cs "));
    EXPECT_EQ(forced_texts[2], "Reconstruction: final,   grp 12" + figure.substr(0, figure.find(", forcing")));
    EXPECT_EQ(block_names(event_of(forced)), (std::vector<std::string>{"m1weigh", "m1weigh.00", "m1weigh.01"}));
    EXPECT_EQ(event_of(forced).weighed_vehicles[0].axles.size(), 3u);
    EXPECT_NEAR(weighed_loads(event_of(forced))[2], 75.0f, 0.075f);
}

// An exact fit of a vehicle without load gives a reference figure of 0: the trial's
// percentage is 0, not a division by zero.
TEST(M1WeighEvent, ZeroReferenceFigureGivesZeroPercent)
{
    const std::vector<Conf_Entry> more = {{"global", "reconstruction_enabled", "true"},
                                          {"global", "reconstruction_min_cs_improvement__%", "10"}};
    Unit u = reconstruct(missed_axle_event({0, 0, 0}), more, rules());
    EXPECT_EQ(core()->process(u.get()), 0);
    EXPECT_TRUE(has_log(*u,
                        {{8, pre("process_event"), "Reconstruction: initial,  grp 11, cs 0"},
                         {8, pre("process_event"),
                          "Reconstruction: trial 1, grp 12, cs 0 = 0%, discarding (need more than -10%)"},
                         {8, pre("process_event"),
                          "Reconstruction: trial 2, grp 111, cs 0 = 0%, discarding (need more than -10%)"}},
                        false));
}

TEST(M1WeighEvent, IllegalRuleEndsTheEvent)
{
    Unit u = reconstruct(missed_axle_event(), {{"global", "reconstruction_enabled", "true"}},
                         {{"item_1", "min_axle_distance__m", "3.5"},
                          {"item_1", "max_axle_distance__m", "4.5"},
                          {"item_1", "force", "false"},
                          {"item_1", "rule_1", "5,1.0"}});
    EXPECT_EQ(core()->process(u.get()), -1);
    EXPECT_TRUE(has_log(*u,
                        {{128, pre("process_event"),
                          "Illegal rule in one of reconstruction items or forced in more than one vehicle"}},
                        true));
}

TEST(M1WeighEvent, ChannelChecks)
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});

    Unit beyond = unit(p.event(), conf_entries({{"global", "channels", "1, 2, 3, 9"}}));
    EXPECT_EQ(core()->process(beyond.get()), 0);
    EXPECT_TRUE(has_log(
        *beyond, {{128, pre("process_event"), "Mismatched channels in conf and data, cannot weigh vehicles"}}, true));
    EXPECT_TRUE(event_of(beyond).weighed_vehicles.empty());

    ORV_Event one_bad = p.event();
    one_bad.acq_data.a(1).offsets().clear();
    Unit compensated = unit(one_bad, conf_entries());
    EXPECT_EQ(core()->process(compensated.get()), 0);
    EXPECT_TRUE(has_log(
        *compensated,
        {{16, pre("process_event"), "Invalid data or missing offset in channel(s) 2, will compensate"}}, false));
    const ORV_Event& weighed = event_of(compensated);
    EXPECT_EQ(weighed.weighed_vehicles.at(0).flags, vehicle_flag::compensated);
    EXPECT_NEAR(weighed_loads(weighed)[1], 90.0f, 0.09f);

    ORV_Event all_bad = p.event();
    for (unsigned c = 0; c < 4; ++c)
        all_bad.acq_data.a(c).intervals().add(Intrvl<unsigned>(3, 5));
    Unit none = unit(all_bad, conf_entries());
    EXPECT_EQ(core()->process(none.get()), 0);
    EXPECT_TRUE(has_log(*none,
                        {{16, pre("process_event"),
                          "Invalid data or missing offset in too many channels (1, 2, 3, 4), cannot weigh vehicles"}},
                        true));
    EXPECT_TRUE(event_of(none).weighed_vehicles.empty());
}

TEST(M1WeighEvent, SamplingRateZeroIsRefused)
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    ORV_Event event = p.event();
    ORV_ACQ_Data block(0, 4, 0, 16, 7);
    for (unsigned c = 0; c < 4; ++c)
        block.a(c).offsets()[0] = 0.0f;
    event.acq_data = block;
    Unit u = unit(event, conf_entries());
    EXPECT_EQ(core()->process(u.get()), 0);
    EXPECT_TRUE(has_log(*u, {{128, pre("process_event"), "Sampling rate 0, cannot weigh vehicles"}}, true));
}

// Earlier blocks of this module go (matched by the base name taken literally); others stay.
TEST(M1WeighEvent, EarlierDiagnosticsOfTheModuleAreReplaced)
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    ORV_Event event = p.event();
    for (const char* name : {"m1weigh.07", "old_m1weigh", "daf", "m1xweigh"})
        event.diagnostics[name] = ORV_ACQ_Data();
    Unit u = unit(event, conf_entries());
    EXPECT_EQ(core()->process(u.get()), 0);
    EXPECT_EQ(block_names(event_of(u)), (std::vector<std::string>{"daf", "m1weigh", "m1xweigh"}));

    Unit quiet = unit(event, conf_entries({{"global", "no_diags", "true"}}));
    EXPECT_EQ(core()->process(quiet.get()), 0);
    EXPECT_EQ(block_names(event_of(quiet)), (std::vector<std::string>{"daf", "m1xweigh"}));
}

// Diagnostics only: the weighed list that came in keeps its loads; no figure, no shares.
TEST(M1WeighEvent, DiagnosticsOnlyKeepsTheLoads)
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, -90}});
    Unit u = unit(p.event(true), conf_entries({{"global", "diags_only", "true"}}));
    EXPECT_EQ(core()->process(u.get()), 0);
    const ORV_Event& event = event_of(u);
    EXPECT_EQ(weighed_loads(event), (std::vector<float>{60, -90}));
    EXPECT_EQ(event.weighed_vehicles[0].flags, vehicle_flag::negative_load);
    EXPECT_EQ(event.weighed_vehicles[0].rcs(), 0.0f);
    // The block shows the stored loads' contributions: the first axle's peak is 60 x 1/8.
    const ORV_ACQ_Data& diags = event.diagnostics.at("m1weigh");
    const std::vector<float> ax1 = diags.a("1ax1", false).v(false);
    EXPECT_FLOAT_EQ(*std::max_element(ax1.begin(), ax1.end()), 7.5f);
}

// Reweighing takes the weighed list as the detected one and clears its weighing flags.
TEST(M1WeighEvent, ReweighingStartsFromTheWeighedList)
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    ORV_Event event = p.event(true);
    event.vehicles.clear();
    // A bit that weighing does not set stays.
    constexpr uint32_t foreign = 0x4;
    event.weighed_vehicles[0].flags =
        vehicle_flag::multiple_presence | vehicle_flag::negative_load | vehicle_flag::compensated | foreign;
    Unit u = unit(event, conf_entries({{"global", "reweigh_vehicles", "true"}}));
    EXPECT_EQ(core()->process(u.get()), 0);
    const ORV_Event& out = event_of(u);
    ASSERT_EQ(out.vehicles.size(), 1u);
    EXPECT_EQ(out.vehicles[0].flags, foreign);
    EXPECT_EQ(out.weighed_vehicles[0].flags, foreign);
    EXPECT_NEAR(weighed_loads(out)[0], 60.0f, 0.06f);
}

} // namespace

// The optimising weighing core on whole events: channel checks, combinations of
// reconstruction candidates and what is left in the event.
#include "error_text.h"
#include "hxweigh_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using namespace hx;
using orv_test::error_text;
using testing::ElementsAre;
using testing::MatchesRegex;

// Two three-axle vehicles (50, 75, 75 and 60, 100, 100; the tandem 1.25 m apart), 2 s
// apart, each detected with its last axle missing. 128 Hz: 8 samples per metre.
ORV_Event missed_axles_event()
{
    Weigh_Passage p = passage(128, 512);
    p.add({.first_axle_s = 0.5f, .spacings = {4.0f, 1.25f}, .loads = {50, 75, 75}});
    p.add({.first_axle_s = 2.5f, .spacings = {4.0f, 1.25f}, .loads = {60, 100, 100}});
    ORV_Event event = p.event();
    for (ORV_Vehicle& v : event.vehicles) {
        v.axles.pop_back();
        v.axle_distance = {4.0f};
        v.groups = "11";
    }
    return event;
}

// Two-axle vehicles 3.5 to 4.5 m long get a variant with an axle 1.25 m behind the second.
const std::vector<Conf_Entry> tandem_rule = {{"item_1", "min_axle_distance__m", "3.5"},
                                             {"item_1", "max_axle_distance__m", "4.5"},
                                             {"item_1", "force", "false"},
                                             {"item_1", "rule_1", "2,1.25"}};

Unit reconstruct(const ORV_Event& event, const std::vector<Conf_Entry>& more, const std::vector<Conf_Entry>& rules)
{
    Unit u = unit(event, conf_entries(more));
    u.conf("reconstruct.conf", rules);
    return u;
}

TEST(HxWeighEvent, EveryCombinationIsWeighedAndTheBestAdopted)
{
    Unit u = reconstruct(missed_axles_event(),
                         {{"global", "reconstruction_enabled", "true"}, {"global", "reconstruction_diags", "true"}},
                         tandem_rule);
    EXPECT_EQ(core()->process(u.get()), 0);
    const std::vector<std::string> texts = messages(*u);
    ASSERT_EQ(texts.size(), 4u) << testing::PrintToString(texts);
    EXPECT_THAT(texts[0], MatchesRegex("Trial 0/3, grp 11 11, cs [0-9.e+]+, initial"));
    EXPECT_THAT(texts[1], MatchesRegex("Trial 1/3, grp 11 12, cs [0-9.e+-]+ = -[0-9]+%, using"));
    EXPECT_THAT(texts[2], MatchesRegex("Trial 2/3, grp 12 11, cs [0-9.e+-]+ = -[0-9]+%, discarding"));
    EXPECT_THAT(texts[3], MatchesRegex("Trial 3/3, grp 12 12, cs [0-9.e+-]+ = -(99|100)%, using"));
    EXPECT_EQ(logged(*u)[0].prefix, pre("process_event"));

    const ORV_Event& event = event_of(u);
    ASSERT_EQ(event.weighed_vehicles.size(), 2u);
    for (const ORV_Vehicle& v : event.weighed_vehicles) {
        EXPECT_EQ(v.groups, "12");
        EXPECT_EQ(v.flags & vehicle_flag::reconstructed, vehicle_flag::reconstructed);
    }
    const std::vector<float> loads = weighed_loads(event);
    const std::vector<float> want = {50, 75, 75, 60, 100, 100};
    ASSERT_EQ(loads.size(), want.size());
    for (size_t i = 0; i < loads.size(); ++i)
        EXPECT_NEAR(loads[i], want[i], 0.005f * want[i]) << i;
    EXPECT_THAT(block_names(event), ElementsAre("hxweigh", "hxweigh.00", "hxweigh.01", "hxweigh.02", "hxweigh.03"));
    EXPECT_THAT(labels(event.diagnostics.at("hxweigh")),
                ElementsAre("sig", "diff", "1sum", "1ax1", "1ax2", "1ax3", "2sum", "2ax1", "2ax2", "2ax3"));
    EXPECT_EQ(event.confs.count("hxweigh"), 1u);
}

// Without trial diagnostics the adopted run's evaluation blocks are kept under "|".
TEST(HxWeighEvent, AdoptedRunKeepsItsEvaluationBlocks)
{
    Weigh_Passage p = passage(64, 96);
    p.add({.first_axle_s = 0.5f, .spacings = {4.0f, 1.25f}, .loads = {50, 75, 75}});
    ORV_Event event = p.event();
    ORV_Vehicle& v = event.vehicles[0];
    v.axles.pop_back();
    v.axle_distance = {4.0f};
    v.groups = "11";
    Unit u = reconstruct(event,
                         {{"global", "reconstruction_enabled", "true"},
                          {"global", "iteration_diags", "true"},
                          {"global", "chisqr_ftol", "0.1"},
                          {"global", "linmin_ftol", "0.1"}},
                         tandem_rule);
    EXPECT_EQ(core()->process(u.get()), 0);
    EXPECT_TRUE(has_log(*u, {}, false));
    const ORV_Event& weighed = event_of(u);
    EXPECT_EQ(weighed.weighed_vehicles.at(0).groups, "12");
    // One block per evaluation, keyed by interval and zero-padded evaluation number.
    ASSERT_EQ(weighed.diagnostics.count("hxweigh|1|000"), 1u);
    EXPECT_EQ(weighed.diagnostics.count("hxweigh|1|042"), 1u);
    EXPECT_THAT(labels(weighed.diagnostics.at("hxweigh|1|000")),
                ElementsAre("sig", "diff", "sum", "ax1", "ax2", "ax3"));
    EXPECT_EQ(weighed.diagnostics.at("hxweigh|1|000").a(2).description(), "sum of ILs");
    for (const std::string& name : block_names(weighed))
        EXPECT_THAT(name, MatchesRegex("hxweigh(\\|1\\|[0-9]{3,})?"));
}

TEST(HxWeighEvent, IllegalRuleIsReportedAndTheDetectedVehiclesWeighed)
{
    std::vector<Conf_Entry> illegal = tandem_rule;
    illegal.back().value = "5,1.0";
    Unit u = reconstruct(missed_axles_event(), {{"global", "reconstruction_enabled", "true"}}, illegal);
    EXPECT_EQ(core()->process(u.get()), -1);
    EXPECT_TRUE(has_log(*u,
                        {{128, pre("process_event"),
                          "Illegal rule in one of reconstruction items or forced in more than one vehicle"}},
                        true));
    const ORV_Event& event = event_of(u);
    ASSERT_EQ(event.weighed_vehicles.size(), 2u);
    EXPECT_EQ(event.weighed_vehicles[0].groups, "11");
    EXPECT_GT(event.weighed_vehicles[0].axles[1].bw, 100.0f);
    EXPECT_EQ(event.diagnostics.count("hxweigh"), 1u);
}

// Nine vehicles beyond the recorded samples (no interval to weigh) with two candidates
// each: 512 combinations, of which the first 256 are weighed.
TEST(HxWeighEvent, CombinationsAreCapped)
{
    Weigh_Passage p = passage(128, 64);
    for (int i = 0; i < 9; ++i)
        p.add({.first_axle_s = 10.0f + float(i), .spacings = {4.0f}, .loads = {60, 90}});
    Unit u = reconstruct(p.event(),
                         {{"global", "reconstruction_enabled", "true"}, {"global", "reconstruction_diags", "true"}},
                         tandem_rule);
    EXPECT_EQ(core()->process(u.get()), 0);
    const std::vector<Logged> log = logged(*u);
    ASSERT_EQ(log.size(), 257u);
    EXPECT_EQ(log[0], (Logged{16, pre("process_event"),
                              "Too many reconstruction combinations, weighing only the first 256"}));
    EXPECT_EQ(log[1].message, "Trial 0/255, grp 11 11 11 11 11 11 11 11 11, cs 0, initial");
    EXPECT_EQ(log[256].message, "Trial 255/255, grp 11 12 12 12 12 12 12 12 12, cs 0, initial");
    EXPECT_EQ(event_of(u).weighed_vehicles.size(), 9u);
}

TEST(HxWeighEvent, ChannelChecks)
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});

    // A channel the data lacks throws once the event is prepared: the configuration
    // copy stored, list B emptied, the blocks of an earlier run removed, others kept.
    ORV_Event with_list_b = p.event(true);
    with_list_b.diagnostics["hxweigh"] = ORV_ACQ_Data();
    with_list_b.diagnostics["hxweigh.00"] = ORV_ACQ_Data();
    with_list_b.diagnostics["vehicle_fad"] = ORV_ACQ_Data();
    for (unsigned c = 0; c < 4; ++c)
        with_list_b.acq_data.a(c).set_factor(7.0f);
    Unit beyond = unit(with_list_b, conf_entries({{"global", "channels", "1, 2, 3, 9"}}));
    EXPECT_EQ(error_text<std::out_of_range>([&] { core()->process(beyond.get()); }), "invalid vector<T> subscript");
    EXPECT_TRUE(event_of(beyond).weighed_vehicles.empty());
    EXPECT_EQ(event_of(beyond).confs.count("hxweigh"), 1u);
    EXPECT_THAT(block_names(event_of(beyond)), ElementsAre("vehicle_fad"));
    // The channels before the missing one have taken their factors (1 without MP factors);
    // a channel not configured keeps its own.
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_EQ(event_of(beyond).acq_data.a(c).factor(), 1.0f) << c;
    EXPECT_EQ(event_of(beyond).acq_data.a(3).factor(), 7.0f);

    ORV_Event one_bad = p.event();
    one_bad.acq_data.a(1).offsets().clear();
    Unit compensated = unit(one_bad, conf_entries());
    EXPECT_EQ(core()->process(compensated.get()), 0);
    EXPECT_TRUE(has_log(
        *compensated,
        {{16, pre("process_event"), "Invalid data or missing offset in channel(s) 2, will compensate"}}, false));
    const ORV_Event& weighed = event_of(compensated);
    EXPECT_EQ(weighed.weighed_vehicles.at(0).flags, vehicle_flag::compensated);
    EXPECT_NEAR(weighed_loads(weighed)[1], 90.0f, 0.45f);

    ORV_Event all_bad = p.event(true);
    for (unsigned c = 0; c < 4; ++c)
        all_bad.acq_data.a(c).offsets().clear();
    Unit none = unit(all_bad, conf_entries());
    EXPECT_EQ(core()->process(none.get()), 0);
    EXPECT_TRUE(has_log(
        *none, {{16, pre("process_event"), "Invalid data or missing offset in too many channels, cannot weigh vehicles"}},
        true));
    EXPECT_TRUE(event_of(none).weighed_vehicles.empty());
}

// The block of an event is its own: an event without vehicles after a weighed one
// gets an empty block.
TEST(HxWeighEvent, DiagnosticsDoNotReachTheNextEvent)
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    const auto c = core();
    Unit first = unit(p.event(), conf_entries());
    c->process(first.get());
    EXPECT_EQ(event_of(first).diagnostics.at("hxweigh").number_of_analogue_channels(), 5u);

    ORV_Event empty = p.event();
    empty.vehicles.clear();
    Unit second(std::make_unique<ORV_Event>(empty));
    EXPECT_EQ(c->process(second.get()), 0);
    EXPECT_EQ(event_of(second).diagnostics.at("hxweigh").number_of_analogue_channels(), 0u);
    EXPECT_TRUE(event_of(second).weighed_vehicles.empty());
}

} // namespace

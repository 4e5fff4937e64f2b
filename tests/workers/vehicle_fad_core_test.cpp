// The strain-channel vehicle detector through the core factory: known passages, the
// diagnostics block, configuration and channel messages.
#include "workers/orv_core_factory.h"
#include "workers/orv_vehicle_fad_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"

#include "axle_strain_passage.h"
#include "core_test_support.h"
#include "detection_passage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string event_prefix = prefix("vehicle_fad", "main", "ORV_Vehicle_Fad_Core::process_event()");
const std::string conf_prefix = prefix("vehicle_fad", "main", "ORV_Vehicle_Fad_Core::load_conf()");
const std::string oru_prefix = prefix("vehicle_fad", "main", "ORV_Vehicle_Fad_Core::process_oru()");

constexpr unsigned rate = 512;

// Two lanes at 24 m/s and 16 m/s, two vehicles each. Channel 2L of lane L sees the axles
// at the true times, channel 2L + 1 (3 m further) 64 or 96 samples later.
Smp_Passage two_lanes()
{
    Smp_Passage passage({.rate = rate, .samples = 3072});
    passage.add({.lane = 0, .first_axle_s = 0.6f, .speed = 24.0f, .spacings = {3.0f}});
    passage.add({.lane = 0, .first_axle_s = 2.5f, .speed = 24.0f, .spacings = {3.6f, 1.3f}});
    passage.add({.lane = 1, .first_axle_s = 1.1f, .speed = 16.0f, .spacings = {2.6f}});
    passage.add({.lane = 1, .first_axle_s = 3.9f, .speed = 16.0f, .spacings = {4.0f, 1.4f, 6.0f, 1.4f}});
    return passage;
}

// An ADMP of the sweep on the given channels; `more` adds or replaces keys.
std::vector<Conf_Entry> admp(const std::string& section, const std::string& channels,
                             const std::vector<std::pair<std::string, std::string>>& more = {})
{
    std::vector<std::pair<std::string, std::string>> values = {
        {"ch", channels},          {"x__m", "0"},          {"trigger_above__V", "0.5"},
        {"average1__m", "0.1"},    {"average2__m", "2"},   {"ats_cutoff", "5"},
        {"ats_start__%", "10"},    {"ats_step__%", "10"},  {"ats_stop__%", "90"}};
    for (const auto& [key, value] : more) {
        const auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == key; });
        if (it != values.end())
            it->second = value;
        else
            values.emplace_back(key, value);
    }
    std::vector<Conf_Entry> entries;
    for (const auto& [key, value] : values)
        entries.push_back({section, key, value});
    return entries;
}

std::vector<Conf_Entry> join(std::vector<std::vector<Conf_Entry>> parts)
{
    std::vector<Conf_Entry> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Fad_Run {
    std::unique_ptr<Unit> unit;
    ORV_Event* event = nullptr;
};

Fad_Run run(ORV_Event event, const std::vector<Conf_Entry>& conf, const bool& classes = true,
            const float& noise_guard = ORV_Vehicle_Fad_Core::default_noise_guard)
{
    Fad_Run r{std::make_unique<Unit>(std::make_unique<ORV_Event>(std::move(event))), nullptr};
    r.unit->conf("/site/vehicle_fad.conf", conf);
    if (classes)
        r.unit->add("conf", test_vehicle_classes());
    const auto core = orv_core::make("vehicle_fad", "vehicle_fad", "main");
    dynamic_cast<ORV_Vehicle_Fad_Core&>(*core).set_noise_guard(noise_guard);
    EXPECT_EQ(core->process(r.unit->get()), 0);
    r.event = r.unit->all<ORV_Event>("data").front();
    return r;
}

// Four ADMPs of four channels on Axle_Strain_Passage events, two per lane, set as the
// vehicle detection benchmark sets them, with the trigger at `trigger` V: the threshold
// sweep with plain averages and segments, or the extremum search with smoothing, both
// removals and autoshift.
std::vector<Conf_Entry> axle_strain_conf(const bool& smoothed, const std::string& trigger)
{
    std::vector<std::pair<std::string, std::string>> keys = {
        {"x__m", "0"}, {"trigger_above__V", trigger}, {"average1__m", "0.3"}, {"average2__m", "3"}};
    const std::vector<std::pair<std::string, std::string>> sweep = {{"tpt_enabled", "true"}, {"tpt_threshold__%", "5"}};
    const std::vector<std::pair<std::string, std::string>> extrema = {
        {"autoshift", "true"},
        {"average1_type", "2"},
        {"average2_type", "1"},
        {"qmm_enabled", "true"},
        {"qmm_min_value__%", "5"},
        {"qmm_delta__%", "3"},
        {"subtract_global_linear_trend_enabled", "true"},
        {"subtract_global_linear_trend__s", "0.5"},
        {"subtract_envelope_enabled", "true"},
        {"subtract_envelope_below__%", "50"},
        {"subtract_envelope_split__m", "10"}};
    for (const auto& key : smoothed ? extrema : sweep)
        keys.push_back(key);
    return join({admp("lane1_admp1", "1,2,3,4", keys), admp("lane1_admp2", "5,6,7,8", keys),
                 admp("lane2_admp1", "9,10,11,12", keys), admp("lane2_admp2", "13,14,15,16", keys)});
}

// The axle channels of an event: label and marks (left and right ends).
std::vector<std::pair<std::string, std::vector<std::pair<float, float>>>> axle_marks(const ORV_Event& event)
{
    std::vector<std::pair<std::string, std::vector<std::pair<float, float>>>> marks;
    const ORV_ACQ_Data& block = event.acq_data;
    for (unsigned c = 0; c < block.number_of_digital_channels(); ++c) {
        if (block.d(c).name().rfind("axle", 0) != 0)
            continue;
        auto& channel = marks.emplace_back(block.d(c).name(), std::vector<std::pair<float, float>>());
        const Intervals<float>& runs = block.d(c).intervals();
        for (size_t i = 0; i < runs.size(); ++i)
            channel.second.emplace_back(runs[i].l(), runs[i].r());
    }
    return marks;
}

std::vector<std::string> analogue_labels(const ORV_ACQ_Data& block)
{
    std::vector<std::string> labels;
    for (unsigned c = 0; c < block.number_of_analogue_channels(); ++c)
        labels.push_back(block.a(c).name());
    return labels;
}

// One lane at 1 m/s, one channel of 64 samples at 64 Hz.
ORV_Event one_channel_event(const std::vector<float>& samples)
{
    ORV_ACQ_Data block(64, 1, 0, 64, 3);
    block.set_timestamps({{0u, Timestamp(1273671930, 0)}, {40u, Timestamp(1273671931, 0)}});
    block.a(0).v(samples);
    ORV_Event event(block);
    set_lane_speed(event, 0, 1.0f);
    return event;
}

std::vector<ORV_Vehicle> sorted(std::vector<ORV_Vehicle> vehicles)
{
    std::sort(vehicles.begin(), vehicles.end());
    return vehicles;
}

// Both searches on the passage made 1, 16 and 64 passages long (quiet road after the
// first), at each trigger: nothing logged and every vehicle of its list A found with
// its axles, each within 2 samples.
void expect_every_vehicle(const std::function<Axle_Strain_Passage(unsigned)>& passage,
                          const std::vector<const char*>& triggers)
{
    for (const unsigned length : {1u, 16u, 64u}) {
        ORV_Event event = passage(length).event();
        const std::vector<ORV_Vehicle> truth = std::move(event.vehicles);
        event.vehicles.clear();
        for (const bool smoothed : {false, true})
            for (const char* trigger : triggers) {
                SCOPED_TRACE(std::string(smoothed ? "extremum search" : "threshold sweep") + ", " +
                             std::to_string(length) + " passages, trigger " + trigger);
                const Fad_Run r = run(event, axle_strain_conf(smoothed, trigger));
                EXPECT_TRUE(has_log(**r.unit, {}, false));
                expect_vehicles(r.event->vehicles, truth, 2.0f, rate);
            }
    }
}

} // namespace

TEST(VehicleFadCore, FindsEveryAxleOfKnownPassages)
{
    struct Case {
        const char* name;
        std::vector<Conf_Entry> conf;
    };
    const std::vector<std::pair<std::string, std::string>> types = {
        {"average1_type", "2"}, {"average1__m", "0.4"}, {"average2_type", "1"}, {"difference_type", "1"}};
    const std::vector<std::pair<std::string, std::string>> qmm = {
        {"qmm_enabled", "true"}, {"qmm_min_value__%", "30"}, {"qmm_delta__%", "20"}};
    const Case cases[] = {
        {"threshold sweep", join({admp("lane1_admp1", "1"), admp("lane2_admp1", "3")})},
        {"extremum search", join({admp("lane1_admp1", "1", qmm), admp("lane2_admp1", "3", qmm)})},
        {"smoothing and weighted box, two differences",
         join({admp("lane1_admp1", "1", types), admp("lane2_admp1", "3", types)})},
        {"highest sample of a run, segments",
         join({admp("lane1_admp1", "1", {{"use_max_diff", "true"}, {"tpt_enabled", "true"}, {"tpt_threshold__%", "20"}}),
               admp("lane2_admp1", "3", {{"use_max_diff", "true"}})})},
        {"trend and envelope removed",
         join({admp("lane1_admp1", "1",
                    {{"subtract_global_linear_trend_enabled", "true"}, {"subtract_global_linear_trend__s", "0.2"},
                     {"subtract_envelope_enabled", "true"}, {"subtract_envelope_below__%", "50"},
                     {"subtract_envelope_split__m", "5"}}),
               admp("lane2_admp1", "3")})},
        // The ADMP 3 m further on has the wider range but half the weight.
        {"two ADMPs, the widest weighted range wins",
         join({admp("lane1_admp1", "2", {{"comparison_factor", "0.5"}}), admp("lane1_admp2", "1"),
               admp("lane2_admp1", "4", {{"comparison_factor", "0.5"}}), admp("lane2_admp2", "3")})},
        // The later channel is moved back onto the first before the weighted mean.
        {"autoshift with channel factors 1 and 3",
         join({admp("lane1_admp1", "1,2", {{"autoshift", "true"}, {"channel_factors", "1,1;2,3"}}),
               admp("lane2_admp1", "3 4", {{"autoshift", "true"}, {"channel_factors", "3,1 4,3"}})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Detection_Passage passage = detection_passage(two_lanes());
        const Fad_Run r = run(passage.event, c.conf);
        EXPECT_TRUE(has_log(**r.unit, {}, false));
        expect_vehicles(r.event->vehicles, sorted(passage.truth), 1.0f, rate);
        const ORV_ACQ_Data& block = r.event->acq_data;
        ASSERT_EQ(block.number_of_digital_channels(), 6u);
        EXPECT_EQ(block.d(4).name().substr(0, 5), "axle1");
        EXPECT_EQ(block.d(5).name().substr(0, 5), "axle2");
        EXPECT_EQ(r.event->diagnostics.count("vehicle_fad"), 1u);
        EXPECT_EQ(r.event->confs.count("vehicle_fad"), 1u);
    }
}

// Axle-detecting measurement points with noise of 1.5 % of the largest axle's peak: in
// lane 1 a light car 1 s behind a five-axle truck, in lane 2 light traffic only, where
// the noise comes to a tenth of the lane's largest peak; then quiet road. Both searches
// find every axle and nothing in the quiet stretch: neither the segments of the sweep
// nor the floor of the extremum search, which follow the lane's own largest peak, take
// noise for axles. At 10 V the trigger lies between the peaks of lane 2's car (about
// 6 V) and van (about 16 V): the car is still found.
TEST(VehicleFadCore, FindsEveryAxleAndNoVehicleOnAQuietRoad)
{
    expect_every_vehicle(&Axle_Strain_Passage::two_lanes, {"3", "10"});
}

// A heavy vehicle followed by a light one in each lane (peaks of 5 to 7.5 V against 37
// to 93 V on the chosen ADMP), then quiet road. The trigger decides only which ADMPs
// take part: below every axle (3 V) and between the light and the heavy peaks (10, 20
// and 50 V), both searches find every vehicle with its axles.
TEST(VehicleFadCore, ATriggerAboveTheLightVehiclesLosesNone)
{
    expect_every_vehicle([](const unsigned& length) { return Axle_Strain_Passage::heavy_then_light(length); },
                         {"3", "10", "20", "50"});
}

// Where no stretch holds noise alone, the noise guard removes nothing: at every trigger
// level that lets a lane take part, the axle marks are those of the search without the
// guard. On the noise-free known passages, and on dense noisy traffic (vehicles 0.3 s
// apart, heavy and light, the event no longer than the traffic), where the passages
// take up most of the samples and so move the noise scale the most.
TEST(VehicleFadCore, WithoutNoiseOnlyStretchesTheGuardRemovesNothing)
{
    // Each lane's traffic ends about 0.3 s before the event does.
    Axle_Strain_Passage dense({.samples = 1300, .noise = 0.015f});
    const auto add_behind = [&](const unsigned& lane, const float& speed, const float& start,
                                const std::vector<std::pair<std::vector<float>, std::vector<float>>>& vehicles) {
        float first = start;
        for (const auto& [spacings, loads] : vehicles) {
            dense.add({.lane = lane, .first_axle_s = first, .speed = speed, .spacings = spacings, .loads = loads});
            float length = 0.0f;
            for (const float spacing : spacings)
                length += spacing;
            first += length / speed + 0.3f;
        }
    };
    add_behind(0, 21.0f, 0.3f,
               {{{3.6f, 1.3f, 6.2f, 1.3f}, {40, 100, 100, 75, 75}}, {{2.7f}, {8, 7}}, {{4.2f, 1.35f}, {55, 90, 90}},
                {{2.4f}, {6.5f, 5.5f}}});
    add_behind(1, 26.5f, 0.35f,
               {{{2.9f}, {14, 17}}, {{2.6f}, {7, 5.5f}}, {{4.0f, 1.3f}, {50, 80, 80}}, {{3.1f}, {9, 8}},
                {{3.0f}, {12, 15}}});
    ORV_Event noisy = dense.event();
    noisy.vehicles.clear();

    struct Case {
        std::string name;
        ORV_Event event;
        std::function<std::vector<Conf_Entry>(const std::string&)> conf;
        std::vector<const char*> triggers;
    };
    const ORV_Event known = detection_passage(two_lanes()).event;
    const auto known_conf = [](const std::vector<std::pair<std::string, std::string>>& keys) {
        return [keys](const std::string& trigger) {
            std::vector<std::pair<std::string, std::string>> all = keys;
            all.emplace_back("trigger_above__V", trigger);
            return join({admp("lane1_admp1", "1", all), admp("lane2_admp1", "3", all)});
        };
    };
    const std::vector<Case> cases = {
        {"known passages, threshold sweep", known, known_conf({}), {"0.1", "0.5", "0.9"}},
        {"known passages, segments", known, known_conf({{"tpt_enabled", "true"}, {"tpt_threshold__%", "20"}}),
         {"0.1", "0.5", "0.9"}},
        {"known passages, extremum search", known,
         known_conf({{"qmm_enabled", "true"}, {"qmm_min_value__%", "30"}, {"qmm_delta__%", "20"}}),
         {"0.1", "0.5", "0.9"}},
        {"dense traffic, threshold sweep", noisy, [](const std::string& t) { return axle_strain_conf(false, t); },
         {"3", "10", "20", "50"}},
        {"dense traffic, extremum search", noisy, [](const std::string& t) { return axle_strain_conf(true, t); },
         {"3", "10", "20", "50"}},
    };
    for (const Case& c : cases)
        for (const char* trigger : c.triggers) {
            SCOPED_TRACE(c.name + ", trigger " + trigger);
            const Fad_Run guarded = run(c.event, c.conf(trigger));
            const Fad_Run unguarded = run(c.event, c.conf(trigger), true, 0.0f);
            const auto marks = axle_marks(*guarded.event);
            EXPECT_EQ(marks, axle_marks(*unguarded.event));
            EXPECT_FALSE(marks.empty());
            for (const auto& [label, lane_marks] : marks)
                EXPECT_FALSE(lane_marks.empty()) << label;
        }
}

TEST(VehicleFadCore, CarriageModeJoinsVehiclesInPairs)
{
    Smp_Passage passage({.rate = rate, .samples = 3072});
    for (int i = 0; i < 5; ++i)
        passage.add({.lane = 0, .first_axle_s = 0.4f + 1.0f * i, .speed = 24.0f, .spacings = {3.0f}});
    Detection_Passage d = detection_passage(passage);
    std::vector<Conf_Entry> conf = admp("lane1_admp1", "1");
    conf.push_back({"global", "carriage_mode", "true"});
    const Fad_Run r = run(d.event, conf);
    EXPECT_TRUE(has_log(**r.unit, {}, false));
    ASSERT_EQ(r.event->vehicles.size(), 2u);
    for (size_t v = 0; v < 2; ++v) {
        ASSERT_EQ(r.event->vehicles[v].axles.size(), 4u);
        for (size_t a = 0; a < 4; ++a)
            EXPECT_NEAR(r.event->vehicles[v].axles[a].t0, d.truth[2 * v + a / 2].axles[a % 2].t0, 1.0f);
    }
}

TEST(VehicleFadCore, DiagnosticsBlockHoldsEveryStage)
{
    // The first average is the signal itself, the second (W = 1000) nearly its mean, so the difference peaks at 0.4 - 0.4 * 3 / 2001.
    std::vector<float> samples(64, 0.0f);
    samples[19] = samples[20] = samples[21] = 0.4f;
    const ORV_Event event = one_channel_event(samples);
    const std::vector<Conf_Entry> conf = admp("lane1_admp1", "1",
                                              {{"average1__m", "0"},
                                               {"average2__m", "31.25"},
                                               {"trigger_above__V", "0.3"},
                                               {"ats_cutoff", "3"},
                                               {"ats_step__%", "20"},
                                               {"ats_stop__%", "50"},
                                               {"tpt_enabled", "true"},
                                               {"tpt_threshold__%", "20"}});
    const Fad_Run r = run(event, conf);
    EXPECT_TRUE(has_log(**r.unit, {}, false));
    ASSERT_EQ(r.event->diagnostics.count("vehicle_fad"), 1u);
    const ORV_ACQ_Data& diags = r.event->diagnostics.at("vehicle_fad");
    EXPECT_EQ(diags.number_of_samples(), 64u);
    EXPECT_EQ(diags.block_number(), 2147483647u);
    EXPECT_EQ(diags.timestamps().size(), 2u);
    EXPECT_EQ(analogue_labels(diags), (std::vector<std::string>{"11admp", "11avg1", "11avg2", "11diff", "11sum"}));
    ASSERT_EQ(diags.number_of_digital_channels(), 4u);
    const char* const digital[][2] = {{"11thre0", "11thre0(20%"},
                                      {"11thre1", "11thre(10% = 0.04V)"},
                                      {"11thre2", "11thre(30% = 0.12V)"},
                                      {"11thre3", "11thre(50% = 0.2V)"}};
    for (unsigned c = 0; c < 4; ++c) {
        EXPECT_EQ(diags.d(c).name(), digital[c][0]);
        EXPECT_EQ(diags.d(c).description(), digital[c][1]);
        ASSERT_EQ(diags.d(c).intervals().size(), 1u);
        EXPECT_EQ(diags.d(c).intervals()[0].l(), 19.0f);
        EXPECT_EQ(diags.d(c).intervals()[0].r(), 21.0f);
    }
    // Three thresholds vote for samples 20 to 25.
    const std::vector<float> sum = diags.a(4).v(false);
    EXPECT_FLOAT_EQ(sum[19], 0.1f);
    EXPECT_FLOAT_EQ(sum[20], 0.1f + 3 * 0.2f);
    EXPECT_FLOAT_EQ(sum[25], 0.1f + 3 * 0.2f);
    EXPECT_FLOAT_EQ(sum[26], 0.1f);
    EXPECT_EQ(diags.a(0).v(false), samples);
    EXPECT_NEAR(diags.a(3).v(false)[20], 0.4f - 1.2f / 2001, 1e-6);

    const ORV_ACQ_Digital_Data& axles = r.event->acq_data.d(0);
    EXPECT_EQ(axles.name(), "axle11");
    EXPECT_EQ(axles.description(), "axle11");
    ASSERT_EQ(axles.intervals().size(), 1u);
    EXPECT_EQ(axles.intervals()[0].l(), 20.0f);
    EXPECT_EQ(axles.intervals()[0].r(), 22.0f);

    // Both removals and two differences: seven stages. Without diagnostics the old
    // block goes.
    {
        std::vector<Conf_Entry> full = conf;
        for (const Conf_Entry& e : std::vector<Conf_Entry>{{"lane1_admp1", "difference_type", "1"},
                                                           {"lane1_admp1", "subtract_global_linear_trend_enabled", "true"},
                                                           {"lane1_admp1", "subtract_global_linear_trend__s", "0.1"},
                                                           {"lane1_admp1", "subtract_envelope_enabled", "true"},
                                                           {"lane1_admp1", "subtract_envelope_below__%", "50"},
                                                           {"lane1_admp1", "subtract_envelope_split__m", "1"}})
            full.push_back(e);
        const Fad_Run again = run(*r.event, full);
        EXPECT_EQ(analogue_labels(again.event->diagnostics.at("vehicle_fad")),
                  (std::vector<std::string>{"11admp", "11admp'", "11admp''", "11avg1", "11diff'", "11avg2", "11diff",
                                            "11sum"}));
        full.push_back({"global", "no_diags", "true"});
        const Fad_Run quiet = run(*again.event, full);
        EXPECT_EQ(quiet.event->diagnostics.count("vehicle_fad"), 0u);
        EXPECT_EQ(quiet.event->acq_data.number_of_digital_channels(), 1u);
    }
}

TEST(VehicleFadCore, AThresholdSweepNearTheLargestPercentageEnds)
{
    // Counted in 32 bits the second step would wrap back to 10 % for ever.
    std::vector<float> samples(64, 0.0f);
    samples[29] = samples[30] = samples[31] = 1.0f;
    const ORV_Event event = one_channel_event(samples);
    const Fad_Run r = run(event, admp("lane1_admp1", "1",
                                      {{"average1__m", "0"},
                                       {"average2__m", "31.25"},
                                       {"ats_cutoff", "1"},
                                       {"ats_step__%", "2147483648"},
                                       {"ats_stop__%", "4294967295"}}));
    EXPECT_TRUE(has_log(**r.unit, {}, false));
    ASSERT_EQ(r.event->acq_data.d(0).intervals().size(), 1u);
    EXPECT_EQ(r.event->acq_data.d(0).intervals()[0].l(), 30.0f);
    EXPECT_EQ(r.event->diagnostics.at("vehicle_fad").number_of_digital_channels(), 2u);
}

TEST(VehicleFadCore, ChannelNoticesAndLanesPassedOver)
{
    Detection_Passage passage = detection_passage(two_lanes());
    // Lane 1: a channel the block lacks is left out of the mean. Lane 2: a channel with
    // an invalid range drops its ADMP, the lane's only one.
    passage.event.acq_data.a(3).intervals().add(Intrvl<unsigned>(10u, 20u));
    {
        const Fad_Run r = run(passage.event, join({admp("lane1_admp1", "1,9"), admp("lane2_admp1", "3,4")}));
        EXPECT_TRUE(has_log(
            **r.unit,
            {{16, event_prefix, "Lane 1: ADMP channel 9 not present in data, skipping"},
             {16, event_prefix, "Lane 2: ADMP channel 4 is invalid or has missing offset, skipping this ADMP"}},
            false));
        std::vector<ORV_Vehicle> lane1;
        for (const ORV_Vehicle& v : sorted(passage.truth))
            if (v.lane == 0)
                lane1.push_back(v);
        expect_vehicles(r.event->vehicles, lane1, 1.0f, rate);
        EXPECT_EQ(r.event->acq_data.number_of_digital_channels(), 5u);
    }
    // An ADMP whose signal reaches no trigger is never used.
    {
        const Fad_Run r = run(passage.event, admp("lane1_admp1", "1", {{"trigger_above__V", "1.5"}}));
        EXPECT_TRUE(has_log(**r.unit, {{8, event_prefix, "No axles on any lane"}}, true));
    }
    // A window too short for the smoothing costs its lane only.
    {
        const Fad_Run r = run(passage.event, join({admp("lane1_admp1", "1", {{"average1_type", "2"}, {"average1__m", "0.01"}}),
                                                   admp("lane2_admp1", "3")}));
        EXPECT_TRUE(has_log(
            **r.unit,
            {{16, event_prefix, "Lane 1: Signal conditioning failed (bad args in savgol), skipping"}}, false));
        ASSERT_EQ(r.event->acq_data.number_of_digital_channels(), 5u);
        EXPECT_EQ(r.event->acq_data.d(4).name(), "axle21");
        EXPECT_EQ(r.event->vehicles.size(), 2u);
    }
    // Without speeds nothing is searched; old axle channels and blocks go.
    {
        ORV_Event event = passage.event;
        event.speed = ORV_Speed();
        event.acq_data.d(event.acq_data.add_d(1)).set_label("axle11");
        event.diagnostics["vehicle_fad"] = ORV_ACQ_Data();
        event.diagnostics["axle_fad"] = ORV_ACQ_Data();
        event.vehicles = passage.truth;
        event.weighed_vehicles = passage.truth;
        std::vector<Conf_Entry> conf = join({admp("lane1_admp1", "1"), admp("lane2_admp1", "3")});
        conf.push_back({"global", "carriage_mode", "true"});
        const Fad_Run r = run(event, conf);
        EXPECT_TRUE(has_log(**r.unit, {{8, event_prefix, "No axles on any lane"}}, true));
        EXPECT_EQ(r.event->acq_data.number_of_digital_channels(), 4u);
        EXPECT_TRUE(r.event->diagnostics.empty());
        EXPECT_TRUE(r.event->vehicles.empty());
        EXPECT_TRUE(r.event->weighed_vehicles.empty());
    }
}

TEST(VehicleFadCore, AxlesWithoutKeptVehiclesFailTheUnit)
{
    Smp_Passage passage({.rate = rate, .samples = 3072});
    passage.add({.lane = 0, .first_axle_s = 1.0f, .speed = 24.0f, .spacings = {}});
    Detection_Passage d = detection_passage(passage);
    Unit unit(std::make_unique<ORV_Event>(d.event));
    unit.conf("vehicle_fad.conf", admp("lane1_admp1", "1"));
    unit.add("conf", vehicle_classes_without_single_axles());
    const auto core = orv_core::make("vehicle_fad", "vehicle_fad", "main");
    EXPECT_EQ(core->process(unit.get()), 0);
    const std::vector<Logged> entries = logged(*unit);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message.rfind("Lane 1, Ignoring single axle at ", 0), 0u) << entries[0].message;
    EXPECT_EQ(entries[1], (Logged{8, event_prefix, "No vehicles on any lane"}));
    EXPECT_TRUE(unit->error_flag);
}

TEST(VehicleFadCore, ConfigurationRefusals)
{
    struct Case {
        std::vector<Conf_Entry> conf;
        Logged expected;
    };
    const auto without = [](std::vector<Conf_Entry> conf, const std::string& key) {
        std::erase_if(conf, [&](const Conf_Entry& e) { return e.key == key; });
        return conf;
    };
    const std::string missing = "Missing or invalid value 'lane1_admp1:";
    const Case cases[] = {
        {without(admp("lane1_admp1", "1"), "x__m"), {128, conf_prefix, missing + "x__m' in conf"}},
        {admp("lane1_admp1", "1", {{"ch", "one"}}), {128, conf_prefix, missing + "ch' in conf"}},
        {without(admp("lane1_admp1", "1"), "trigger_above__V"),
         {128, conf_prefix, missing + "trigger_above__V' or 'lane1_admp1:trigger_below__V' in conf'"}},
        {admp("lane1_admp1", "1", {{"average1_type", "3"}}), {128, conf_prefix, missing + "average1_type' in conf"}},
        {admp("lane1_admp1", "1", {{"difference_type", "2"}}), {128, conf_prefix, missing + "difference_type' in conf"}},
        {admp("lane1_admp1", "1", {{"channel_factors", "1, 0.5"}}),
         {128, conf_prefix, "Invalid value 'lane1_admp1:channel_factors' in conf"}},
        {admp("lane1_admp1", "1", {{"ats_step__%", "0"}}), {128, conf_prefix, missing + "ats_step__%' in conf"}},
        {without(admp("lane1_admp1", "1"), "ats_cutoff"), {128, conf_prefix, missing + "ats_cutoff' in conf"}},
        {admp("lane1_admp1", "1", {{"qmm_enabled", "true"}, {"qmm_min_value__%", "20"}}),
         {128, conf_prefix, missing + "qmm_delta__%' in conf"}},
        {admp("lane1_admp1", "1", {{"subtract_envelope_enabled", "true"}, {"subtract_envelope_below__%", "50"}}),
         {16, conf_prefix, missing + "subtract_envelope_split__m' in conf"}},
        {join({admp("lane1_admp1", "1"), {{"global", "split_single_axle", "1"}, {"global", "split_single_axle_distance__m", "1.5"}}}),
         {128, conf_prefix, "Missing or invalid value 'global:split_single_axle_distance__m' in conf"}},
    };
    const ORV_Event event = detection_passage(two_lanes()).event;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.message);
        const auto core = orv_core::make("vehicle_fad", "vehicle_fad", "main");
        Unit unit(std::make_unique<ORV_Event>(event));
        unit.conf("vehicle_fad.conf", c.conf);
        unit.add("conf", test_vehicle_classes());
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {c.expected}, true));
        EXPECT_EQ(unit.all<ORV_Event>("data").front()->acq_data.number_of_digital_channels(), 4u);

        Unit next(std::make_unique<ORV_Event>(event));
        core->process(next.get());
        EXPECT_TRUE(has_log(*next, {{128, oru_prefix, "Conf not loaded"}}, true));
    }
}

TEST(VehicleFadCore, ConfigurationsThatLoad)
{
    Detection_Passage passage = detection_passage(two_lanes());
    // A global section only: nothing to search.
    {
        const Fad_Run r = run(passage.event, {{"global", "max_axles", "9"}});
        EXPECT_TRUE(has_log(**r.unit, {{8, event_prefix, "No axles on any lane"}}, true));
    }
    // The single-axle split with a whole distance, and sections that do not match.
    {
        std::vector<Conf_Entry> conf = join({admp("lane1_admp1", "1"), admp("lane10_admp1", "1"), admp("lane1_admp", "1")});
        conf.push_back({"global", "split_single_axle", "1"});
        conf.push_back({"global", "split_single_axle_distance__m", "2"});
        const Fad_Run r = run(passage.event, conf);
        EXPECT_TRUE(has_log(**r.unit, {}, false));
        EXPECT_EQ(r.event->acq_data.number_of_digital_channels(), 5u);
    }
    // Without vehicle classes.
    {
        const Fad_Run r = run(passage.event, admp("lane1_admp1", "1"), false);
        EXPECT_TRUE(has_log(**r.unit, {{128, oru_prefix, "Vehicle classes not loaded"}}, true));
    }
}

// The speed core in event mode: lane speeds of the sample passage against the speeds it
// was built with, the refusal texts on a pulse delayed by a known number of samples,
// and the channel rules.
#include "workers/orv_core_factory.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_messages.h"
#include "utils/vectorutils.h"

#include "core_test_support.h"
#include "sample_passage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string event_prefix = "speed; main; ORV_Speed_Core::process_event_event_mode()";

std::unique_ptr<ORV_Core_Base> speed_core()
{
    return orv_core::make("speed", "speed", "main");
}

std::vector<Conf_Entry> with_limits(std::vector<Conf_Entry> entries, const std::string& max = "60",
                                    const std::string& min = "1")
{
    entries.push_back({"global", "max_speed__m/s", max});
    entries.push_back({"global", "min_speed__m/s", min});
    return entries;
}

// Runs the core once on the event with the configuration; the unit for inspection.
std::unique_ptr<Unit> run(ORV_Core_Base& core, ORV_Event event, const std::vector<Conf_Entry>& entries)
{
    auto unit = std::make_unique<Unit>(std::make_unique<ORV_Event>(std::move(event)));
    unit->conf("speed.conf", entries);
    EXPECT_EQ(core.process(unit->get()), 0);
    return unit;
}

ORV_Event& event_of(Unit& unit)
{
    return *unit.all<ORV_Event>("data").at(0);
}

std::vector<std::string> labels(const ORV_ACQ_Data& block)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < block.number_of_analogue_channels(); ++i)
        names.push_back(block.a(i).name());
    return names;
}

// Two analogue channels at 512 Hz, N samples: a pulse of height 1 at `first` in channel
// 1 and at `second` in channel 2.
ORV_Event two_pulses(const unsigned& first, const unsigned& second, const unsigned& N = 1000)
{
    ORV_ACQ_Data block(512, 2, 1, N, 1);
    for (unsigned c = 0; c < 2; ++c) {
        std::vector<float> v(N, 0.0f);
        const double centre = c == 0 ? first : second;
        for (unsigned i = 0; i < N; ++i)
            v[i] = static_cast<float>(std::exp(-0.5 * (i - centre) * (i - centre) / 9.0));
        block.a(c).v(v);
    }
    return ORV_Event(block);
}

std::vector<Conf_Entry> pulse_pair(const std::string& x1, const std::string& x2)
{
    return {{"lane1_speed1", "smp1_ch", "1"},           {"lane1_speed1", "smp2_ch", "2"},
            {"lane1_speed1", "smp1_x__m", x1},          {"lane1_speed1", "smp2_x__m", x2},
            {"lane1_speed1", "smp1_trigger_above__V", "0.5"}, {"lane1_speed1", "smp2_trigger_above__V", "0.5"}};
}

} // namespace

// Lane 1 by its analogue detectors and, as a second pair, its digital ones; lane 2 by its
// analogue detectors. Each speed lies within one lag step of the truth.
TEST(SpeedEventMode, SamplePassageLaneSpeeds)
{
    const orv_sample::Passage_Options options;
    const std::vector<Conf_Entry> entries = with_limits({
        {"lane1_speed1", "smp1_ch", "7"},
        {"lane1_speed1", "smp2_ch", "8"},
        {"lane1_speed1", "smp1_x__m", "0"},
        {"lane1_speed1", "smp2_x__m", "3"},
        {"lane1_speed1", "smp1_trigger_above__V", "1"},
        {"lane1_speed1", "smp2_trigger_above__V", "1"},
        {"lane1_speed2", "digital", "true"},
        {"lane1_speed2", "smp1_ch", "1"},
        {"lane1_speed2", "smp2_ch", "2"},
        {"lane1_speed2", "smp1_x__m", "0"},
        {"lane1_speed2", "smp2_x__m", "3"},
        {"lane2_speed1", "smp1_ch", "9"},
        {"lane2_speed1", "smp2_ch", "10"},
        {"lane2_speed1", "smp1_x__m", "0"},
        {"lane2_speed1", "smp2_x__m", "3"},
        {"lane2_speed1", "smp1_trigger_above__V", "1"},
        {"lane2_speed1", "smp2_trigger_above__V", "1"},
    });
    const auto core = speed_core();
    ORV_Event passage = orv_sample::passage(options);
    passage.diagnostics["speed"] = ORV_ACQ_Data(1, 1, 0, 1, 1); // replaced
    auto unit = run(*core, passage, entries);
    EXPECT_TRUE(has_log(**unit, {}, false));
    ORV_Event& event = event_of(*unit);

    const struct {
        unsigned lane;
        float truth;
        size_t pairs;
    } lanes[] = {{0, 22.0f, 2}, {1, 27.0f, 1}};
    ASSERT_EQ(event.speed.lanes().size(), 2u);
    for (const auto& l : lanes) {
        SCOPED_TRACE(l.lane);
        // One sample more or less of lag changes the speed by about v^2 / (gap * rate).
        const float step = l.truth * l.truth / (3.0f * static_cast<float>(options.rate));
        const std::multiset<float>& measured = event.speed.speeds(l.lane);
        ASSERT_EQ(measured.size(), l.pairs);
        float sum = 0.0f;
        for (const float v : measured) {
            EXPECT_NEAR(v, l.truth, step);
            sum += v;
        }
        EXPECT_FLOAT_EQ(event.speed.speed(l.lane), sum / static_cast<float>(l.pairs));
    }

    ASSERT_EQ(event.confs.count("speed"), 1u);
    EXPECT_EQ(event.confs.at("speed").getString("lane1_speed1", "smp2_ch"), "8");
    const ORV_ACQ_Data& diags = event.diagnostics.at("speed");
    EXPECT_EQ(diags.number_of_samples(), 4096u);
    EXPECT_EQ(diags.sampling_rate(), options.rate);
    EXPECT_EQ(diags.number_of_digital_channels(), 0u);
    EXPECT_EQ(diags.block_number(), 2147483647u);
    EXPECT_EQ(labels(diags), (std::vector<std::string>{"smp111", "smp112", "x(smp111,smp112)", "smp121", "smp122",
                                                        "x(smp121,smp122)", "smp211", "smp212", "x(smp211,smp212)"}));
    // The digital SMP is 1 on the marked samples and 0 elsewhere.
    const std::vector<float> digital = diags.a(3).v(false);
    EXPECT_EQ(*std::max_element(digital.begin(), digital.end()), 1.0f);
    EXPECT_EQ(*std::min_element(digital.begin(), digital.end()), 0.0f);

    // Processing the result again replaces what the first run left.
    const std::multiset<float> first_lane = event.speed.speeds(0);
    Unit again(std::make_unique<ORV_Event>(event));
    EXPECT_EQ(core->process(again.get()), 0);
    ORV_Event& second = event_of(again);
    EXPECT_EQ(second.speed.lanes(), event.speed.lanes());
    EXPECT_EQ(second.speed.speeds(0), first_lane);
    EXPECT_EQ(labels(second.diagnostics.at("speed")), labels(diags));
    EXPECT_EQ(second.confs.size(), 1u);
}

// SMP 2 follows SMP 1 by 25 samples at 512 Hz: 5 m give 102.4 m/s.
TEST(SpeedEventMode, AcceptanceAndRefusalTexts)
{
    const std::string between = "Lane 1: Xcorr speed between smp111 (channel 1) and smp112 (channel 2)";
    const struct {
        const char* name;
        unsigned first, second;
        const char *x1, *x2, *max, *min;
        std::vector<Logged> log;
        std::multiset<float> accepted;
    } cases[] = {
        {"accepted", 300, 325, "0", "5", "200", "1", {}, {102.4f}},
        {"too high", 300, 325, "0", "5", "50", "1", {{8, event_prefix, between + " is too high: 102.4 m/s"}}, {}},
        {"too low", 300, 325, "0", "5", "500", "200", {{8, event_prefix, between + " is too low: 102.4 m/s"}}, {}},
        {"negative", 325, 300, "0", "5", "200", "1", {{8, event_prefix, between + " is negative: -102.4 m/s"}}, {}},
        {"towards smaller x", 300, 325, "5", "0", "200", "1", {}, {-102.4f}},
        {"no lag", 300, 300, "0", "5", "200", "1", {{8, event_prefix, between + " is 0 m/s"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto core = speed_core();
        auto unit = run(*core, two_pulses(c.first, c.second), with_limits(pulse_pair(c.x1, c.x2), c.max, c.min));
        std::vector<Logged> log = c.log;
        if (c.accepted.empty())
            log.push_back({8, event_prefix, "No speed on any lane"});
        EXPECT_TRUE(has_log(**unit, log, c.accepted.empty()));
        ORV_Event& event = event_of(*unit);
        EXPECT_EQ(event.speed.speeds(0), c.accepted);
        EXPECT_EQ(event.speed.lanes().at(0).first, c.accepted.empty() ? 0.0f : *c.accepted.begin());
    }
}

TEST(SpeedEventMode, PreventNegativeSpeedsSearchesPositiveLagsOnly)
{
    // SMP 2 leads by 25 samples; a weaker echo follows 40 samples after SMP 1's pulse.
    ORV_Event event = two_pulses(325, 300);
    std::vector<float> late = event.acq_data.a(1).v(false);
    for (unsigned i = 0; i < late.size(); ++i)
        late[i] += 0.5f * static_cast<float>(std::exp(-0.5 * (i - 365.0) * (i - 365.0) / 9.0));
    event.acq_data.a(1).v(late);
    std::vector<Conf_Entry> entries = with_limits(pulse_pair("0", "5"), "500", "1");
    entries.push_back({"global", "prevent_negative_speeds", "true"});
    const auto core = speed_core();
    auto unit = run(*core, event, entries);
    EXPECT_TRUE(has_log(**unit, {}, false));
    EXPECT_EQ(event_of(*unit).speed.speeds(0), std::multiset<float>{64.0f});
}

// What a pair makes of its channels: a missing analogue channel is reported and left out
// but still counts in the factor; an unusable one or a digital SMP with fewer than two
// marks drops the pair silently; a digital channel the block lacks is reported and the
// pair skipped, the event otherwise complete.
TEST(SpeedEventMode, ChannelRules)
{
    const auto pulse_block = [] {
        ORV_Event event = two_pulses(300, 325);
        event.acq_data.d(0).intervals().add(Intrvl<float>(-3.0f, 2.0f));
        return event;
    };
    const struct {
        const char* name;
        std::vector<Conf_Entry> pair;
        std::function<void(ORV_Event&)> change;
        std::vector<Logged> log;
        size_t accepted;
        std::vector<std::string> labels;
    } cases[] = {
        {"missing analogue channel",
         {{"lane1_speed1", "smp1_ch", "1 5"}},
         nullptr,
         {{16, event_prefix, "Lane 1: SMP channel 5 not present in data, skipping"}},
         1,
         {"smp111", "smp112", "x(smp111,smp112)"}},
        {"invalid second channel of SMP 2",
         {{"lane1_speed1", "smp2_ch", "2,1"}},
         [](ORV_Event& e) { e.acq_data.a(0).intervals().add(Intrvl<unsigned>(3, 9)); },
         {{8, event_prefix, "No speed on any lane"}},
         0,
         {}},
        {"digital channel with one mark",
         {{"lane1_speed1", "digital", "true"}, {"lane1_speed1", "smp2_ch", "1"}},
         nullptr,
         {{8, event_prefix, "No speed on any lane"}},
         0,
         {}},
        {"digital channel beyond the block",
         {{"lane1_speed1", "digital", "true"}, {"lane1_speed1", "smp2_ch", "4"}},
         [](ORV_Event& e) { e.acq_data.d(0).intervals().add(Intrvl<float>(40.0f, 50.0f)); },
         {{16, event_prefix, "Lane 1: SMP channel 4 not present in data, skipping"},
          {8, event_prefix, "No speed on any lane"}},
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Conf_Entry> entries = pulse_pair("0", "5");
        for (const Conf_Entry& e : c.pair)
            std::erase_if(entries, [&](const Conf_Entry& x) { return x.key == e.key; });
        entries.insert(entries.end(), c.pair.begin(), c.pair.end());
        ORV_Event event = pulse_block();
        if (c.change)
            c.change(event);
        const auto core = speed_core();
        auto unit = run(*core, event, with_limits(entries, "200", "1"));
        EXPECT_TRUE(has_log(**unit, c.log, c.accepted == 0));
        ORV_Event& out = event_of(*unit);
        EXPECT_EQ(out.speed.speeds(0).size(), c.accepted);
        EXPECT_EQ(out.confs.count("speed"), 1u);
        if (c.labels.empty()) {
            EXPECT_EQ(out.diagnostics.count("speed"), 0u);
        } else {
            EXPECT_EQ(labels(out.diagnostics.at("speed")), c.labels);
        }
    }
}

// Two channels listed for SMP 1, both the same signal: twice their sum, four times the
// signal, is what the thresholds see.
TEST(SpeedEventMode, ListedChannelsAreSummedAndMultiplied)
{
    for (const char* above : {"3.9", "4.1"}) {
        SCOPED_TRACE(above);
        std::vector<Conf_Entry> entries = pulse_pair("0", "5");
        entries[0].value = "1,1";
        entries[4].value = above;
        const auto core = speed_core();
        auto unit = run(*core, two_pulses(300, 325), with_limits(entries, "200", "1"));
        const bool triggers = std::string(above) == "3.9";
        EXPECT_EQ(event_of(*unit).speed.speeds(0).size(), triggers ? 1u : 0u);
        if (triggers) {
            EXPECT_EQ(vu::max(event_of(*unit).diagnostics.at("speed").a(0).v(false)), 4.0f);
        }
    }
}

TEST(SpeedEventMode, EnvelopeLiftsTheMinimumToTheThreshold)
{
    // A dip below -1 on samples 100..180, deepest (-3) at 150.
    ORV_Event event = two_pulses(600, 625);
    std::vector<float> v = event.acq_data.a(0).v(false);
    for (unsigned i = 100; i <= 180; ++i)
        v[i] -= i <= 150 ? 1.1f + 1.9f * (i - 100) / 50.0f : 3.0f - 1.9f * (i - 150) / 30.0f;
    event.acq_data.a(0).v(v);

    std::vector<Conf_Entry> entries = pulse_pair("0", "5");
    entries.push_back({"lane1_speed1", "smp1_trigger_below__V", "-1"});
    entries.push_back({"lane1_speed1", "smp1_subtract_envelope", "true"});
    entries.push_back({"lane1_speed1", "smp2_subtract_envelope", "true"});
    const auto core = speed_core();
    auto unit = run(*core, event, with_limits(entries, "200", "1"));
    // SMP 2 has no threshold below: its envelope is switched off when loading.
    EXPECT_TRUE(has_log(**unit,
                        {{8, "speed; main; ORV_Speed_Core::load_conf()",
                          "Missing or invalid value 'lane1_speed1:smp2_trigger_below__V' in conf, will not subtract "
                          "envelope"}},
                        false));
    const std::vector<float> s1 = event_of(*unit).diagnostics.at("speed").a(0).v(false);
    EXPECT_FLOAT_EQ(s1[150], -1.0f);
    EXPECT_FLOAT_EQ(s1[100], v[100]);
    EXPECT_FLOAT_EQ(s1[180], v[180]);
    EXPECT_FLOAT_EQ(s1[600], v[600]);
    EXPECT_EQ(event_of(*unit).speed.speeds(0), std::multiset<float>{102.4f});

    // A minimum at sample 0 lies outside the span of the runs below the threshold.
    v[0] = -9.0f;
    event.acq_data.a(0).v(v);
    const auto other = speed_core();
    auto edge = run(*other, event, with_limits(entries, "200", "1"));
    EXPECT_EQ(logged(**edge).at(1), (Logged{8, event_prefix, "Lane 1: Minimum not found within negative interval"}));
}

TEST(SpeedEventMode, NoDiagsRemovesTheOldBlock)
{
    ORV_Event event = two_pulses(300, 325);
    event.diagnostics["speed"] = ORV_ACQ_Data(1, 1, 0, 1, 1);
    event.diagnostics["other"] = ORV_ACQ_Data(1, 1, 0, 1, 1);
    std::vector<Conf_Entry> entries = with_limits(pulse_pair("0", "5"), "200", "1");
    entries.push_back({"global", "no_diags", "true"});
    const auto core = speed_core();
    auto unit = run(*core, event, entries);
    ORV_Event& out = event_of(*unit);
    EXPECT_EQ(out.diagnostics.count("speed"), 0u);
    EXPECT_EQ(out.diagnostics.count("other"), 1u);
    EXPECT_EQ(out.speed.speeds(0), std::multiset<float>{102.4f});
}

TEST(SpeedEventMode, EntryChecks)
{
    const auto core = speed_core();
    const std::string entry_prefix = "speed; main; ORV_Speed_Core::process_oru()";
    // Not configured: only an event is answered.
    Unit block(std::make_unique<ORV_ACQ_Data>(512, 1, 0, 16, 1));
    EXPECT_EQ(core->process(block.get()), 0);
    EXPECT_TRUE(has_log(*block, {}, false));
    Unit event(std::make_unique<ORV_Event>(two_pulses(1, 2, 16)));
    EXPECT_EQ(core->process(event.get()), 0);
    EXPECT_TRUE(has_log(*event, {{128, entry_prefix, "Conf not loaded"}}, true));
    EXPECT_TRUE(event_of(event).confs.empty());

    // Vehicle mode needs the vehicle classes.
    std::vector<Conf_Entry> entries = with_limits(pulse_pair("0", "5"));
    entries.push_back({"global", "vehicle_mode_enabled", "TRUE"});
    entries.push_back({"vehicle_mode", "xL__m", "-1"});
    entries.push_back({"vehicle_mode", "xR__m", "1"});
    auto unit = run(*core, two_pulses(300, 325), entries);
    EXPECT_TRUE(has_log(**unit, {{128, entry_prefix, "Vehicle classes not loaded"}}, true));

    // A flush message with a configuration changes nothing.
    Unit flush(std::make_unique<ORV_MSG_Flush_After_Replay>());
    flush.conf("speed.conf", with_limits(pulse_pair("0", "5")));
    EXPECT_EQ(core->process(flush.get()), 0);
    Unit later(std::make_unique<ORV_Event>(two_pulses(300, 325)));
    core->process(later.get());
    EXPECT_TRUE(has_log(*later, {{128, entry_prefix, "Vehicle classes not loaded"}}, true));
}

// A mark that begins before the block is taken from sample 0 on.
TEST(SpeedEventMode, DigitalMarkBeforeTheBlock)
{
    ORV_ACQ_Data block(512, 0, 2, 200, 1);
    block.d(0).intervals().add(Intrvl<float>(-3.5f, 2.0f)).add(Intrvl<float>(40.0f, 50.0f));
    block.d(1).intervals().add(Intrvl<float>(22.0f, 24.0f)).add(Intrvl<float>(62.0f, 72.0f));
    const std::vector<Conf_Entry> entries = with_limits({{"lane1_speed1", "digital", "true"},
                                                         {"lane1_speed1", "smp1_ch", "1"},
                                                         {"lane1_speed1", "smp2_ch", "2"},
                                                         {"lane1_speed1", "smp1_x__m", "0"},
                                                         {"lane1_speed1", "smp2_x__m", "5"}},
                                                        "200", "1");
    const auto core = speed_core();
    auto unit = run(*core, ORV_Event(block), entries);
    EXPECT_TRUE(has_log(**unit, {}, false));
    const std::vector<float> s1 = event_of(*unit).diagnostics.at("speed").a(0).v(false);
    EXPECT_EQ(std::vector<float>(s1.begin(), s1.begin() + 4), (std::vector<float>{1, 1, 1, 0}));
    // SMP 2 follows by 22 samples.
    EXPECT_EQ(event_of(*unit).speed.speeds(0), std::multiset<float>{static_cast<float>(5.0L * 512 / 22)});
}

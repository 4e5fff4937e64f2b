// The dynamic amplification core on weighed passages whose measured signal is a static
// response plus a known sinusoid, with the factors worked out from their definitions.
#include "workers/orv_core_factory.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_messages.h"
#include "orv/orv_txt.h"
#include "orv/orv_vehicle.h"
#include "utils/convert.h"

#include "channel_block.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The passage: 256 samples at 256 Hz, so the spectrum's bins lie 1 Hz apart and both
// parts below are whole periods. The static response is a raised cosine of peak 100
// (bins 0 and 1 Hz only), the dynamic part a sine of amplitude 12 at 8 Hz.
constexpr unsigned rate = 256;
constexpr unsigned samples = 256;
constexpr double static_peak = 100.0;
constexpr double dynamic_amplitude = 12.0;
constexpr double dynamic_hz = 8.0;

double static_part(const unsigned i)
{
    return static_peak * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * i / samples));
}

double dynamic_part(const unsigned i)
{
    return dynamic_amplitude * std::sin(2.0 * std::numbers::pi * dynamic_hz * i / samples);
}

// static + share x dynamic at every sample.
std::vector<float> passage(const double share)
{
    std::vector<float> v(samples);
    for (unsigned i = 0; i < samples; ++i)
        v[i] = static_cast<float>(static_part(i) + share * dynamic_part(i));
    return v;
}

// The largest sample of static + share x dynamic, in double precision.
double peak_of(const double share)
{
    double peak = -1e300;
    for (unsigned i = 0; i < samples; ++i)
        peak = std::max(peak, static_part(i) + share * dynamic_part(i));
    return peak;
}

// The measured peak over the peak of a static estimate that keeps `share` of the
// dynamic part.
double expected_factor(const double share)
{
    return peak_of(1.0) / peak_of(share);
}

struct Interval_Channels {
    std::vector<float> sig;
    std::vector<float> sum;
    std::string sig_label = "sig";
};

// A weighing diagnostics block: "sig", "on", "ax", then per interval k (from 1) the
// signal and sum channels and a difference channel.
ORV_ACQ_Data weigh_block(const std::vector<Intrvl<float>>& on, const std::vector<Interval_Channels>& intervals)
{
    ORV_ACQ_Data block(rate, 1, 2, samples, ORV_ACQ_Data::no_block_number);
    block.set_timestamps({{0, Timestamp(1273671930, 123000)}});
    block.a(0).set_label("sig");
    block.a(0).v(passage(1.0));
    block.d(0).set_label("on");
    for (const auto& interval : on)
        block.d(0).intervals().add(interval);
    block.d(1).set_label("ax");
    for (size_t k = 0; k < intervals.size(); ++k) {
        const std::string n = Convert::unsigned2str(static_cast<unsigned>(k + 1), 0);
        const auto add = [&block](const std::string& label, const std::vector<float>& v) {
            ORV_ACQ_Analogue_Data& channel = block.a(block.add_a(1));
            channel.set_label(label);
            channel.v(v);
        };
        add(n + intervals[k].sig_label, intervals[k].sig);
        add(n + "sum", intervals[k].sum);
        add(n + "diff", std::vector<float>(samples, 0.0f));
    }
    return block;
}

// A vehicle of the given subclass whose first axle passes position 0 at sample t.
ORV_Vehicle vehicle(const uint32_t subclass, const float t, const int64_t usec, const std::vector<float>& loads)
{
    ORV_Vehicle v;
    v.subclass = subclass;
    v.lane = 0;
    v.flags = vehicle_flag::compensated | vehicle_flag::multiple_presence;
    v.vehicle_timestamp = Timestamp(1273671930, usec);
    for (size_t a = 0; a < loads.size(); ++a)
        v.axles.emplace_back(t + 20.0f * static_cast<float>(a), 0.0f, 0.0f, loads[a], loads[a], 0.25f);
    return v;
}

// An event whose weighed vehicles are `vehicles` and whose "weigh" block is `block`.
std::unique_ptr<ORV_Event> weighed_event(const ORV_ACQ_Data& block, const std::vector<ORV_Vehicle>& vehicles)
{
    auto event = std::make_unique<ORV_Event>(ORV_ACQ_Data(rate, 0, 0, 0, 0));
    event->weighed_vehicles = vehicles;
    event->diagnostics["weigh"] = block;
    return event;
}

// The known passage in one interval [0, 255] with one heavy two-axle vehicle; the
// influence-line sum keeps `sum_share` of the dynamic part.
std::unique_ptr<ORV_Event> known_passage(const double sum_share = 0.0)
{
    return weighed_event(weigh_block({{0.0f, 255.0f}}, {{passage(1.0), passage(sum_share)}}),
                         {vehicle(41, 10.0f, 456000, {60.0f, 90.5f})});
}

std::unique_ptr<ORV_Conf> classes()
{
    return conf_of("vehicle_classes.conf", {{"classes", "group_max_distance__m", "1.75"}});
}

const std::string event_prefix = prefix("daf", "main", "ORV_Daf_Core::process_event()");
const std::string conf_prefix = prefix("daf", "main", "ORV_Daf_Core::load_conf()");
const std::string oru_prefix = prefix("daf", "main", "ORV_Daf_Core::process_oru()");

// A core that has taken the vehicle classes and the given daf.conf entries.
std::unique_ptr<ORV_Core_Base> configured(const std::vector<Conf_Entry>& entries)
{
    auto core = orv_core::make("daf", "daf", "main");
    Unit unit;
    unit.add("conf", classes()).conf("daf.conf", entries);
    EXPECT_EQ(core->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit, {}, false));
    return core;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        out.push_back(field);
    return out;
}

// The lines of every text object under "append_lines" named `file`.
std::vector<std::string> lines_of(const Unit& unit, const std::string& file)
{
    std::vector<std::string> lines;
    for (const ORV_TXT* text : unit.all<ORV_TXT>("append_lines"))
        if (text->filename() == file)
            lines.insert(lines.end(), text->elements().begin(), text->elements().end());
    return lines;
}

double number(const std::string& text)
{
    return std::stod(text);
}

} // namespace

// daf1 divides by the influence-line sum, daf2 by the brick-wall low-pass (the static
// part alone), daf3 by the low-pass whose stop band keeps a quarter of the 8 Hz part,
// daf4 by the response that halves everything from 5 Hz on.
TEST(DafCore, FactorsOfAKnownPassage)
{
    const auto core = configured({{"global", "short_name", "true"},
                                  {"daf2", "cutoff_frequency__Hz", "4"},
                                  {"daf3", "cutoff_frequency__Hz", "4"},
                                  {"daf3", "width__Hz", "2"},
                                  {"daf3", "height", "0.25"},
                                  {"global", "daf4_enabled", "true"},
                                  {"daf4", "inverse_resolution__1/Hz", "1"},
                                  {"daf4", "coefficients", "1, 1 1,1,1, 0.5"}});
    Unit unit(known_passage());
    ASSERT_EQ(core->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit, {}, false));

    const std::vector<std::string> lines = lines_of(unit, "daf.txt");
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string> f = fields(lines[0]);
    ASSERT_EQ(f.size(), 9u) << lines[0];
    EXPECT_EQ(f[0], "2010-05-12-13-45-30-456");
    EXPECT_EQ(f[1], "1");
    EXPECT_EQ(f[2], "41");
    EXPECT_EQ(f[3], "150.5");
    EXPECT_NEAR(number(f[4]), peak_of(1.0), 1e-3);
    const double expected[] = {expected_factor(0.0), expected_factor(0.0), expected_factor(0.25),
                               expected_factor(0.5)};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(number(f[5 + k]), expected[k], 2e-5) << "daf" << k + 1;
    EXPECT_GT(expected[0], 1.05); // the dynamic part matters

    // The block in the event: the copied channels, then the interval's rows.
    auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0]->diagnostics.count("daf"), 1u);
    const ORV_ACQ_Data& block = events[0]->diagnostics.at("daf");
    EXPECT_EQ(analogue_labels(block), (std::vector<std::string>{"sig", "1sig", "1daf1", "1daf2", "1daf3", "1daf4"}));
    EXPECT_EQ(block.number_of_digital_channels(), 2u);
    EXPECT_EQ(block.d(0).name(), "on");
    EXPECT_EQ(block.number_of_samples(), samples);
    EXPECT_EQ(anchors_of(block), anchors_of(events[0]->diagnostics.at("weigh")));
    EXPECT_EQ(block.a(2).description(), "IL, DAF=" + f[5]);
    EXPECT_EQ(block.a(3).description(), "FFT, DAF=" + f[6]);
    EXPECT_EQ(block.a(5).description(), "FFT, DAF=" + f[8]);
    // The brick wall leaves the static part.
    const std::vector<float> y2 = block.a(3).v(false);
    const std::vector<float> s = passage(0.0);
    for (unsigned i = 0; i < samples; i += 17)
        EXPECT_NEAR(y2[i], s[i], 1e-3) << i;
}

// The fitted low-pass brings the filtered signal onto the influence-line sum, which here
// keeps 30 % of the 8 Hz part; so daf3 comes out as P over the sum's peak, whichever
// parameters the fit varies.
TEST(DafCore, FittedLowPassFollowsTheInfluenceLineSum)
{
    for (const char* variables : {"1", "2", "3"}) {
        SCOPED_TRACE(variables);
        const auto core = configured({{"global", "short_name", "true"},
                                      {"daf2", "cutoff_frequency__Hz", "4"},
                                      {"daf3", "cutoff_frequency__Hz", "7"},
                                      {"daf3", "width__Hz", "2"},
                                      {"daf3", "optimise", "true"},
                                      {"daf3", "optimised_variables", variables},
                                      {"daf3", "chisqr_ftol", "1e-6"},
                                      {"daf3", "linmin_ftol", "1e-4"}});
        Unit unit(known_passage(0.3));
        ASSERT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));

        const std::vector<std::string> fit = lines_of(unit, "opt.txt");
        ASSERT_EQ(fit.size(), 1u);
        const std::vector<std::string> ff = fields(fit[0]);
        ASSERT_EQ(ff.size(), 9u) << fit[0];
        EXPECT_EQ(ff[4], "0.5"); // rcs of two axles
        EXPECT_GE(number(ff[6]), 0.0);
        EXPECT_GE(number(ff[7]), 0.0);

        const std::vector<std::string> lines = lines_of(unit, "daf_opt.txt");
        ASSERT_EQ(lines.size(), 1u);
        const std::vector<std::string> f = fields(lines[0]);
        ASSERT_EQ(f.size(), 8u) << lines[0];
        EXPECT_EQ(f[4], ff[5]);
        EXPECT_NEAR(number(f[5]), expected_factor(0.3), 2e-5);
        EXPECT_NEAR(number(f[7]), expected_factor(0.3), 2e-3);
        EXPECT_NEAR(number(f[6]), expected_factor(0.0), 2e-5);
    }
}

// A fit whose cut-off ends above 50 Hz skips the interval after daf2: no lines, no daf3
// row, and the event still counts as processed.
TEST(DafCore, FitAbove50HzSkipsTheInterval)
{
    // Every cut-off well above the highest frequency of the spectrum (128 Hz) filters
    // alike, so the fit stays up there.
    const auto core = configured({{"daf2", "cutoff_frequency__Hz", "4"},
                                  {"daf3", "cutoff_frequency__Hz", "200"},
                                  {"daf3", "width__Hz", "2"},
                                  {"daf3", "optimise", "true"},
                                  {"daf3", "optimised_variables", "2"}});
    Unit unit(known_passage());
    ASSERT_EQ(core->process(unit.get()), 0);
    const std::vector<Logged> log = logged(*unit);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, 16u);
    EXPECT_EQ(log[0].prefix, event_prefix);
    std::vector<std::string> frequency;
    ASSERT_TRUE(Convert::regex_groups(log[0].message, R"(^Frequency ([0-9.]+) too high, skipping$)", frequency))
        << log[0].message;
    EXPECT_GT(number(frequency.at(0)), 130.0);
    EXPECT_FALSE(unit->error_flag);
    EXPECT_EQ(unit.count("append_lines"), 0u);
    auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(analogue_labels(events[0]->diagnostics.at("daf")), (std::vector<std::string>{"sig", "1sig", "1daf1", "1daf2"}));
}

// Which vehicles an interval has, which intervals are processed, and the channel
// names read for them.
TEST(DafCore, IntervalsVehiclesAndChannels)
{
    const auto core = configured({{"global", "short_name", "true"}, {"daf2", "cutoff_frequency__Hz", "4"}});
    // Interval 1 [0, 100]: a car and a lorry whose first axle passes at its very end, and
    // a lorry without axles; interval 2 [120, 200]: only a car; interval 3 [210, 250]:
    // a lorry, its signal under 3sig'.
    ORV_Vehicle axleless = vehicle(50, 0.0f, 1000, {});
    std::vector<ORV_Vehicle> vehicles = {vehicle(41, 100.0f, 300000, {50.0f}), vehicle(11, 5.0f, 200000, {10.0f}),
                                         axleless, vehicle(11, 150.0f, 500000, {10.0f}),
                                         vehicle(42, 220.0f, 700000, {70.0f})};
    const Interval_Channels known{passage(1.0), passage(0.0)};
    Interval_Channels primed = known;
    primed.sig_label = "sig'";
    auto event = weighed_event(weigh_block({{0.0f, 100.0f}, {120.0f, 200.0f}, {210.0f, 250.0f}},
                                           {known, known, primed}),
                               {});
    // Only the detected list holds vehicles.
    event->vehicles = vehicles;
    Unit unit(std::move(event));
    ASSERT_EQ(core->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit, {}, false));
    const std::vector<std::string> lines = lines_of(unit, "daf.txt");
    ASSERT_EQ(lines.size(), 3u);
    // In time-stamp order within each interval.
    EXPECT_EQ(fields(lines[0])[0], "2010-05-12-13-45-30-200");
    EXPECT_EQ(fields(lines[1])[0], "2010-05-12-13-45-30-300");
    EXPECT_EQ(fields(lines[2])[0], "2010-05-12-13-45-30-700");
    EXPECT_EQ(fields(lines[2])[2], "42");
    auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(analogue_labels(events[0]->diagnostics.at("daf")),
              (std::vector<std::string>{"sig", "1sig", "1daf1", "1daf2", "1daf3", "3sig'", "3daf1", "3daf2", "3daf3"}));
}

// A static estimate without a positive peak gives the factor 0: an influence-line sum
// below zero everywhere, and low-passes that keep nothing (all cut-offs 0). Of two
// vehicles in the same millisecond the later one is written.
TEST(DafCore, DegenerateReferencesGiveZero)
{
    const auto core = configured({{"global", "short_name", "true"}});
    std::vector<float> negative = passage(0.0);
    for (float& x : negative)
        x = -1.0f - x;
    Unit unit(weighed_event(weigh_block({{0.0f, 255.0f}}, {{passage(1.0), negative}}),
                            {vehicle(41, 10.0f, 456000, {60.0f}), vehicle(52, 12.0f, 456900, {70.0f})}));
    ASSERT_EQ(core->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit, {}, false));
    const std::vector<std::string> lines = lines_of(unit, "daf.txt");
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string> f = fields(lines[0]);
    ASSERT_EQ(f.size(), 8u) << lines[0];
    EXPECT_EQ(f[0], "2010-05-12-13-45-30-456");
    EXPECT_EQ(f[2], "52");
    EXPECT_EQ(f[3], "70");
    EXPECT_EQ((std::vector<std::string>{f[5], f[6], f[7]}), (std::vector<std::string>{"0", "0", "0"}));
}

// An event without a vehicle of subclass 40 or more leaves the chain without output.
TEST(DafCore, EventWithoutHeavyVehiclesLeavesTheChain)
{
    const auto core = configured({});
    Unit unit(weighed_event(weigh_block({{0.0f, 255.0f}}, {{passage(1.0), passage(0.0)}}),
                            {vehicle(39, 10.0f, 1000, {10.0f}), vehicle(45, 10.0f, 2000, {})}));
    ASSERT_EQ(core->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit, {}, false));
    EXPECT_EQ(unit.count("data"), 0u);
    EXPECT_EQ(unit.count("append_lines"), 0u);
}

// With write_sig_sum each processed interval's signal and sum are saved, nothing else.
TEST(DafCore, WriteSigSumSavesTheSignals)
{
    const auto core = configured({{"global", "write_sig_sum", "true"}});
    Unit unit(known_passage());
    ASSERT_EQ(core->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit, {}, false));
    EXPECT_EQ(unit.count("append_lines"), 0u);
    const auto saved = unit.all<ORV_TXT>("save");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->filename(), "2010-05-12-13-45-30-456_0.sigsum");
    ASSERT_EQ(saved[0]->elements().size(), 2u);
    const std::vector<std::string> sig = fields(saved[0]->elements()[0]);
    const std::vector<std::string> sum = fields(saved[0]->elements()[1]);
    ASSERT_EQ(sig.size(), samples);
    ASSERT_EQ(sum.size(), samples);
    EXPECT_EQ(sig[0], "0");
    EXPECT_NEAR(number(sum[128]), static_peak, 1e-3);
    auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(analogue_labels(events[0]->diagnostics.at("daf")), (std::vector<std::string>{"sig", "1sig", "1sum"}));
}

// Time-stamp forms and file names of the text lines.
TEST(DafCore, TimestampFormsAndFileNames)
{
    struct Case {
        std::vector<Conf_Entry> conf;
        std::string stamp;
        std::string file_pattern;
    };
    const std::vector<Case> cases = {
        {{}, "2010-05-12-13-45-30-456", R"(^daf_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.txt$)"},
        {{{"global", "iso_timestamp", "true"}, {"global", "short_name", "true"}},
         "2010-05-12T13:45:30.456Z",
         R"(^daf\.txt$)"},
        {{{"global", "use_commas_for_timestamp", "true"}, {"daf3", "optimise", "true"}},
         "2010,05,12,13,45,30,456",
         R"(^daf_opt_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.txt$)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const auto core = configured(c.conf);
        Unit unit(known_passage());
        ASSERT_EQ(core->process(unit.get()), 0);
        const auto texts = unit.all<ORV_TXT>("append_lines");
        ASSERT_FALSE(texts.empty());
        const ORV_TXT* factors = texts.back();
        EXPECT_TRUE(Convert::regex_match(factors->filename(), c.file_pattern)) << factors->filename();
        EXPECT_EQ(fields(factors->elements().at(0))[0], c.stamp);
    }
}

// Refused configurations: the message, and the settings after the refused key keep
// their values (here write_sig_sum stays off, so factors are still computed). A refusal
// after "daf4_enabled" leaves daf4 on without a usable response, and the next event
// fails at daf4.
TEST(DafCore, ConfigurationRefusals)
{
    struct Case {
        std::vector<Conf_Entry> conf;
        std::string message;
        bool event_fails;
    };
    const std::vector<Conf_Entry> later = {{"global", "write_sig_sum", "true"}, {"global", "short_name", "true"}};
    const std::string resolution = "Missing or invalid value 'daf4:inverse_resolution__1/Hz' in conf";
    const std::string variables = "Missing or invalid value 'daf3:optimised_variables' in conf";
    const std::vector<Case> cases = {
        {{{"global", "daf4_enabled", "true"}}, resolution, true},
        {{{"global", "daf4_enabled", "true"}, {"daf4", "inverse_resolution__1/Hz", "-1"}}, resolution, true},
        {{{"global", "daf4_enabled", "true"}, {"daf4", "inverse_resolution__1/Hz", "2"}, {"daf4", "coefficients", "1 x"}},
         "Missing or invalid value 'daf4:coefficients' in conf",
         true},
        {{{"daf3", "optimised_variables", "0"}}, variables, false},
        {{{"daf3", "optimised_variables", "4"}, {"daf3", "optimise", "true"}}, variables, false},
        {{{"global", "use_commas_for_timestamp", "true"}, {"global", "iso_timestamp", "true"}},
         "Incompatible timestamp options in conf",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto core = orv_core::make("daf", "daf", "main");
        std::vector<Conf_Entry> entries = c.conf;
        entries.insert(entries.end(), later.begin(), later.end());
        Unit conf;
        conf.add("conf", classes()).conf("daf.conf", entries);
        ASSERT_EQ(core->process(conf.get()), 0);
        EXPECT_TRUE(has_log(*conf, {{128, conf_prefix, c.message}}, true));

        Unit unit(known_passage());
        if (c.event_fails) {
            EXPECT_ANY_THROW(core->process(unit.get()));
            continue;
        }
        ASSERT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
        EXPECT_EQ(unit.count("save"), 0u);
        const auto texts = unit.all<ORV_TXT>("append_lines");
        ASSERT_FALSE(texts.empty());
        // Both time-stamp options stay on; the comma form wins.
        if (c.message.starts_with("Incompatible")) {
            EXPECT_EQ(fields(texts.back()->elements().at(0))[0], "2010,05,12,13,45,30,456");
        }
    }
}

// Vehicle classes gate the events; the flush message passes over its configuration; a
// unit without data logs nothing.
TEST(DafCore, VehicleClassesGateEvents)
{
    auto core = orv_core::make("daf", "daf", "main");
    const Logged not_loaded{128, oru_prefix, "'vehicle_classes.conf' not loaded"};

    Unit never(known_passage());
    EXPECT_EQ(core->process(never.get()), 0);
    EXPECT_TRUE(has_log(*never, {not_loaded}, true));
    EXPECT_EQ(never.all<ORV_Event>("data").at(0)->diagnostics.count("daf"), 0u);

    Unit flush(std::make_unique<ORV_MSG_Flush_After_Replay>());
    flush.add("conf", classes());
    EXPECT_EQ(core->process(flush.get()), 0);
    EXPECT_TRUE(has_log(*flush, {}, false));

    Unit after_flush(known_passage());
    EXPECT_EQ(core->process(after_flush.get()), 0);
    EXPECT_TRUE(has_log(*after_flush, {not_loaded}, true));

    Unit bad;
    bad.add("conf", classes()).add("conf", conf_of("vehicle_classes.conf", {{"subclass_5", "number_of_axles", "many"}}));
    EXPECT_EQ(core->process(bad.get()), 0);
    EXPECT_TRUE(has_log(
        *bad, {{128, prefix("daf", "main", "ORV_Daf_Core::load_vehicle_classes()"), "Missing or invalid value in conf"}},
        true));
    Unit after_bad(known_passage());
    EXPECT_EQ(core->process(after_bad.get()), 0);
    EXPECT_TRUE(has_log(*after_bad, {not_loaded}, true));

    Unit good;
    good.add("conf", classes());
    EXPECT_EQ(core->process(good.get()), 0);
    EXPECT_TRUE(has_log(*good, {}, false));
    Unit loaded(known_passage());
    EXPECT_EQ(core->process(loaded.get()), 0);
    EXPECT_TRUE(has_log(*loaded, {}, false));
    EXPECT_EQ(loaded.all<ORV_Event>("data").at(0)->diagnostics.count("daf"), 1u);
}

// A missing "weigh" block or channel: one entry, and the event is left as it was.
TEST(DafCore, MissingDiagnosticsLeaveTheEvent)
{
    struct Case {
        std::function<void(ORV_ACQ_Data&)> damage;
        std::string message;
    };
    const auto relabel_a = [](const std::string& from) {
        return [from](ORV_ACQ_Data& b) {
            for (uint32_t i = 0; i < b.number_of_analogue_channels(); ++i)
                if (b.a(i).name() == from)
                    b.a(i).set_label("x" + from);
        };
    };
    const std::vector<Case> cases = {
        {[](ORV_ACQ_Data& b) { b.d(0).set_label("off"); },
         "No 'on' digital channel in 'weigh' diagnostics, cannot proceed"},
        {[](ORV_ACQ_Data& b) { b.d(1).set_label("axles"); },
         "No 'ax' digital channel in 'weigh' diagnostics, cannot proceed"},
        {relabel_a("sig"), "No 'sig' analogue channel in 'weigh' diagnostics, cannot proceed"},
        {relabel_a("1sig"), "No '1sig' or '1sig'' analogue channel in 'weigh' diagnostics, cannot proceed"},
        {relabel_a("1sum"), "No '1sum' analogue channel in 'weigh' diagnostics, cannot proceed"},
        {nullptr, "No 'weigh' diagnostics in event, cannot proceed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto core = configured({});
        auto event = known_passage();
        if (c.damage)
            c.damage(event->diagnostics.at("weigh"));
        else
            event->diagnostics.clear();
        const auto before = event->diagnostics;
        Unit unit(std::move(event));
        ASSERT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {{128, event_prefix, c.message}}, true));
        EXPECT_EQ(unit.count("append_lines"), 0u);
        const auto events = unit.all<ORV_Event>("data");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->diagnostics.size(), before.size());
        EXPECT_EQ(events[0]->diagnostics.count("daf"), 0u);
    }
}

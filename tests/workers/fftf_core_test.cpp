#include "workers/orv_core_factory.h"
#include "workers/orv_fftf_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_messages.h"
#include "orv/orv_txt.h"

#include "block_stream.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr unsigned rate = 128;
const std::string load_prefix = prefix("fftf", "main", "ORV_Fftf_Core::load_conf()");
const std::string process_prefix = prefix("fftf", "main", "ORV_Fftf_Core::process_oru()");
const std::string psd_prefix = prefix("fftf", "main", "ORV_Fftf_Core::do_psd()");

struct Tone {
    float frequency;
    float amplitude;
};

// n samples of the sum of cosines (frequency 0: a constant).
std::vector<float> tones(const std::vector<Tone>& parts, const unsigned n = rate)
{
    std::vector<float> v(n, 0.0f);
    for (unsigned i = 0; i < n; ++i)
        for (const Tone& t : parts)
            v[i] += t.amplitude * static_cast<float>(std::cos(2.0 * std::numbers::pi * t.frequency * i / rate));
    return v;
}

// One second at `rate`: every channel the given tones, labelled a, b, c, ..., offset 2 at
// sample 0, first sample at 2012-05-06 12:34:56.789 plus `seconds`.
std::unique_ptr<ORV_Event> event_of(const unsigned channels, const std::vector<Tone>& parts, const unsigned n = rate,
                                    const int64_t seconds = 0)
{
    ORV_ACQ_Data acq(rate, channels, 0, n, 1);
    for (unsigned c = 0; c < channels; ++c) {
        acq.a(c).v(tones(parts, n));
        acq.a(c).offsets()[0] = 2.0f;
        acq.a(c).set_label(std::string(1, static_cast<char>('a' + c)));
        acq.a(c).set_description("raw");
    }
    acq.set_timestamps({{0u, Timestamp(1336307696 + seconds, 789000)}});
    return std::make_unique<ORV_Event>(acq);
}

std::unique_ptr<ORV_Fftf_Core> make_core()
{
    return std::make_unique<ORV_Fftf_Core>("fftf", "main");
}

void expect_samples_near(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], 1e-4) << "sample " << i;
}

const std::vector<Conf_Entry> all_filter_sections = {{"lpf", "cutoff_frequency__Hz", "20"},
                                                     {"hpf", "cutoff_frequency__Hz", "0.5"},
                                                     {"notch", "interval__Hz", "49, 51"}};

std::vector<Conf_Entry> with(std::vector<Conf_Entry> entries, const std::vector<Conf_Entry>& more)
{
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

const std::vector<Tone> signal = {{0, 2.0f}, {10, 1.0f}, {30, 0.5f}, {50, 0.25f}};

TEST(FftfFilter, KeepsZeroesAndNotchesTheRightBins)
{
    struct Case {
        std::string filters;
        std::vector<Tone> kept;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"lpf", {{0, 2.0f}, {10, 1.0f}}, "lpf(20) <- raw"},
        {"hpf", {{10, 1.0f}, {30, 0.5f}, {50, 0.25f}}, "hpf(0.5) <- raw"},
        {"notch", {{0, 2.0f}, {10, 1.0f}, {30, 0.5f}}, "notch(49,51) <- raw"},
        {"", signal, "raw"},
        {"bogus lpf", {{0, 2.0f}, {10, 1.0f}}, "lpf(20) <- raw"},
        // The order of the list does not matter; low-pass, high-pass, notch.
        {"notch,hpf lpf hpf", {{10, 1.0f}}, "notch(49,51) <- hpf(0.5) <- lpf(20) <- raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filters);
        auto core = make_core();
        Unit unit(event_of(1, signal));
        unit.conf("fftf.conf", with({{"global", "filters", c.filters}}, all_filter_sections));
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
        const ORV_ACQ_Analogue_Data& ch = unit.all<ORV_Event>("data").at(0)->acq_data.a(0);
        expect_samples_near(ch.v(false), tones(c.kept));
        EXPECT_EQ(ch.description(), c.description);
        EXPECT_EQ(ch.name(), "a");
    }
}

TEST(FftfFilter, AddedChannelsFollowTheirSourcesAndOnlySelectedUsableOnesAreFiltered)
{
    auto core = make_core();
    auto event = event_of(4, signal);
    event->acq_data.a(3).intervals().add({0u, 5u}); // unusable
    Unit unit(std::move(event));
    unit.conf("fftf.conf", with({{"global", "filters", "hpf"},
                                 {"global", "channels", "2,3 4"},
                                 {"global", "add_filtered_channels", "TRUE"}},
                                all_filter_sections));
    core->process(unit.get());
    const ORV_ACQ_Data& acq = unit.all<ORV_Event>("data").at(0)->acq_data;
    ASSERT_EQ(acq.number_of_analogue_channels(), 6u);
    const std::vector<std::string> labels = {"a", "b", "c", "d", "b'", "c'"};
    for (unsigned i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(acq.a(i).name(), labels[i]);
        const bool added = i >= 4;
        expect_samples_near(acq.a(i).v(false), added ? tones({{10, 1.0f}, {30, 0.5f}, {50, 0.25f}}) : tones(signal));
        EXPECT_EQ(acq.a(i).description(), added ? "hpf(0.5) <- raw" : "raw");
        // The sources keep their offsets; the added channels have none.
        EXPECT_EQ(acq.a(i).has_offsets(), !added);
    }
}

TEST(FftfFilter, HighPassInPlaceClearsTheOffsets)
{
    auto core = make_core();
    Unit unit(event_of(1, signal));
    unit.conf("fftf.conf", with({{"global", "filters", "hpf"}}, all_filter_sections));
    core->process(unit.get());
    EXPECT_FALSE(unit.all<ORV_Event>("data").at(0)->acq_data.a(0).has_offsets());
}

TEST(FftfConf, MissingFilterValuesFailTheLoadUntilAGoodOne)
{
    struct Case {
        std::vector<Conf_Entry> conf;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{{"global", "filters", "lpf"}}, "Missing or invalid value 'lpf:cutoff_frequency__Hz' in conf"},
        {{{"global", "filters", "hpf"}, {"hpf", "cutoff_frequency__Hz", "x"}},
         "Missing or invalid value 'hpf:cutoff_frequency__Hz' in conf"},
        {{{"global", "filters", "notch"}, {"notch", "interval__Hz", "49"}},
         "Missing or invalid value 'notch:interval__Hz' in conf"},
        {{{"global", "psd_mode", "true"}}, "Missing or invalid value 'psd:average_points' in conf"},
        {{{"global", "psd_mode", "true"}, {"psd", "average_points", "2"}, {"psd", "sums", "1, 2"}},
         "Missing or invalid value 'psd:sums' in conf"},
        {{{"global", "psd_mode", "true"}, {"psd", "average_points", "2"}, {"psd", "sums", "1,x"}},
         "Missing or invalid value 'psd:sums' in conf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto core = make_core();
        Unit first(event_of(1, signal));
        first.conf("fftf.conf", c.conf);
        EXPECT_EQ(core->process(first.get()), 0);
        EXPECT_TRUE(has_log(*first, {{128, load_prefix, c.message}, {128, process_prefix, "Conf not loaded"}}, true));

        Unit later(event_of(1, signal));
        core->process(later.get());
        EXPECT_TRUE(has_log(*later, {{128, process_prefix, "Conf not loaded"}}, true));

        Unit good(event_of(1, signal));
        good.conf("fftf.conf", {{"global", "filters", ""}});
        core->process(good.get());
        EXPECT_TRUE(has_log(*good, {}, false));
    }
}

// A stream of one-second blocks of a ramp on two channels, numbered from `first`.
struct Ramp_Stream {
    std::unique_ptr<ORV_ACQ_Data> block(const uint32_t number, const uint32_t position, const unsigned r = rate,
                                        const unsigned channels = 2) const
    {
        auto data = std::make_unique<ORV_ACQ_Data>(r, channels, 0, r, number);
        for (unsigned c = 0; c < channels; ++c) {
            std::vector<float> v(r);
            for (unsigned i = 0; i < r; ++i)
                v[i] = static_cast<float>(position * r + i) + 1000.0f * c;
            data->a(c).v(v);
        }
        data->set_timestamps({{0u, Timestamp(1336307696 + position, 0)}});
        return data;
    }
};

std::vector<ORV_ACQ_Data*> feed(ORV_Fftf_Core& core, std::vector<Unit>& units)
{
    std::vector<ORV_ACQ_Data*> out;
    for (Unit& u : units) {
        EXPECT_EQ(core.process(u.get()), 0);
        const auto data = u.all<ORV_ACQ_Data>("data");
        out.push_back(data.empty() ? nullptr : data.at(0));
    }
    return out;
}

TEST(FftfStream, HandsOnTheSecondAcrossEachBoundaryOneBlockLate)
{
    auto core = make_core();
    Ramp_Stream stream;
    std::vector<Unit> units;
    for (uint32_t k = 0; k < 3; ++k)
        units.emplace_back(stream.block(5 + k, k));
    units[0].conf("fftf.conf", {{"global", "filters", ""}});
    const auto out = feed(*core, units);
    EXPECT_EQ(out[0], nullptr);
    for (unsigned k = 1; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(out[k], nullptr);
        EXPECT_EQ(out[k]->block_number(), 5 + k - 1);
        ASSERT_EQ(out[k]->number_of_samples(), rate);
        // Samples from the middle of the previous block to the middle of this one.
        const std::vector<float> v = out[k]->a(1).v(false);
        for (unsigned i = 0; i < rate; i += 17)
            EXPECT_NEAR(v[i], 1000.0f + static_cast<float>((k - 1) * rate + rate / 2 + i), 2e-2) << i;
        EXPECT_EQ(out[k]->timestamp(0, false).date_time_string("-", true), Timestamp(1336307696 + (k - 1), 500000).date_time_string("-", true));
    }
}

TEST(FftfStream, ABreakInTheNumbersOrLayoutRestarts)
{
    struct Case {
        std::string name;
        uint32_t first;
        uint32_t second;
        unsigned second_rate;
        unsigned second_channels;
    };
    const uint32_t unset = ORV_ACQ_Data::no_block_number;
    const std::vector<Case> cases = {
        {"repeat", 5, 5, rate, 2},  {"lower", 5, 4, rate, 2},           {"zero", 5, 0, rate, 2},
        {"unset", unset, unset, rate, 2}, {"rate", 5, 6, 2 * rate, 2}, {"channels", 5, 6, rate, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto core = make_core();
        Ramp_Stream stream;
        std::vector<Unit> units;
        units.emplace_back(stream.block(c.first, 0));
        units.emplace_back(stream.block(c.second, 1, c.second_rate, c.second_channels));
        units.emplace_back(stream.block(c.second == unset ? unset : c.second + 1, 2, c.second_rate, c.second_channels));
        units[0].conf("fftf.conf", {{"global", "filters", ""}});
        const auto out = feed(*core, units);
        EXPECT_EQ(out[0], nullptr);
        EXPECT_EQ(out[1], nullptr);
        // The second block started a new stream: the third continues it.
        if (c.second == unset) {
            EXPECT_EQ(out[2], nullptr);
        } else {
            ASSERT_NE(out[2], nullptr);
            EXPECT_EQ(out[2]->block_number(), c.second);
        }
    }
}

TEST(FftfStream, AddedChannelsAppearInTheOutputOnly)
{
    auto core = make_core();
    Ramp_Stream stream;
    std::vector<Unit> units;
    for (uint32_t k = 0; k < 3; ++k)
        units.emplace_back(stream.block(1 + k, k));
    units[0].conf("fftf.conf", {{"global", "channels", "1"}, {"global", "add_filtered_channels", "true"}});
    const auto out = feed(*core, units);
    for (unsigned k = 1; k < 3; ++k) {
        ASSERT_NE(out[k], nullptr);
        EXPECT_EQ(out[k]->number_of_analogue_channels(), 3u);
    }
}

TEST(FftfStream, AcquisitionBlocksAreRefusedInPsdMode)
{
    auto core = make_core();
    Unit unit(Ramp_Stream().block(1, 0));
    unit.conf("fftf.conf", {{"global", "psd_mode", "true"}, {"psd", "average_points", "1"}});
    EXPECT_EQ(core->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit, {{128, process_prefix, "Cannot use PSD mode on acqdata (need an event)"}}, true));
    EXPECT_EQ(unit.count("data"), 1u);
}

// PSD mode: one unit per event, the saved tables.
struct Psd_Run {
    std::unique_ptr<ORV_Fftf_Core> core = make_core();
    std::vector<Conf_Entry> conf;
    unsigned events = 0;

    // The tables saved for the next event (seconds after the first), and the result.
    std::vector<ORV_TXT*> next(Unit& unit, int* result = nullptr)
    {
        if (events++ == 0)
            unit.conf("fftf.conf", conf);
        const int r = core->process(unit.get());
        if (result)
            *result = r;
        return unit.all<ORV_TXT>("save");
    }
};

TEST(FftfPsd, BlockAndMovingAveragesAreSavedAtTheirEvents)
{
    struct Case {
        std::string moving;
        // For events 1..6: the table's name, or "" for none.
        std::vector<std::string> names;
    };
    const std::string t = "2012-05-06-12-34-5";
    const std::vector<Case> cases = {
        {"false", {"", "", "av-001-003/" + t + "6-789", "", "", "av-001-003/" + t + "9-789"}},
        {"true",
         {"", "", "ma-001-003/" + t + "6-789", "ma-001-003/" + t + "7-789", "ma-001-003/" + t + "8-789",
          "ma-001-003/" + t + "9-789"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moving);
        Psd_Run run;
        run.conf = {{"global", "psd_mode", "true"}, {"psd", "average_points", "3"}, {"psd", "moving_average", c.moving}};
        for (unsigned e = 0; e < 6; ++e) {
            SCOPED_TRACE(e);
            Unit unit(event_of(1, signal, rate, e));
            const auto saved = run.next(unit);
            EXPECT_EQ(unit.count("data"), 1u);
            if (c.names[e].empty()) {
                EXPECT_TRUE(saved.empty());
                continue;
            }
            ASSERT_EQ(saved.size(), 1u);
            EXPECT_EQ(saved[0]->filename(), c.names[e] + ".psd");
        }
    }
}

TEST(FftfPsd, TableHoldsTheAveragedAmplitudesAndSums)
{
    Psd_Run run;
    run.conf = {{"global", "psd_mode", "true"},           {"global", "channels", "1,2,3"},
                {"psd", "average_points", "2"},           {"psd", "min_frequency__Hz", "9"},
                {"psd", "max_frequency__Hz", "11"},       {"psd", "sums", "1,2; 3,1"}};
    Unit first(event_of(4, {{10, 1.0f}}));
    EXPECT_TRUE(run.next(first).empty());
    Unit second(event_of(4, {{10, 3.0f}}, rate, 1));
    const auto saved = run.next(second);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->filename(), "av-001-002/2012-05-06-12-34-56-789.psd");
    const std::vector<std::string> expected = {"f [Hz]\ta\tb\tc\ta,b\ta,c", "9\t0\t0\t0\t0\t0",
                                               "10\t2\t2\t2\t2\t2", "11\t0\t0\t0\t0\t0"};
    const auto& lines = saved[0]->elements();
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Values of bins without a tone are rounding noise.
        if (i == 2 || i == 0)
            EXPECT_EQ(lines[i], expected[i]);
        else
            EXPECT_EQ(lines[i].substr(0, 2), expected[i].substr(0, 2));
    }
}

TEST(FftfPsd, ChoppedEventsAccumulatePiecesAndDropAShortRemainder)
{
    struct Case {
        unsigned samples;
        std::string chop;
        std::string name;
    };
    // At 128 Hz: 9 s in 2 s pieces is four pieces; 1 s with a 2 s piece is one short piece.
    const std::vector<Case> cases = {{9 * rate, "2", "av-002-008/"}, {rate, "2", "av-001-002/"}, {2 * rate, "0", "av-002-002/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chop);
        Psd_Run run;
        run.conf = {{"global", "psd_mode", "true"}, {"psd", "average_points", "2"}, {"psd", "chop_signal__s", c.chop}};
        Unit first(event_of(1, {{10, 1.0f}}, c.samples));
        run.next(first);
        Unit second(event_of(1, {{10, 1.0f}}, c.samples, 1));
        const auto saved = run.next(second);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0]->filename(), c.name + "2012-05-06-12-34-56-789.psd");
    }
}

TEST(FftfPsd, AnInvalidSumFailsAndTheHistoryMovesOn)
{
    Psd_Run run;
    run.conf = {{"global", "psd_mode", "true"}, {"global", "channels", "1"}, {"psd", "average_points", "2"}, {"psd", "sums", "1,2"}};
    for (unsigned e = 0; e < 4; ++e) {
        SCOPED_TRACE(e);
        Unit unit(event_of(2, signal, rate, e));
        int result = 0;
        EXPECT_TRUE(run.next(unit, &result).empty());
        if (e % 2 == 0) {
            EXPECT_EQ(result, 0);
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(has_log(*unit, {{128, psd_prefix, "Invalid channel 2 in 'psd:sums'"}}, true));
    }
    // A good configuration starts afresh: with the trimmed history the next table comes
    // after average_points events, named after the first of them.
    run.conf.back() = {"psd", "sums", ""};
    run.events = 0;
    Unit first(event_of(2, signal, rate, 10));
    EXPECT_TRUE(run.next(first).empty());
    Unit second(event_of(2, signal, rate, 11));
    ASSERT_EQ(run.next(second).size(), 1u);
}

TEST(FftfPsd, NoUsableChannelSavesAnEmptyTable)
{
    Psd_Run run;
    run.conf = {{"global", "psd_mode", "true"}, {"global", "channels", "7"}, {"psd", "average_points", "1"}};
    Unit unit(event_of(1, signal));
    const auto saved = run.next(unit);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->filename(), "av-001-001/2012-05-06-12-34-56-789.psd");
    EXPECT_TRUE(saved[0]->elements().empty());
}

TEST(FftfCore, FlushAndOtherDataPassWithoutWork)
{
    auto core = make_core();
    Unit flush(std::make_unique<ORV_MSG_Flush_After_Replay>());
    EXPECT_EQ(core->process(flush.get()), 0);
    EXPECT_TRUE(has_log(*flush, {}, false));
    Unit empty;
    empty.conf("fftf.conf", {});
    EXPECT_EQ(core->process(empty.get()), 0);
    EXPECT_TRUE(has_log(*empty, {}, false));
    EXPECT_NE(std::unique_ptr<ORV_Core_Base>(orv_core::factory("fftf", "fftf", "main")), nullptr);
}

} // namespace

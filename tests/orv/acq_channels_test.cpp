// Analogue and digital channels and the temperatures and voltages of a block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "acq_streams.h"
#include "allocation_limit.h"
#include "error_text.h"
#include "orv/orv_acq_analogue_data.h"
#include "orv/orv_acq_digital_data.h"
#include "orv/orv_temp_and_volt.h"

using acq_test::Bytes;
using acq_test::marshalled;
using acq_test::read_into;
using acq_test::round_trip;
using acq_test::Stream;

using orv_test::error_text;

namespace {

using Ranges = std::vector<std::pair<float, float>>;
using Pairs = std::vector<std::pair<float, float>>;

template <class T>
Ranges members(const Intervals<T>& set)
{
    Ranges out;
    for (size_t i = 0; i < set.size(); ++i)
        out.emplace_back(static_cast<float>(set[i].l()), static_cast<float>(set[i].r()));
    return out;
}

template <class T>
Intervals<T> set_of(const Ranges& ranges)
{
    Intervals<T> set;
    for (const auto& [l, r] : ranges)
        set.add(Intrvl<T>(static_cast<T>(l), static_cast<T>(r)));
    return set;
}

// A channel of samples 0, 1, 2, ... n - 1.
ORV_ACQ_Analogue_Data ramp(unsigned n)
{
    ORV_ACQ_Analogue_Data channel(n);
    std::vector<float> values(n);
    for (unsigned i = 0; i < n; ++i)
        values[i] = static_cast<float>(i);
    channel.v(values);
    return channel;
}

const std::string invalid_contents = "Invalid ACE_Message_Block contents";

// ---------------------------------------------------------------------------
// Analogue channel

TEST(AnalogueChannel, NewChannelsHoldZerosAndNoStatistics)
{
    const ORV_ACQ_Analogue_Data none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.class_name(), "acqchanneldata");
    EXPECT_EQ(none.version(), 25u);
    EXPECT_FALSE(none.valid(false));

    ORV_ACQ_Analogue_Data three(3);
    EXPECT_EQ(three.number_of_samples(), 3u);
    EXPECT_EQ(three.v(false), std::vector<float>(3, 0.0f));
    EXPECT_EQ(three.factor(), 1.0f);
    EXPECT_TRUE(three.valid(false));
    EXPECT_FALSE(three.valid(true));
    three.offsets()[0] = 1.0f;
    EXPECT_TRUE(three.is_valid(true));
    three.intervals().add(Intrvl<unsigned>(1, 2));
    EXPECT_FALSE(three.valid(false));
}

TEST(AnalogueChannel, OffsetIsTheLastEntryAtOrBeforeTheSampleElseTheFirst)
{
    ORV_ACQ_Analogue_Data channel(10);
    EXPECT_EQ(channel.offset(5), 0.0f);
    channel.offsets() = {{100, 2.0f}, {500, 3.0f}};
    const std::pair<unsigned, float> cases[] = {{0, 2.0f}, {99, 2.0f}, {100, 2.0f}, {499, 2.0f}, {500, 3.0f}, {100000, 3.0f}};
    for (const auto& [sample, expected] : cases)
        EXPECT_EQ(channel.offset(sample), expected) << "sample " << sample;
}

TEST(AnalogueChannel, StatisticsFollowWritesThroughTheChangeableAccess)
{
    ORV_ACQ_Analogue_Data channel = ramp(5); // 0 .. 4
    EXPECT_EQ(channel.avg(false), 2.0f);
    EXPECT_EQ(channel.max(false), 4.0f);
    EXPECT_EQ(channel.min(false), 0.0f);
    EXPECT_EQ(channel.avg(true), channel.avg(false)); // no offsets: nothing subtracted

    channel[4] = 14.0f; // the next query recomputes
    EXPECT_EQ(channel.avg(false), 4.0f);
    EXPECT_EQ(channel.max(false), 14.0f);
    channel[0] = -6.0f;
    const ORV_ACQ_Analogue_Data& fixed = channel;
    EXPECT_EQ(fixed.max(false), 14.0f);
    EXPECT_EQ(channel.min(false), -6.0f);

    channel.offsets() = {{0, 1.0f}, {3, 100.0f}}; // only the offset at sample 0 counts
    EXPECT_EQ(channel.max(true), 13.0f);
    EXPECT_EQ(fixed.max(true), 13.0f);
    EXPECT_EQ(channel.min(true), -7.0f);
    EXPECT_FLOAT_EQ(channel.avg(true), 1.8f);
}

TEST(AnalogueChannel, AverageIsASinglePrecisionRunningSum)
{
    // 2^24 + 1 is not a float: each addition of 1 to 2^24 is lost.
    ORV_ACQ_Analogue_Data channel(3);
    channel.v({16777216.0f, 1.0f, 1.0f});
    EXPECT_EQ(channel.avg(false), 16777216.0f / 3.0f);
}

TEST(AnalogueChannel, StatisticsOfAnEmptyChannelThrow)
{
    ORV_ACQ_Analogue_Data channel;
    const ORV_ACQ_Analogue_Data& fixed = channel;
    EXPECT_EQ(error_text<std::exception>([&] { channel.avg(false); }), "float ORV_ACQ_Analogue_Data::avg()");
    EXPECT_EQ(error_text<std::exception>([&] { channel.max(false); }), "float ORV_ACQ_Analogue_Data::max()");
    EXPECT_EQ(error_text<std::exception>([&] { fixed.max(false); }), "float ORV_ACQ_Analogue_Data::max()");
    EXPECT_EQ(error_text<std::exception>([&] { channel.min(true); }), "float ORV_ACQ_Analogue_Data::min()");
    EXPECT_THROW(channel.avg(false), std::underflow_error);
    EXPECT_THROW(channel[0], std::out_of_range);
}

TEST(AnalogueChannel, ReplacingSamplesNeedsTheSameCount)
{
    ORV_ACQ_Analogue_Data channel = ramp(4);
    EXPECT_EQ(channel.avg(false), 1.5f);
    for (size_t n : {3u, 5u}) {
        EXPECT_THROW(channel.v(std::vector<float>(n, 9.0f)), std::runtime_error);
        EXPECT_EQ(error_text<std::exception>([&] { channel.v(std::vector<float>(n, 9.0f)); }),
                  "void v(const std::vector<ACE_CDR::Float>&)");
    }
    EXPECT_EQ(channel.v(false), (std::vector<float>{0, 1, 2, 3}));
    channel.v({8, 8, 8, 8});
    EXPECT_EQ(channel.avg(false), 8.0f);

    channel.offsets()[2] = 3.0f;
    EXPECT_EQ(channel.v(true), (std::vector<float>{5, 5, 5, 5}));
}

TEST(AnalogueChannel, AppendingMovesRangesOffsetsAndKeepsOwnNames)
{
    ORV_ACQ_Analogue_Data a = ramp(10);
    a.offsets() = {{0, 0.5f}};
    a.set_label("w01");
    a.set_description("mine");
    a.set_factor(2.0f);
    a.set_pairs({{1.0f, 5.0f}});
    ORV_ACQ_Analogue_Data b(4);
    b.v({10, 11, 12, 13});
    b.offsets() = {{0, 1.0f}};
    b.intervals().add(Intrvl<unsigned>(1, 2));
    b.set_label("other");
    b.set_factor(3.0f);
    b.set_pairs({{2.0f, 6.0f}});

    a += b;
    EXPECT_EQ(a.number_of_samples(), 14u);
    EXPECT_EQ(a.v(false), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(a.offsets(), (std::map<uint32_t, float>{{0, 0.5f}, {10, 1.0f}}));
    EXPECT_EQ(members(a.intervals()), (Ranges{{11, 12}}));
    EXPECT_EQ(a.points(), (Pairs{{1.0f, 5.0f}, {2.0f, 6.0f}})); // appended as they are
    EXPECT_EQ(a.name(), "w01");
    EXPECT_EQ(a.description(), "mine");
    EXPECT_EQ(a.factor(), 2.0f);
    EXPECT_EQ(a.avg(false), 6.5f);

    const Bytes before = marshalled(a);
    a += ORV_ACQ_Analogue_Data();
    EXPECT_EQ(marshalled(a), before);

    a += a;
    EXPECT_EQ(a.number_of_samples(), 28u);
    EXPECT_EQ(a[27], 13.0f);
}

TEST(AnalogueChannel, AppendingCombinesValidStatistics)
{
    ORV_ACQ_Analogue_Data a(2);
    a.v({1, 3});
    ORV_ACQ_Analogue_Data b(2);
    b.v({-5, 9});
    a.calc_stats();
    b.calc_stats();
    a += b;
    EXPECT_EQ(a.avg(false), 2.0f);
    EXPECT_EQ(a.max(false), 9.0f);
    EXPECT_EQ(a.min(false), -5.0f);
}

TEST(AnalogueChannel, DroppingLeadingSamples)
{
    ORV_ACQ_Analogue_Data channel = ramp(10);
    channel.intervals() = set_of<unsigned>({{2, 5}, {7, 9}});
    channel.offsets() = {{3, 1.0f}, {5, 2.0f}, {8, 3.0f}};
    channel.set_pairs({{1.0f, 1.0f}, {5.0f, 2.0f}, {6.0f, 3.0f}});

    channel -= 5;
    EXPECT_EQ(channel.v(false), (std::vector<float>{5, 6, 7, 8, 9}));
    EXPECT_EQ(members(channel.intervals()), (Ranges{{2, 4}})); // [2, 5] only touched 5
    EXPECT_EQ(channel.offsets(), (std::map<uint32_t, float>{{0, 2.0f}, {3, 3.0f}}));
    EXPECT_EQ(channel.points(), (Pairs{{1.0f, 1.0f}, {5.0f, 2.0f}})); // beyond the new count: gone
    EXPECT_EQ(channel.avg(false), 7.0f);

    const Bytes before = marshalled(channel);
    EXPECT_EQ(error_text<std::exception>([&] { channel -= 6; }),
              "ORV_ACQ_Analogue_Data& ORV_ACQ_Analogue_Data::operator-= (const size_t&)");
    EXPECT_THROW(channel -= 6, std::out_of_range);
    EXPECT_EQ(marshalled(channel), before);

    channel -= 5;
    EXPECT_TRUE(channel.empty());
    EXPECT_TRUE(channel.intervals().empty());
}

TEST(AnalogueChannel, SlicingRebasesRangesOffsetsAndPoints)
{
    ORV_ACQ_Analogue_Data channel = ramp(1000);
    channel.offsets() = {{100, 2.0f}, {500, 3.0f}};
    channel.intervals() = set_of<unsigned>({{150, 210}, {290, 400}});
    channel.set_pairs({{199.0f, 1.0f}, {200.0f, 2.0f}, {299.0f, 3.0f}, {299.5f, 4.0f}});
    channel.set_label("w02");
    channel.set_description("strain");
    channel.set_factor(0.5f);

    const ORV_ACQ_Analogue_Data part = channel.slice(200, 299);
    EXPECT_EQ(part.number_of_samples(), 100u);
    EXPECT_EQ(part[0], 200.0f);
    EXPECT_EQ(part[99], 299.0f);
    EXPECT_EQ(part.offsets(), (std::map<uint32_t, float>{{0, 2.0f}}));
    EXPECT_EQ(members(part.intervals()), (Ranges{{0, 10}, {90, 99}}));
    EXPECT_EQ(part.points(), (Pairs{{0.0f, 2.0f}, {99.0f, 3.0f}}));
    EXPECT_EQ(part.name(), "w02");
    EXPECT_EQ(part.description(), "strain");
    EXPECT_EQ(part.factor(), 0.5f);

    EXPECT_EQ(channel.slice(450, 600).offsets(), (std::map<uint32_t, float>{{50, 3.0f}}));
    EXPECT_EQ(channel.slice(3, 3).v(false), std::vector<float>{3.0f});

    const std::string text = "ORV_ACQ_Analogue_Data ORV_ACQ_Analogue_Data::slice(const size_t&, const size_t&)";
    const std::pair<size_t, size_t> refused[] = {{0, 1000}, {1000, 1000}, {5, 4}};
    for (const auto& [from, to] : refused) {
        EXPECT_EQ(error_text<std::exception>([&] { (void)channel.slice(from, to); }), text) << from << ".." << to;
        EXPECT_THROW((void)channel.slice(from, to), std::out_of_range);
    }
}

TEST(AnalogueChannel, ClearKeepsTheNames)
{
    ORV_ACQ_Analogue_Data channel = ramp(4);
    channel.offsets()[0] = 1.0f;
    channel.intervals().add(Intrvl<unsigned>(0, 2));
    channel.set_pairs({{0.0f, 0.0f}});
    channel.set_label("w03");
    channel.set_description("d");
    channel.set_factor(4.0f);
    channel.clear();
    EXPECT_TRUE(channel.empty());
    EXPECT_TRUE(channel.v(false).empty());
    EXPECT_FALSE(channel.has_offsets());
    EXPECT_TRUE(channel.intervals().empty());
    EXPECT_TRUE(channel.points().empty());
    EXPECT_EQ(channel.name(), "w03");
    EXPECT_EQ(channel.description(), "d");
    EXPECT_EQ(channel.factor(), 4.0f);
}

// The stored form of a channel of two samples with every field set.
Stream analogue_stream(bool with_pairs)
{
    Stream s;
    s.u32(2).f32(1.5f).f32(-2.0f);            // count and samples
    s.u32(1).u32(0).u32(1);                   // invalid ranges
    s.f32(0.75f);                             // factor
    s.str("nacq channel 3");                  // description
    s.u32(2).u32(0).f32(0.25f).u32(1).f32(0.5f); // offsets
    s.str("w01");                             // label
    if (with_pairs)
        s.u32(1).f32(1.0f).f32(9.0f);
    return s;
}

TEST(AnalogueChannelStream, WriterWritesEveryFieldInOrder)
{
    ORV_ACQ_Analogue_Data channel(2);
    channel.v({1.5f, -2.0f});
    channel.intervals().add(Intrvl<unsigned>(0, 1));
    channel.set_factor(0.75f);
    channel.set_description("nacq channel 3");
    channel.offsets() = {{1, 0.5f}, {0, 0.25f}};
    channel.set_label("w01");
    channel.set_pairs({{1.0f, 9.0f}});
    EXPECT_EQ(marshalled(channel), analogue_stream(true).bytes());

    const ORV_ACQ_Analogue_Data copy = round_trip(channel);
    EXPECT_EQ(marshalled(copy), marshalled(channel));
    EXPECT_EQ(copy.points(), (Pairs{{1.0f, 9.0f}}));
}

TEST(AnalogueChannelStream, OlderVersionsEndAfterTheLabel)
{
    // Version 19: no points; whatever follows the label is not the channel's.
    Bytes old = analogue_stream(false).u32(0xDEADBEEF).bytes();
    ORV_ACQ_Analogue_Data channel;
    channel.set_pairs({{5.0f, 5.0f}});
    EXPECT_EQ(read_into(channel, old, 19), 5u); // a pad byte after "w01", then the word
    EXPECT_TRUE(channel.points().empty());
    EXPECT_EQ(channel.name(), "w01");
    EXPECT_EQ(channel.description(), "nacq channel 3");
    EXPECT_EQ(channel.v(false), (std::vector<float>{1.5f, -2.0f}));
    EXPECT_EQ(channel.offsets(), (std::map<uint32_t, float>{{0, 0.25f}, {1, 0.5f}}));
    EXPECT_EQ(members(channel.intervals()), (Ranges{{0, 1}}));
    EXPECT_EQ(channel.factor(), 0.75f);

    EXPECT_EQ(read_into(channel, analogue_stream(true).bytes(), 20), 0u);
    EXPECT_EQ(channel.points(), (Pairs{{1.0f, 9.0f}}));
}

TEST(AnalogueChannelStream, SampleCountLimit)
{
    const uint32_t limit = ORV_ACQ_Analogue_Data::max_stored_samples;
    ASSERT_EQ(limit, 1843200u);
    const auto stream = [](uint32_t n) {
        Stream s;
        s.u32(n).raw(Bytes(size_t(n) * 4, 0));
        s.u32(0).f32(1.0f).str("").u32(0).str("").u32(0);
        return s.bytes();
    };

    ORV_ACQ_Analogue_Data channel;
    EXPECT_EQ(read_into(channel, stream(limit), 25), 0u);
    EXPECT_EQ(channel.number_of_samples(), limit);

    channel.set_label("kept");
    EXPECT_EQ(error_text<std::exception>([&] { read_into(channel, stream(limit + 1), 25); }), "ORV_ACQ_Analogue_Data::demarshal()");
    EXPECT_THROW(read_into(channel, stream(limit + 1), 25), std::out_of_range);
    EXPECT_TRUE(channel.empty());
    EXPECT_EQ(channel.name(), "kept");
}

TEST(AnalogueChannelStream, CountsBeyondTheStreamAllocateNothing)
{
    const uint32_t huge = 1000000;
    const Bytes cases[] = {
        Stream().u32(huge).bytes(),                                                          // samples
        Stream().u32(0).u32(0x10000000).bytes(),                                             // invalid ranges
        Stream().u32(0).u32(0).f32(1).str("").u32(0x10000000).bytes(),                        // offsets
        Stream().u32(0).u32(0).f32(1).str("").u32(0).str("").u32(0x10000000).bytes(),        // points
    };
    for (const Bytes& bytes : cases) {
        ORV_ACQ_Analogue_Data channel;
        orv_test::Allocation_Limit limit(1 << 16);
        EXPECT_EQ(error_text<std::exception>([&] { read_into(channel, bytes, 25); }), invalid_contents)
            << orv_test::to_hex(bytes);
    }
}

// ---------------------------------------------------------------------------
// Digital channel

ORV_ACQ_Digital_Data digital(unsigned n, const Ranges& on)
{
    ORV_ACQ_Digital_Data channel(n, 1.0f);
    channel.set_intervals(set_of<float>(on));
    return channel;
}

TEST(DigitalChannel, Appending)
{
    struct Case {
        Ranges first, second;
        unsigned second_count;
        Ranges expected;
        unsigned expected_count;
    };
    const Case cases[] = {
        {{{10, 20}}, {{0, 5}}, 512, {{10, 20}, {512, 517}}, 1024},
        {{{500, 511}}, {{0, 3}}, 512, {{500, 511}, {512, 515}}, 1024},
        {{{500, 512}}, {{0, 3}}, 512, {{500, 515}}, 1024},
        {{{10, 20}}, {{0, 5}}, 0, {{10, 20}}, 512},
    };
    for (const Case& c : cases) {
        ORV_ACQ_Digital_Data channel = digital(512, c.first);
        channel.set_label("mine");
        ORV_ACQ_Digital_Data other = digital(c.second_count, c.second);
        other.set_label("other");
        channel += other;
        EXPECT_EQ(members(channel.intervals()), c.expected);
        EXPECT_EQ(channel.number_of_samples(), c.expected_count);
        EXPECT_EQ(channel.name(), "mine");
    }
}

TEST(DigitalChannel, DroppingLeadingSamples)
{
    struct Case {
        Ranges on;
        Ranges expected;
    };
    const Case cases[] = {
        {{{50, 150}, {300, 310}}, {{0, 50}, {200, 210}}},
        {{{50, 100}}, {}},
        {{{500, 600}}, {{400, 412}}}, // kept up to the sample count
    };
    for (const Case& c : cases) {
        ORV_ACQ_Digital_Data channel = digital(512, c.on);
        channel -= 100;
        EXPECT_EQ(channel.number_of_samples(), 412u);
        EXPECT_EQ(members(channel.intervals()), c.expected);
    }

    ORV_ACQ_Digital_Data channel = digital(512, {{50, 150}});
    EXPECT_EQ(error_text<std::exception>([&] { channel -= 513; }),
              "ORV_ACQ_Digital_Data& ORV_ACQ_Digital_Data::operator-= (const size_t&)");
    EXPECT_THROW(channel -= 513, std::out_of_range);
    EXPECT_EQ(channel.number_of_samples(), 512u);
    EXPECT_EQ(members(channel.intervals()), (Ranges{{50, 150}}));
    channel -= 512;
    EXPECT_EQ(channel.number_of_samples(), 0u);
    EXPECT_TRUE(channel.intervals().empty());
}

TEST(DigitalChannel, Slicing)
{
    const ORV_ACQ_Digital_Data channel = digital(512, {{150, 250}, {400, 600}});
    const ORV_ACQ_Digital_Data part = channel.slice(100, 199);
    EXPECT_EQ(part.number_of_samples(), 100u);
    EXPECT_EQ(members(part.intervals()), (Ranges{{50, 99}}));
    EXPECT_EQ(members(channel.slice(0, 511).intervals()), (Ranges{{150, 250}, {400, 511}}));
    EXPECT_EQ(members(channel.intervals()), (Ranges{{150, 250}, {400, 600}}));

    const std::string text = "ORV_ACQ_Digital_Data ORV_ACQ_Digital_Data::slice(const size_t&, const size_t&)";
    for (const auto& [from, to] : {std::pair<size_t, size_t>{200, 100}, {0, 512}, {512, 600}}) {
        EXPECT_EQ(error_text<std::exception>([&] { (void)channel.slice(from, to); }), text);
        EXPECT_THROW((void)channel.slice(from, to), std::out_of_range);
    }
}

TEST(DigitalChannel, AssignConvertsWholeSampleRangesAndKeepsTheCount)
{
    ORV_ACQ_Digital_Data channel = digital(40, {{0, 1}});
    channel.assign(set_of<unsigned>({{3, 5}, {6, 8}}));
    EXPECT_EQ(members(channel.intervals()), (Ranges{{3, 5}, {6, 8}}));
    channel.set_intervals(set_of<float>({{100, 200}})); // not clipped to the count
    EXPECT_EQ(members(channel.intervals()), (Ranges{{100, 200}}));
    channel.clear();
    EXPECT_TRUE(channel.intervals().empty());
    EXPECT_EQ(channel.number_of_samples(), 40u);
}

TEST(DigitalChannelStream, ValueBeforeIntervalsAndLabelLast)
{
    ORV_ACQ_Digital_Data channel(300, 2.5f);
    channel.set_description("trigger");
    channel.set_label("axle11");
    channel.set_intervals(set_of<float>({{1.5f, 2.0f}, {10, 12}}));
    const Bytes expected =
        Stream().u32(300).str("trigger").f32(2.5f).u32(2).f32(1.5f).f32(2).f32(10).f32(12).str("axle11").bytes();
    EXPECT_EQ(marshalled(channel), expected);

    ORV_ACQ_Digital_Data copy;
    copy.intervals().add(Intrvl<float>(0, 1000));
    EXPECT_EQ(read_into(copy, expected, 25), 0u);
    EXPECT_EQ(copy.number_of_samples(), 300u);
    EXPECT_EQ(copy.value(), 2.5f);
    EXPECT_EQ(copy.description(), "trigger");
    EXPECT_EQ(copy.name(), "axle11");
    EXPECT_EQ(members(copy.intervals()), (Ranges{{1.5f, 2.0f}, {10, 12}}));
}

// ---------------------------------------------------------------------------
// Temperatures and voltages

ORV_Temp_And_Volt temps(const std::map<std::string, float>& values)
{
    Stream s;
    s.u32(static_cast<uint32_t>(values.size()));
    for (const auto& [name, value] : values)
        s.str(name).f32(value);
    ORV_Temp_And_Volt tv;
    read_into(tv, s.bytes(), 25);
    return tv;
}

TEST(TempAndVolt, DisplayLine)
{
    struct Case {
        std::map<std::string, float> values;
        std::string unit;
        std::string line;
    };
    const Case cases[] = {
        {{}, "C", "T1=-273 T2=-273 T3=-273 T4=-273 T5=-273 Ti=-273 Ub=0"},
        {{{"T1", 20.0f}, {"Ti", 35.5f}, {"Ub", 12.25f}}, "C", "T1=20 T2=-273 T3=-273 T4=-273 T5=-273 Ti=35.5 Ub=12.25"},
        {{}, "F", "T1=-459.4 T2=-459.4 T3=-459.4 T4=-459.4 T5=-459.4 Ti=-459.4 Ub=0"},
        {{{"T2", 100.0f}, {"Ub", 11.999f}}, "F", "T1=-459.4 T2=212 T3=-459.4 T4=-459.4 T5=-459.4 Ti=-459.4 Ub=12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(temps(c.values).text(c.unit), c.line);
    EXPECT_THROW(temps({}).text("K"), std::invalid_argument);
}

TEST(TempAndVolt, OnlyTheFixedNamesCanBeAskedFor)
{
    const ORV_Temp_And_Volt tv = temps({{"T3", 4.5f}, {"Ub", 24.0f}, {"X", 1.0f}});
    EXPECT_EQ(tv.temp("T3"), 4.5f);
    EXPECT_EQ(tv.temp("T1"), -273.0f);
    EXPECT_EQ(tv.volt("Ub"), 24.0f);
    EXPECT_EQ(ORV_Temp_And_Volt().volt("Ub"), 0.0f);
    for (const char* name : {"T6", "t1", "Ub", "X", ""})
        EXPECT_EQ(error_text<std::exception>([&] { tv.temp(name); }), "float temp(const std::string&) const") << name;
    for (const char* name : {"Ti", "ub", "X"})
        EXPECT_EQ(error_text<std::exception>([&] { tv.volt(name); }), "float volt(const std::string&) const") << name;
    EXPECT_THROW(tv.temp("T6"), std::invalid_argument);
    EXPECT_EQ(ORV_Temp_And_Volt::temp_names(), (std::set<std::string>{"T1", "T2", "T3", "T4", "T5", "Ti"}));
    EXPECT_EQ(ORV_Temp_And_Volt::volt_names(), std::set<std::string>{"Ub"});
    EXPECT_TRUE(ORV_Temp_And_Volt::is_temp_name("Ti"));
    EXPECT_FALSE(ORV_Temp_And_Volt::is_temp_name("Ub"));
    EXPECT_TRUE(ORV_Temp_And_Volt::is_volt_name("Ub"));
}

TEST(TempAndVoltStream, EntriesInByteOrderAndUnknownNamesKept)
{
    const Bytes written = Stream()
                              .u32(4)
                              .str("Ub").f32(12.0f)
                              .str("X").f32(1.0f)
                              .str("T1").f32(3.0f)
                              .str("X").f32(2.0f) // a repeated name keeps its last value
                              .bytes();
    ORV_Temp_And_Volt tv;
    EXPECT_EQ(read_into(tv, written, 25), 0u);
    EXPECT_EQ(marshalled(tv), Stream().u32(3).str("T1").f32(3).str("Ub").f32(12).str("X").f32(2).bytes());

    EXPECT_EQ(error_text<std::exception>([&] { read_into(tv, Stream().u32(1000).bytes(), 25); }), invalid_contents);
    EXPECT_EQ(tv.temp("T1"), 3.0f);
}

TEST(ChannelIdentity, ClassNamesCreateAndClone)
{
    ORV_ACQ_Analogue_Data analogue = ramp(3);
    analogue.set_label("w");
    ORV_ACQ_Digital_Data dig = digital(9, {{1, 2}});
    const ORV_Temp_And_Volt tv = temps({{"T1", 1.0f}});
    const std::pair<const ORV_Object*, std::string> objects[] = {
        {&analogue, "acqchanneldata"}, {&dig, "acqdigitaldata"}, {&tv, "tempandvolt"}};
    for (const auto& [object, name] : objects) {
        EXPECT_EQ(object->class_name(), name);
        EXPECT_EQ(object->version(), 25u);
        std::unique_ptr<ORV_Object> created(object->create());
        std::unique_ptr<ORV_Object> cloned(object->clone());
        EXPECT_EQ(created->class_name(), name);
        EXPECT_EQ(marshalled(*cloned), marshalled(*object));
        EXPECT_NE(marshalled(*created), marshalled(*object));
        EXPECT_EQ(cloned->timestamp().time_value(), object->timestamp().time_value());
    }
}

} // namespace

TEST(AnalogueChannel, CopiesShareSamplesUntilOneOfThemChangesItsOwn)
{
    ORV_ACQ_Analogue_Data original(4);
    original.v({1, 2, 3, 4});
    const auto fresh = [&] { return ORV_ACQ_Analogue_Data(original); };
    struct Case {
        const char* change;
        void (*apply)(ORV_ACQ_Analogue_Data&);
        std::vector<float> after;
    };
    const Case cases[] = {
        {"operator[]", [](ORV_ACQ_Analogue_Data& c) { c[1] = 9; }, {1, 9, 3, 4}},
        {"v", [](ORV_ACQ_Analogue_Data& c) { c.v({5, 6, 7, 8}); }, {5, 6, 7, 8}},
        {"+=", [](ORV_ACQ_Analogue_Data& c) { c += ORV_ACQ_Analogue_Data(1); }, {1, 2, 3, 4, 0}},
        {"-=", [](ORV_ACQ_Analogue_Data& c) { c -= 1; }, {2, 3, 4}},
        {"clear", [](ORV_ACQ_Analogue_Data& c) { c.clear(); }, {}},
    };
    for (const Case& c : cases) {
        ORV_ACQ_Analogue_Data copy = fresh();
        EXPECT_EQ(copy.samples().data(), original.samples().data()) << c.change;
        c.apply(copy);
        EXPECT_EQ(copy.v(false), c.after) << c.change;
        EXPECT_EQ(original.v(false), (std::vector<float>{1, 2, 3, 4})) << c.change << " leaves the original";
    }
    // Reading through the changeable operator[] of a channel that shares is allowed,
    // and the other copy still reads its own values after the change.
    ORV_ACQ_Analogue_Data copy = original;
    original[0] = -1;
    EXPECT_FLOAT_EQ(copy[0], 1);
    EXPECT_FLOAT_EQ(original[0], -1);
    EXPECT_THROW(original[4], std::out_of_range);
}

// The sequences of a caller who holds a reference from the changeable operator[] while
// the channel is copied: the reference writes into its own channel and never into a
// copy, before or after its channel changes again.
TEST(AnalogueChannel, AChangeableReferenceWritesIntoItsOwnChannelOnly)
{
    using Values = std::vector<float>;
    ORV_ACQ_Analogue_Data a(4);
    float& r = a[0];
    const ORV_ACQ_Analogue_Data b = a;
    r = 5;
    EXPECT_EQ(a.v(false), (Values{5, 0, 0, 0}));
    EXPECT_EQ(b.v(false), (Values{0, 0, 0, 0}));
    a[1] = 1;
    r = 7;
    EXPECT_EQ(a.v(false), (Values{7, 1, 0, 0}));
    EXPECT_EQ(b.v(false), (Values{0, 0, 0, 0}));

    // Copies by assignment take their own samples too, and share them among themselves.
    ORV_ACQ_Analogue_Data c(2);
    c = a;
    const ORV_ACQ_Analogue_Data d = c;
    r = 8;
    EXPECT_EQ(c.v(false), (Values{7, 1, 0, 0}));
    EXPECT_EQ(a.v(false), (Values{8, 1, 0, 0}));
    EXPECT_NE(c.samples().data(), a.samples().data());
    EXPECT_EQ(d.samples().data(), c.samples().data());

    // Samples replaced whole are shared again (the reference is invalid from then on).
    a.v({1, 2, 3, 4});
    const ORV_ACQ_Analogue_Data e = a;
    EXPECT_EQ(e.samples().data(), a.samples().data());
    ORV_ACQ_Analogue_Data f = ramp(3);
    (void)f[0];
    f = b;
    EXPECT_EQ(ORV_ACQ_Analogue_Data(f).samples().data(), b.samples().data());
}

// The rule of the header: a span from samples() is valid until its own channel
// changes. Copies of the channel, their changes and their end leave it alone.
TEST(AnalogueChannel, ASpanOfTheSamplesOutlivesCopiesAndTheirChanges)
{
    ORV_ACQ_Analogue_Data a = ramp(4);
    const std::span<const float> s = a.samples();
    {
        ORV_ACQ_Analogue_Data b = a;
        b[0] = 9;
        ORV_ACQ_Analogue_Data c = a;
        c -= 2;
        ORV_ACQ_Analogue_Data d = a;
        d.clear();
    }
    EXPECT_EQ(std::vector<float>(s.begin(), s.end()), (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(s.data(), a.samples().data());

    // After a change of its channel a span is taken afresh; it shows the change.
    ORV_ACQ_Analogue_Data copy = a;
    a[3] = -1;
    const std::span<const float> again = a.samples();
    EXPECT_EQ(std::vector<float>(again.begin(), again.end()), (std::vector<float>{0, 1, 2, -1}));
    EXPECT_EQ(copy.v(false), (std::vector<float>{0, 1, 2, 3}));
}

// A moved-from channel, by construction or by assignment, is a new channel: written,
// asked for its statistics, appended to and changed like one.
TEST(AnalogueChannel, AMovedFromChannelIsEmptyAndUsable)
{
    const Bytes fresh = marshalled(ORV_ACQ_Analogue_Data());
    const auto filled = [] {
        ORV_ACQ_Analogue_Data c = ramp(4);
        c.intervals().add(Intrvl<unsigned int>(1, 2));
        c.offsets()[0] = 0.5f;
        c.set_pairs({{1.0f, 2.0f}});
        c.set_label("w01");
        c.set_description("strain");
        c.set_factor(2.0f);
        (void)c.avg(false);
        return c;
    };
    for (const bool by_assignment : {false, true}) {
        SCOPED_TRACE(by_assignment ? "assignment" : "construction");
        ORV_ACQ_Analogue_Data from = filled();
        std::optional<ORV_ACQ_Analogue_Data> to;
        if (by_assignment)
            to.emplace(2) = std::move(from);
        else
            to.emplace(std::move(from));
        EXPECT_EQ(to->v(false), (std::vector<float>{0, 1, 2, 3}));
        EXPECT_EQ(to->name(), "w01");
        EXPECT_EQ(members(to->intervals()), (Ranges{{1, 2}}));

        // NOLINTBEGIN(bugprone-use-after-move)
        EXPECT_TRUE(from.empty());
        EXPECT_TRUE(from.samples().empty());
        EXPECT_EQ(marshalled(from), fresh);
        EXPECT_THROW(from.avg(false), std::underflow_error);
        EXPECT_THROW(from.max(false), std::underflow_error);
        EXPECT_THROW((void)std::as_const(from)[0], std::out_of_range);
        from += ramp(2);
        from[1] = 5;
        EXPECT_EQ(from.v(false), (std::vector<float>{0, 5}));
        EXPECT_FLOAT_EQ(from.avg(false), 2.5f);
        // NOLINTEND(bugprone-use-after-move)
    }
}

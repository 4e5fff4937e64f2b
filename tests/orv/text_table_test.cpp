// The channel text table, runs above a threshold and weighted levels of a block.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "orv/orv_acq_data.h"
#include "orv/orv_interpolating_vector.h"
#include "error_text.h"

using orv_test::error_text;

namespace {

using Lines = std::vector<std::string>;

// A block at rate Hz with one analogue channel per entry of channels (an empty entry
// gives a channel without samples) and n_digital digital channels.
ORV_ACQ_Data block_of(unsigned rate, const std::vector<std::vector<float>>& channels, unsigned n_digital = 0)
{
    const unsigned n = channels.empty() ? 0u : static_cast<unsigned>(channels[0].size());
    ORV_ACQ_Data block(rate, static_cast<unsigned>(channels.size()), n_digital, n, 1);
    for (size_t i = 0; i < channels.size(); ++i) {
        block.a(i).set_label("w0" + std::to_string(i + 1));
        if (channels[i].empty())
            block.a(i).clear();
        else
            block.a(i).v(channels[i]);
    }
    return block;
}

struct Options {
    unsigned n_axle = 0;
    bool include_empty = false, axles = false, raw = false, digital = false, header = false;
    unsigned step = 1;
};

Lines table(const ORV_ACQ_Data& block, const Options& o)
{
    return block.text_table(o.n_axle, o.include_empty, o.axles, o.raw, o.digital, o.header, o.step);
}

const std::string signature = "std::vector<std::string> ORV_ACQ_Data::text_table(const unsigned&, const bool&, "
                              "const bool&, const bool&, const bool&, const bool&, const unsigned&) const";

TEST(TextTable, FiveHundredHertzExample)
{
    const ORV_ACQ_Data block = block_of(500, {{1, 2, 3}});
    Options o;
    o.header = true;
    EXPECT_EQ(table(block, o), (Lines{"t\tA01:w01", "0\t1", "0.002\t2", "0.004\t3"}));
    o.step = 3;
    EXPECT_EQ(table(block, o), (Lines{"t\tA01:w01", "0\t2"}));
    o.header = false;
    o.step = 1;
    EXPECT_EQ(table(block, o), (Lines{"0\t1", "0.002\t2", "0.004\t3"}));
}

TEST(TextTable, WindowMeansAndOffsets)
{
    ORV_ACQ_Data block = block_of(3, {{1, 2, 3, 4, 5, 6}, {0.5f, 0.5f, 1, 1, 2, 2}});
    block.a(0).offsets() = {{0, 1.0f}, {3, 100.0f}}; // only the offset at sample 0 counts
    Options o;
    o.step = 2;
    EXPECT_EQ(table(block, o), (Lines{"0\t0.5\t0.5", "0.666667\t2.5\t1", "1.33333\t4.5\t2"}));
    o.raw = true;
    EXPECT_EQ(table(block, o), (Lines{"0\t1.5\t0.5", "0.666667\t3.5\t1", "1.33333\t5.5\t2"}));
}

TEST(TextTable, EmptyAnalogueChannels)
{
    ORV_ACQ_Data block = block_of(1, {{7, 8}, {}, {9, 10}});
    Options o;
    o.header = true;
    EXPECT_EQ(table(block, o), (Lines{"t\tA01:w01\tA03:w03", "0\t7\t9", "1\t8\t10"}));
    o.include_empty = true;
    EXPECT_EQ(table(block, o), (Lines{"t\tA01:w01\tA02:w02\tA03:w03", "0\t7\t0\t9", "1\t8\t0\t10"}));
}

TEST(TextTable, ChannelNumbersHaveAtLeastTwoDigits)
{
    ORV_ACQ_Data block(512, 100, 0, 0, 1);
    Options o;
    o.header = true;
    o.include_empty = true;
    const Lines lines = table(block, o);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 11), "t\tA01:\tA02:");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 11), "\tA99:\tA100:");
}

TEST(TextTable, DigitalColumnsWidenShortMarks)
{
    ORV_ACQ_Data block(1, 0, 2, 13, 1);
    block.d(0).set_label("trigger");
    block.d(0).intervals().add(Intrvl<float>(10.2f, 10.25f)); // widened to [9.725, 10.725]
    block.d(1).intervals().add(Intrvl<float>(2.0f, 4.0f));    // closed: 2, 3 and 4 are on
    Options o;
    o.digital = true;
    o.header = true;
    const Lines lines = table(block, o);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "t\tD01:trigger\tD02:");
    std::string first, second;
    for (size_t row = 1; row < lines.size(); ++row) {
        first += lines[row][lines[row].size() - 3];
        second += lines[row].back();
    }
    EXPECT_EQ(first, "0000000000100");
    EXPECT_EQ(second, "0011100000000");

    o.step = 2; // windows 0-1, 2-3, ... : 10.2..10.25 widened reaches sample 10 only
    const Lines pairs = block.text_table(0, false, false, false, true, false, 2);
    EXPECT_EQ(pairs, (Lines{"0\t0\t0", "2\t0\t1", "4\t0\t1", "6\t0\t0", "8\t0\t0", "10\t1\t0", "12\t0\t0"}));
}

TEST(TextTable, WindowsTestWholePositionsOnly)
{
    ORV_ACQ_Data block(1, 0, 1, 6, 1);
    block.d(0).intervals().add(Intrvl<float>(2.1f, 3.9f)); // long enough to stay as it is
    EXPECT_EQ(block.text_table(0, false, false, false, true, false, 3), (Lines{"0\t0", "3\t1"}));
    block.d(0).intervals().clear();
    block.d(0).intervals().add(Intrvl<float>(1.2f, 2.8f));
    EXPECT_EQ(block.text_table(0, false, false, false, true, false, 3), (Lines{"0\t1", "3\t0"}));
    block.d(0).intervals().clear();
    block.d(0).intervals().add(Intrvl<float>(5.5f, 6.6f)); // 6 is past the last window
    EXPECT_EQ(block.text_table(0, false, false, false, true, false, 3), (Lines{"0\t0", "3\t0"}));
}

TEST(TextTable, AxleColumnsFollowTheFirstMatchingLabel)
{
    ORV_ACQ_Data block(1, 1, 3, 6, 1);
    block.a(0).set_label("w01");
    block.d(0).set_label("s11");
    block.d(1).set_label("axle11");
    block.d(1).intervals().add(Intrvl<float>(1, 1));
    block.d(2).set_label("axle21");
    block.d(2).intervals().add(Intrvl<float>(4, 4.2f));
    Options o;
    o.n_axle = 3;
    o.axles = true;
    o.header = true;
    const Lines lines = table(block, o);
    EXPECT_EQ(lines, (Lines{"t\tA01:w01", "0\t0\t0\t0\t0", "1\t0\t1\t0\t0", "2\t0\t0\t0\t0", "3\t0\t0\t0\t0",
                            "4\t0\t0\t1\t0", "5\t0\t0\t0\t0"}));
    o.digital = true;
    EXPECT_EQ(table(block, o)[2], "1\t0\t0\t1\t0\t1\t0\t0");
}

TEST(TextTable, RefusedTables)
{
    const ORV_ACQ_Data block = block_of(500, {{1, 2, 3}});
    EXPECT_EQ(error_text<std::exception>([&] { block.text_table(0, false, false, false, false, true, 0); }), signature);
    EXPECT_THROW(block.text_table(0, false, false, false, false, true, 0), std::invalid_argument);

    // A step that does not divide the sample count reads past the last sample.
    EXPECT_THROW(block.text_table(0, false, false, false, false, true, 2), std::out_of_range);
    const ORV_ACQ_Data digital_only(500, 1, 1, 3, 1);
    ORV_ACQ_Data without_samples = digital_only;
    without_samples.a(0).clear();
    EXPECT_EQ(without_samples.text_table(0, false, false, false, true, false, 2), (Lines{"0\t0", "0.004\t0"}));

    // A damaged rate of 0 divides nothing.
    const ORV_ACQ_Data still = block_of(0, {{1, 2, 3}});
    EXPECT_EQ(error_text<std::exception>([&] { still.text_table(0, false, false, false, false, true, 1); }), signature);
    EXPECT_EQ(block_of(0, {{}}).text_table(0, true, false, false, false, true, 1), (Lines{"t\tA01:w01"}));
}

// printf's %g of a float, as the C library writes it.
std::string printf_g(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

TEST(TextTable, CellsReadAsPrintfWritesThem)
{
    const float tricky[] = {
        0.0f, 1.0f, -1.0f, 0.1f, 1.0f / 3, 2.0f / 3, 0.5f, 1e-4f, 9.99999e-5f, 1e-5f, 1.5e-5f, 123456.0f,
        999999.0f, 999999.5f, 1e6f, 1234567.0f, 1e7f, 100000.0f, 0.000123456f, 3.14159265f, 2.5e-38f,
        FLT_MIN, FLT_MAX, -FLT_MAX, 1e-45f, 7e-39f, 16777216.0f, 9.5f, 0.0001f, 0.00099999f, 99999.95f,
        -0.000244140625f, 1e38f, 4.2949673e9f, -123.456f, 1.4e-44f, std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN()};
    std::vector<float> values(std::begin(tricky), std::end(tricky));
    // 0.0f + x is x for every value here (no negative zero).
    ORV_ACQ_Data block = block_of(7, {values});
    const Lines lines = block.text_table(0, false, false, true, false, false, 1);
    ASSERT_EQ(lines.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string expected = printf_g(static_cast<float>(static_cast<double>(i) / 7.0)) + "\t" + printf_g(values[i]);
        EXPECT_EQ(lines[i], expected) << "row " << i;
    }
}

TEST(ThresholdIntervals, RunsAboveTheLevel)
{
    struct Case {
        std::vector<float> samples;
        float threshold, offset;
        std::vector<std::pair<float, float>> runs;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{0, 5, 5, 0, 5}, 1, 0, {{1, 2}, {4, 4}}},
        {{0, 5, 5, 0, 5}, 1, 5, {}},
        {{}, 0, 0, {}},
        {{2, 2, 2}, 1, 0, {{0, 2}}},
        {{2, 1, 2}, 1, 0, {{0, 0}, {2, 2}}}, // strictly above
        {{3, nan, 3}, 1, 0, {{0, 0}, {2, 2}}},
        {{6, 7}, 1, 5, {{1, 1}}},
    };
    for (const Case& c : cases) {
        const Intervals<float> runs = ORV_ACQ_Data::threshold_intervals(c.samples, c.threshold, c.offset);
        std::vector<std::pair<float, float>> got;
        for (size_t i = 0; i < runs.size(); ++i)
            got.emplace_back(runs[i].l(), runs[i].r());
        EXPECT_EQ(got, c.runs);
    }
}

// ---------------------------------------------------------------------------
// Weighted levels

const std::string levels_signature =
    "std::vector<float> ORV_ACQ_Data::weighted_levels(const std::set<unsigned>&, const Intrvl<unsigned int>&, "
    "const Intrvl<unsigned int>&, const std::vector<float>&, std::pair<float, float>&, "
    "const std::map<unsigned, unsigned>*, const ORV_Interpolating_Vector*) const";

// Channels of 20 samples: 0 constant 2, 1 constant 4, 2 the ramp 0 .. 19 with offset 1,
// all with offsets; 3 constant 100 without offsets; 4 constant 100 with an invalid
// range.
class WeightedLevels : public ::testing::Test {
protected:
    WeightedLevels() : block(512, 5, 0, 20, 1)
    {
        std::vector<float> ramp(20);
        for (unsigned i = 0; i < 20; ++i)
            ramp[i] = static_cast<float>(i);
        block.a(0).v(std::vector<float>(20, 2.0f));
        block.a(1).v(std::vector<float>(20, 4.0f));
        block.a(2).v(ramp);
        block.a(3).v(std::vector<float>(20, 100.0f));
        block.a(4).v(std::vector<float>(20, 100.0f));
        block.a(0).offsets()[0] = 0.0f;
        block.a(1).offsets()[0] = 0.0f;
        block.a(2).offsets() = {{0, 1.0f}, {10, 50.0f}};
        block.a(4).offsets()[0] = 0.0f;
        block.a(4).intervals().add(Intrvl<unsigned>(3, 4));
    }

    std::vector<float> levels(const std::set<unsigned>& channels, Intrvl<unsigned> first, Intrvl<unsigned> second,
                              const std::map<unsigned, unsigned>* percentages = nullptr,
                              const ORV_Interpolating_Vector* baseline = nullptr)
    {
        return block.weighted_levels(channels, first, second, factors, peak_to_peak, percentages, baseline);
    }

    ORV_ACQ_Data block;
    std::vector<float> factors = std::vector<float>(5, 1.0f);
    std::pair<float, float> peak_to_peak{-1.0f, -1.0f};
};

TEST_F(WeightedLevels, MeanOfTheUsableChannels)
{
    EXPECT_EQ(levels({0, 1}, {0, 10}, {0, 0}), (std::vector<float>{3.0f, 0.0f}));
    EXPECT_EQ(peak_to_peak, std::make_pair(0.0f, 0.0f));
    // Channels without offsets or with an invalid range neither count nor add.
    EXPECT_EQ(levels({0, 1, 3, 4}, {0, 10}, {5, 5}), (std::vector<float>{3.0f, 0.0f}));
    EXPECT_EQ(levels({0, 1}, {0, 0}, {5, 5}), (std::vector<float>{0.0f, 0.0f})); // r is excluded

    // (i - 1) x 2 over samples 4 .. 7: the offset at sample 0 throughout.
    factors[2] = 2.0f;
    EXPECT_EQ(levels({2}, {4, 8}, {0, 20}), (std::vector<float>{9.0f, 17.0f}));
    EXPECT_EQ(peak_to_peak, std::make_pair(6.0f, 38.0f));
}

TEST_F(WeightedLevels, Percentages)
{
    // The map's usable channels are summed, weighted; the set only gives the count.
    const std::map<unsigned, unsigned> percentages = {{0, 50}, {1, 100}, {3, 100}};
    const std::vector<float> got = levels({0, 1, 2}, {0, 10}, {0, 0}, &percentages);
    EXPECT_FLOAT_EQ(got[0], 5.0f / 3.0f);
    EXPECT_EQ(got[1], 0.0f);
    const std::map<unsigned, unsigned> outside = {{2, 10}};
    EXPECT_FLOAT_EQ(levels({0}, {1, 2}, {0, 0}, &outside)[0], 0.0f);
    EXPECT_FLOAT_EQ(levels({0}, {2, 3}, {0, 0}, &outside)[0], 0.1f);
    // No usable channel in the set: nothing to divide by.
    EXPECT_EQ(levels({3, 4}, {0, 10}, {0, 10}, &percentages), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(peak_to_peak, std::make_pair(0.0f, 0.0f));
}

TEST_F(WeightedLevels, BaselineIsSubtractedAndExtrapolated)
{
    const ORV_Interpolating_Vector baseline(std::vector<float>{0.0f, 1.0f}, 10.0f, 0.0f); // i / 10
    const std::vector<float> got = levels({0, 1}, {0, 10}, {10, 20}, nullptr, &baseline);
    EXPECT_FLOAT_EQ(got[0], 3.0f - 0.45f);
    EXPECT_FLOAT_EQ(got[1], 3.0f - 1.45f);
    EXPECT_FLOAT_EQ(peak_to_peak.first, 0.9f);
    EXPECT_FLOAT_EQ(peak_to_peak.second, 0.9f);
}

TEST_F(WeightedLevels, CheckedAccess)
{
    EXPECT_THROW(levels({0, 7}, {0, 10}, {0, 0}), std::out_of_range); // no channel 7
    EXPECT_THROW(levels({0, 1}, {0, 21}, {0, 0}), std::out_of_range); // past the last sample
    factors.resize(1);
    EXPECT_EQ(error_text<std::exception>([&] { levels({0, 1}, {0, 10}, {0, 0}); }), levels_signature);
    EXPECT_THROW(levels({0, 1}, {0, 10}, {0, 0}), std::out_of_range);
    EXPECT_EQ(levels({0, 3}, {0, 10}, {0, 0}), (std::vector<float>{2.0f, 0.0f})); // 3 takes no part
}

} // namespace

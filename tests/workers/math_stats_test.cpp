// The statistics lines of the channel arithmetic core: one ORV_TXT per line under
// "append_lines", named after its statistics file.
#include "workers/orv_core_factory.h"
#include "workers/orv_math_core.h"

#include "orv/orv_event.h"
#include "orv/orv_txt.h"

#include "channel_block.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>; // (file name, line)

const std::string t = "2010,05,12,13,45,30,123";
const std::string none6 = "-273\t-273\t-273\t-273\t-273\t-273";

// Every line under "append_lines" with the file name of its text object; each object
// holds exactly one line.
Lines appended(const Unit& unit)
{
    Lines lines;
    for (const ORV_TXT* text : unit.all<ORV_TXT>("append_lines")) {
        const std::vector<std::string> own = text->object_lines();
        EXPECT_EQ(own.size(), 1u) << text->filename();
        lines.emplace_back(text->filename(), own.empty() ? "" : own[0]);
    }
    return lines;
}

// Three channels; the second holds invalid samples.
std::vector<Analogue> with_invalid()
{
    return {{{1.0f, 2.0f, 3.0f}}, {{5.0f, 6.0f, 7.0f}, {}, "", "", {{0, 1}}}, {{-1.0f, -2.0f, 0.5f}}};
}

// Deltas 0.5, 2 and 2; channel 1 has an offset.
std::vector<Analogue> deltas()
{
    return {{{0.0f, 0.5f}, {{0, 0.25f}}}, {{1.0f, 3.0f}}, {{0.0f, 2.0f}}};
}

struct Case {
    const char* name;
    std::vector<Conf_Entry> conf;
    std::vector<Analogue> channels;
    Lines lines;
    std::map<std::string, float> temps = {};
};

const Case cases[] = {
    {"maxminavg with an invalid channel: zeros for it, no VALID_ line",
     {{"1_write_stats", "maxminavg", "true"}},
     with_invalid(),
     {{"ALL_maxminavg.txt", t + "\t3\t3\t1\t2\t0\t0\t0\t0.5\t-2\t-0.833333"}}},
    {"invalid channel list",
     {{"1_write_stats", "invalid_channels", "true"}},
     with_invalid(),
     {{"invalid_channels.txt", t + "\t2"}}},
    {"no invalid channel list without invalid channels",
     {{"1_write_stats", "invalid_channels", "true"}},
     deltas(),
     {}},
    {"every kind, in the fixed order, each also as VALID_; the first of equal deltas wins",
     {{"1_write_stats", "offset", "true"},
      {"1_write_stats", "delta", "true"},
      {"1_write_stats", "maxminavg", "true"},
      {"1_write_stats", "invalid_channels", "true"}},
     deltas(),
     {{"ALL_maxminavg.txt", t + "\t3\t0.5\t0\t0.25\t3\t1\t2\t2\t0\t1"},
      {"VALID_maxminavg.txt", t + "\t3\t0.5\t0\t0.25\t3\t1\t2\t2\t0\t1"},
      {"ALL_offset.txt", t + "\t3\t0.25\t0\t0"},
      {"VALID_offset.txt", t + "\t3\t0.25\t0\t0"},
      {"ALL_delta.txt", t + "\t3\t2\t2\t0.5\t2\t2\t" + none6},
      {"VALID_delta.txt", t + "\t3\t2\t2\t0.5\t2\t2\t" + none6}}},
    {"delta with the block's temperatures, T1 to T5 then Ti",
     {{"1_write_stats", "delta", "true"}},
     {{{0.0f, 1000000.0f}}},
     {{"ALL_delta.txt", t + "\t1\t1\t1e+06\t1e+06\t12.5\t-273\t-273\t-4\t-273\t20"},
      {"VALID_delta.txt", t + "\t1\t1\t1e+06\t1e+06\t12.5\t-273\t-273\t-4\t-273\t20"}},
     {{"T1", 12.5f}, {"T4", -4.0f}, {"Ti", 20.0f}, {"Ub", 24.0f}}},
    {"delta without a usable channel names channel 1 and 0",
     {{"1_write_stats", "delta", "true"}},
     {{{2.0f, 2.0f}}, {{0.0f, 9.0f}, {}, "", "", {{1, 1}}}},
     {{"ALL_delta.txt", t + "\t2\t1\t0\t0\t0\t" + none6}}},
    {"iso time",
     {{"1_write_stats", "offset", "true"}, {"1_write_stats", "iso_timestamp", "true"}},
     {{{1.0f}}},
     {{"ALL_offset.txt", "2010-05-12T13:45:30.123Z\t1\t0"}, {"VALID_offset.txt", "2010-05-12T13:45:30.123Z\t1\t0"}}},
    {"root mean square over raw samples, invalid ones included",
     {{"1_rms", "iso_timestamp", "true"}},
     {{{1.0f, -1.0f}, {{0, 5.0f}}}, {{3.0f, 4.0f}, {}, "", "", {{0, 0}}}},
     {{"rms.txt", t + "\t2\t1\t3.53553"}}},
    {"a block without analogue channels",
     {{"1_rms", "unused", ""}, {"2_write_stats", "maxminavg", "true"}},
     {},
     {{"rms.txt", t + "\t0\t"}, {"ALL_maxminavg.txt", t + "\t0\t"}, {"VALID_maxminavg.txt", t + "\t0\t"}}},
    {"one line per section, in section order",
     {{"2_rms", "unused", ""}, {"1_write_stats", "offset", "true"}, {"3_write_stats", "offset", "true"}},
     {{{1.0f}, {{0, 0.5f}}}},
     {{"ALL_offset.txt", t + "\t1\t0.5"},
      {"VALID_offset.txt", t + "\t1\t0.5"},
      {"rms.txt", t + "\t1\t1"},
      {"ALL_offset.txt", t + "\t1\t0.5"},
      {"VALID_offset.txt", t + "\t1\t0.5"}}},
};

} // namespace

TEST(MathStats, LinesOfEachKind)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto block = channel_block(c.channels);
        block->set_temp_and_volt(temperatures(c.temps));
        auto core = orv_core::make("math", "math", "main");
        Unit unit(std::move(block));
        unit.conf("math.conf", c.conf);
        ASSERT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
        EXPECT_EQ(appended(unit), c.lines);
        // The data are not changed.
        EXPECT_EQ(analogue_of(*unit.all<ORV_ACQ_Data>("data").at(0)), c.channels);
    }
}

// The time of an event is that of sample 0 of its block.
TEST(MathStats, EventTimeIsThatOfItsFirstSample)
{
    auto block = channel_block({{{1.0f, 2.0f}}});
    block->set_timestamps({{1u, Timestamp(1273671931, 0)}});
    auto core = orv_core::make("math", "math", "main");
    Unit unit(std::make_unique<ORV_Event>(*block));
    unit.conf("math.conf", {{"1_write_stats", "offset", "true"}, {"1_write_stats", "iso_timestamp", "true"}});
    ASSERT_EQ(core->process(unit.get()), 0);
    EXPECT_EQ(appended(unit), (Lines{{"ALL_offset.txt", "2010-05-12T13:45:30.990Z\t1\t0"},
                                     {"VALID_offset.txt", "2010-05-12T13:45:30.990Z\t1\t0"}}));
}

// A channel emptied by the clearing core has no samples to square: its value is 0.
TEST(MathStats, RootMeanSquareOfAClearedChannelIsZero)
{
    auto clear = orv_core::make("cclear", "cclear", "main");
    auto math = orv_core::make("math", "math", "main");
    Unit unit(channel_block({{{3.0f, 4.0f}}, {{5.0f, 5.0f}}}));
    unit.add("conf", global_conf("cclear.conf", {{"clear_analogue_channels", "1"}}));
    unit.conf("math.conf", {{"1_rms", "unused", ""}});
    ASSERT_EQ(clear->process(unit.get()), 0);
    ASSERT_EQ(math->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit, {}, false));
    EXPECT_EQ(appended(unit), (Lines{{"rms.txt", t + "\t2\t0\t5"}}));
}

TEST(MathStats, UnknownKindIsRefused)
{
    auto core = orv_core::make("math", "math", "main");
    Unit unit(channel_block({}));
    unit.conf("math.conf", {{"global", "unused", ""}});
    ASSERT_EQ(core->process(unit.get()), 0);
    auto& math = dynamic_cast<ORV_Math_Core&>(*core);
    EXPECT_EQ(math.write_stats("MAXMINAVG", false), -1);
    EXPECT_TRUE(has_log(*unit, {{128, prefix("math", "main", "ORV_Math_Core::write_stats()"), "Invalid stats mode 'MAXMINAVG'"}},
                        true));
    EXPECT_EQ(unit.count("append_lines"), 0u);
}

// The channel arithmetic core: the order of its sections, each operation on the
// channels, its refusals, and the table it saves.
#include "workers/orv_core_factory.h"

#include "orv/orv_event.h"
#include "orv/orv_messages.h"
#include "orv/orv_txt.h"

#include "channel_block.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

Logged event_error(const std::string& message)
{
    return {128, prefix("math", "main", "ORV_Math_Core::process_event()"), message};
}

Logged oru_error(const std::string& message)
{
    return {128, prefix("math", "main", "ORV_Math_Core::process_oru()"), message};
}

struct Op_Case {
    const char* name;
    std::vector<Conf_Entry> conf;
    std::vector<Analogue> in;
    std::vector<Analogue> out;
    std::vector<Logged> log = {};
};

const Op_Case op_cases[] = {
    {"multiply_all removes the offset, then invert negates about 0",
     {{"1_multiply_all", "factor", "2"}, {"2_invert", "channels", "1"}},
     {{{2.5f, 3.5f}, {{0, 1.5f}}, "w1", "gauge"}},
     {{{-2.0f, -4.0f}, {}, "w1", "-gauge"}}},
    {"multiply keeping the offset multiplies the offsets",
     {{"1_multiply", "ch1_factor", "2"}, {"1_multiply", "remove_offset", "false"}},
     {{{1.5f, 1.75f}, {{0, 1.5f}, {512, 1.6f}}}},
     {{{3.0f, 3.5f}, {{0, 3.0f}, {512, 3.2f}}}}},
    {"multiply removes the offset at sample 0 only, and drops every offset",
     {{"1_multiply", "ch1_factor", "2"}},
     {{{1.5f, 2.5f}, {{0, 1.5f}, {1, 1.6f}}}},
     {{{0.0f, 2.0f}}}},
    {"of two keys for one channel the later in byte order wins",
     {{"1_multiply", "ch1_factor", "2"}, {"1_multiply", "ch01_factor", "3"}},
     {{{1.0f}}},
     {{{2.0f}}}},
    {"an unreadable factor skips its key only",
     {{"1_multiply", "ch1_factor", "2"}, {"1_multiply", "ch2_factor", "two"}},
     {{{1.0f}}, {{1.0f}}},
     {{{2.0f}}, {{1.0f}}},
     {event_error("Missing or invalid value '1_multiply:ch2_factor' in conf")}},
    {"multiply_all without a factor is skipped",
     {{"1_multiply_all", "factor", "x"}, {"2_invert", "channels", "1"}},
     {{{1.0f}}},
     {{{-1.0f}, {}, "", "-"}},
     {event_error("Missing or invalid value '1_multiply_all:factor' in conf")}},
    {"invert mirrors about the offset and keeps it; 0 and missing channels are ignored",
     {{"1_invert", "channels", "1, 3\t0,9"}},
     {{{1.0f, 4.0f}, {{0, 2.0f}}, "a", "up"}, {{1.0f, 4.0f}}, {{5.0f, 6.0f}}},
     {{{3.0f, 0.0f}, {{0, 2.0f}}, "a", "-up"}, {{1.0f, 4.0f}}, {{-5.0f, -6.0f}, {}, "", "-"}}},
    {"a channel listed twice comes back, its description gaining two signs",
     {{"1_invert", "channels", "1,1"}},
     {{{1.0f}, {}, "", "d"}},
     {{{1.0f}, {}, "", "--d"}}},
    {"an invert list with a token that is no number is skipped",
     {{"1_invert", "channels", "1;3"}, {"2_invert", "channels", "2"}},
     {{{1.0f}}, {{1.0f}}},
     {{{1.0f}}, {{-1.0f}, {}, "", "-"}},
     {event_error("Missing or invalid value '1_invert:channels' in conf")}},
    {"an invert section without channels is skipped",
     {{"1_invert", "channel", "1"}},
     {{{1.0f}}},
     {{{1.0f}}},
     {event_error("Missing or invalid value '1_invert:channels' in conf")}},
    {"relabel with clear_all",
     {{"1_relabel", "clear_all", "TRUE"}, {"1_relabel", "ch2_label", "x"}, {"1_relabel", "ch9_label", "y"}},
     {{{0.0f}, {}, "a", "da"}, {{0.0f}, {}, "b"}, {{0.0f}, {}, "c"}},
     {{{0.0f}, {}, "", "da"}, {{0.0f}, {}, "x"}, {{0.0f}}}},
    {"sections run in byte order of their names: 10_relabel before 9_relabel",
     {{"9_relabel", "ch1_label", "nine"}, {"10_relabel", "ch1_label", "ten"}},
     {{{0.0f}}},
     {{{0.0f}, {}, "nine"}}},
    {"a padded number runs in numeric order",
     {{"09_relabel", "ch1_label", "nine"}, {"10_relabel", "ch1_label", "ten"}},
     {{{0.0f}}},
     {{{0.0f}, {}, "ten"}}},
    {"names of no kind are refused and the other sections run",
     {{"1_scale", "factor", "2"},
      {"2_invert", "channels", "1"},
      {"x_invert", "channels", "1"},
      {"3_invert_", "channels", "1"},
      {"4_(", "channels", "1"},
      {"Global", "save_tsv", "true"},
      {"global", "unused", "1"}},
     {{{1.0f}}},
     {{{-1.0f}, {}, "", "-"}},
     {oru_error("Invalid section '1_scale' in conf"), oru_error("Invalid section '3_invert_' in conf"),
      oru_error("Invalid section '4_(' in conf"), oru_error("Invalid section 'Global' in conf"),
      oru_error("Invalid section 'x_invert' in conf")}},
};

} // namespace

TEST(MathCore, OperationsOnTheChannels)
{
    for (const Op_Case& c : op_cases) {
        SCOPED_TRACE(c.name);
        auto core = orv_core::make("math", "math", "main");
        Unit unit(channel_block(c.in));
        unit.conf("math.conf", c.conf);
        EXPECT_EQ(core->process(unit.get()), 0);
        const auto blocks = unit.all<ORV_ACQ_Data>("data");
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(analogue_of(*blocks[0]), c.out);
        EXPECT_TRUE(has_log(*unit, c.log, !c.log.empty()));
        EXPECT_EQ(unit.count("save"), 0u);
        EXPECT_EQ(unit.count("append_lines"), 0u);
    }
}

TEST(MathCore, MultiplyAllReachesTheFirst64ChannelsOnly)
{
    std::vector<Analogue> in(70, Analogue{{1.0f, 2.0f}});
    auto core = orv_core::make("math", "math", "main");
    Unit unit(channel_block(in, 1));
    unit.conf("math.conf", {{"1_multiply_all", "factor", "3"}});
    ASSERT_EQ(core->process(unit.get()), 0);
    const auto channels = analogue_of(*unit.all<ORV_ACQ_Data>("data").at(0));
    for (size_t i = 0; i < channels.size(); ++i)
        EXPECT_EQ(channels[i].samples, (i < 64 ? std::vector<float>{3.0f, 6.0f} : std::vector<float>{1.0f, 2.0f}))
            << "channel " << i + 1;
}

TEST(MathCore, EventsAreChangedInPlace)
{
    auto event = std::make_unique<ORV_Event>(*channel_block({{{1.0f, 2.0f}}}));
    event->texts["note"] = "kept";
    ORV_Event* const original = event.get();
    auto core = orv_core::make("math", "math", "main");
    Unit unit(std::move(event));
    unit.conf("math.conf", {{"1_invert", "channels", "1"}});
    ASSERT_EQ(core->process(unit.get()), 0);
    const auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], original);
    EXPECT_EQ(analogue_of(events[0]->acq_data), (std::vector<Analogue>{{{-1.0f, -2.0f}, {}, "", "-"}}));
    EXPECT_EQ(events[0]->texts.at("note"), "kept");
}

// The entry: flush, the configuration kept between units, and its test before the
// test for data.
TEST(MathCore, ConfigurationIsAskedForBeforeData)
{
    const Logged not_loaded = oru_error("Conf not loaded");
    auto core = orv_core::make("math", "math", "main");

    Unit empty;
    EXPECT_EQ(core->process(empty.get()), 0);
    EXPECT_TRUE(has_log(*empty, {not_loaded}, true));

    Unit flush(std::make_unique<ORV_MSG_Flush_After_Replay>());
    flush.conf("math.conf", {{"1_invert", "channels", "1"}});
    EXPECT_EQ(core->process(flush.get()), 0);
    EXPECT_TRUE(has_log(*flush, {}, false));

    Unit unconfigured(channel_block({{{1.0f}}}));
    EXPECT_EQ(core->process(unconfigured.get()), 0);
    EXPECT_TRUE(has_log(*unconfigured, {not_loaded}, true));
    EXPECT_EQ(analogue_of(*unconfigured.all<ORV_ACQ_Data>("data").at(0)), (std::vector<Analogue>{{{1.0f}}}));

    Unit conf_only;
    conf_only.conf("other.conf", {{"1_invert", "channels", "1"}});
    conf_only.conf("math.conf", {{"1_invert", "channels", "1"}});
    conf_only.conf("math.conf", {{"1_multiply_all", "factor", "2"}});
    EXPECT_EQ(core->process(conf_only.get()), 0);
    EXPECT_TRUE(has_log(*conf_only, {}, false));

    // The last configuration of the earlier unit holds.
    Unit later(channel_block({{{1.0f}}}));
    EXPECT_EQ(core->process(later.get()), 0);
    EXPECT_TRUE(has_log(*later, {}, false));
    EXPECT_EQ(analogue_of(*later.all<ORV_ACQ_Data>("data").at(0)), (std::vector<Analogue>{{{2.0f}}}));
}

TEST(MathCore, DataOfAnotherClassStopsAtTheFirstOperation)
{
    struct Case {
        std::vector<Conf_Entry> conf;
        int result;
        std::vector<Logged> log;
    };
    const Case cases[] = {
        {{{"1_relabel", "ch1_label", "x"}, {"2_invert", "channels", "1"}},
         -1,
         {{128, prefix("math", "main", "ORV_Math_Core::relabel()"), "Invalid data"}}},
        {{{"1_rms", "unused", ""}}, -1, {{128, prefix("math", "main", "ORV_Math_Core::write_stats()"), "Invalid data"}}},
        {{{"global", "save_tsv", "true"}}, -1, {event_error("Invalid data")}},
        {{{"global", "save_tsv", "false"}, {"5_write_stats", "maxminavg", "false"}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf.front().section);
        auto core = orv_core::make("math", "math", "main");
        Unit unit(std::make_unique<ORV_TXT>("not a block"));
        unit.conf("math.conf", c.conf);
        EXPECT_EQ(core->process(unit.get()), c.result);
        EXPECT_TRUE(has_log(*unit, c.log, !c.log.empty()));
        EXPECT_EQ(unit.all<ORV_TXT>("data").at(0)->object_lines(), std::vector<std::string>{"not a block"});
        EXPECT_EQ(unit.count("save") + unit.count("append_lines"), 0u);
    }
}

// The table under "save": named after the data, channels without samples left out,
// offsets removed, digital columns, one row per tsv_downsample samples (0 counts as 1).
TEST(MathCore, SavedTableOfTheData)
{
    struct Case {
        const char* downsample; // null: key missing
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {nullptr, {"0\t-1\t10\t0", "0.5\t1\t20\t1", "1\t3\t30\t1", "1.5\t5\t40\t0"}},
        {"2", {"0\t0\t15\t1", "1\t4\t35\t1"}},
        {"0", {"0\t-1\t10\t0", "0.5\t1\t20\t1", "1\t3\t30\t1", "1.5\t5\t40\t0"}},
        {"x", {"0\t-1\t10\t0", "0.5\t1\t20\t1", "1\t3\t30\t1", "1.5\t5\t40\t0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downsample ? c.downsample : "(missing)");
        auto block = channel_block(
            {{{1.0f, 3.0f, 5.0f, 7.0f}, {{0, 2.0f}}, "w1"}, {{0.0f, 0.0f, 0.0f, 0.0f}, {}, "gone"},
             {{10.0f, 20.0f, 30.0f, 40.0f}, {}, "w3"}},
            1, 2);
        block->a(1).clear();
        block->d(0).intervals().add(Intrvl<float>(1.0f, 2.0f));
        auto core = orv_core::make("math", "math", "main");
        Unit unit(std::make_unique<ORV_Event>(*block));
        std::vector<Conf_Entry> conf = {{"global", "save_tsv", "True"}};
        if (c.downsample)
            conf.push_back({"global", "tsv_downsample", c.downsample});
        unit.conf("math.conf", conf);
        ASSERT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
        const auto saved = unit.all<ORV_TXT>("save");
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0]->filename(), "2010-05-12-13-45-30-123.txt");
        std::vector<std::string> lines = {"t\tA01:w1\tA03:w3\tD01:d1"};
        lines.insert(lines.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(saved[0]->object_lines(), lines);
    }
}

// Block mode and chop mode of the event splitter.
#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_txt.h"
#include "utils/convert.h"

#include "tsplit_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string acq_prefix = prefix("tsplit", "main", "ORV_TSplit_Core::process_acqdata()");
constexpr uint32_t rate = 64;

std::vector<Conf_Entry> block_conf(const std::string& length, const std::string& prepend,
                                   const std::vector<Conf_Entry>& more = {})
{
    return with({{"global", "block_mode", "true"},
                 {"block", "block_length__s", length},
                 {"block", "prepend__s", prepend},
                 {"trigger_above__V", "ch1", "0.5"},
                 {"conditions", "condition1", "1"}},
                more);
}

// A passage of a few samples inside second `second` of the stream.
Passage in_second(const uint32_t& second)
{
    return {second * rate + 5, second * rate + 20, 1.0f, {0}};
}

Logged info(const std::string& message)
{
    return {8, acq_prefix, message};
}

} // namespace

// Unconditional: every fourth 1-s block completes a 4-s event, which follows the block
// under "data"; the blocks themselves travel on.
TEST(TSplitBlock, UnconditionalEmitsEveryFullBuffer)
{
    Splitter s({.rate = rate});
    const auto conf = with(block_conf("4", "0"), {{"block", "unconditional", "true"}});
    for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        Unit unit = s.feed(rate, i == 0 ? &conf : nullptr);
        EXPECT_TRUE(has_log(*unit, {}, false));
        ASSERT_EQ(unit.count("data"), i % 4 == 3 ? 2u : 1u);
        const auto block = dynamic_cast<ORV_ACQ_Data*>((*unit)["data"][0]);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->block_number(), i);
        if (i % 4 != 3)
            continue;
        const auto event = dynamic_cast<ORV_Event*>((*unit)["data"][1]);
        ASSERT_NE(event, nullptr);
        expect_cut(*event, s.stream, (i - 3) * rate, (i + 1) * rate - 1);
        EXPECT_EQ(event->acq_data.block_number(), i);
        EXPECT_EQ(event->confs.count("tsplit"), 1u);
        EXPECT_TRUE(event->diagnostics.empty());
    }
}

// Blocks that do not add up to the length never make an event; a block that would
// carry the buffer past it starts a new buffer, so the buffer stays bounded and a
// block of exactly the length is an event of its own.
TEST(TSplitBlock, UnconditionalBufferStartsAgainPastTheLength)
{
    Splitter s({.rate = rate});
    const auto conf = with(block_conf("4", "0"), {{"block", "unconditional", "true"}});
    // Seconds of each block and the second at which the event it completes starts.
    const struct {
        uint32_t seconds;
        int event_from;
    } blocks[] = {{3, -1}, {3, -1}, {4, 6}, {1, -1}, {2, -1}, {1, 10}};
    for (size_t i = 0; i < std::size(blocks); ++i) {
        SCOPED_TRACE(i);
        Unit unit = s.feed(blocks[i].seconds * rate, i == 0 ? &conf : nullptr);
        ASSERT_EQ(unit.count("data"), blocks[i].event_from < 0 ? 1u : 2u);
        if (blocks[i].event_from >= 0)
            expect_cut(*dynamic_cast<ORV_Event*>((*unit)["data"][1]), s.stream, blocks[i].event_from * rate,
                       s.stream.position() - 1);
    }
}

// Triggered block mode with 1-s blocks, 8-s events and 1 s kept before: the log
// follows the event's growth; an event lasts at least 8 s and ends 1 s after the last
// block that fired; the second of the event before the block that fired comes first.
TEST(TSplitBlock, TriggeredEventsGrowFromTheBlockThatFired)
{
    Splitter s({.rate = rate, .passages = {in_second(10), in_second(20), in_second(23), in_second(26)}});
    const auto conf = block_conf("8", "1");
    std::vector<std::vector<Logged>> logs;
    std::vector<std::pair<uint32_t, const ORV_Event*>> events;
    std::vector<Unit> units;
    for (uint32_t i = 0; i < 30; ++i) {
        units.push_back(s.feed(rate, i == 0 ? &conf : nullptr));
        logs.push_back(logged(*units.back()));
        EXPECT_FALSE(units.back()->error_flag);
        for (const ORV_Event* e : units.back().all<ORV_Event>("data"))
            events.emplace_back(i, e);
        EXPECT_EQ(units.back().count("data"), i == 16 || i == 27 ? 1u : 0u) << i;
    }
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_TRUE(logs[i].empty()) << i;
    EXPECT_EQ(logs[10], (std::vector<Logged>{info("Triggered"), info("2/8 blocks")}));
    for (uint32_t i = 11; i < 16; ++i)
        EXPECT_EQ(logs[i], std::vector<Logged>{info(std::to_string(i - 8) + "/8 blocks")});
    EXPECT_EQ(logs[16], std::vector<Logged>{info("8/8 blocks, done")});
    for (uint32_t i = 17; i < 20; ++i)
        EXPECT_TRUE(logs[i].empty()) << i;
    // Fired again in its 5th second (8 s still do) and in its 8th (9 s needed).
    const std::vector<std::vector<Logged>> second = {
        {info("Triggered"), info("2/8 blocks")}, {info("3/8 blocks")}, {info("4/8 blocks")},
        {info("Triggered"), info("5/8 blocks")}, {info("6/8 blocks")}, {info("7/8 blocks")},
        {info("Triggered"), info("8/8 blocks")}, {info("9/9 blocks, done")},
    };
    for (uint32_t i = 0; i < second.size(); ++i)
        EXPECT_EQ(logs[20 + i], second[i]) << 20 + i;

    ASSERT_EQ(events.size(), 2u);
    expect_cut(*events[0].second, s.stream, 9 * rate, 17 * rate - 1);
    EXPECT_EQ(events[0].second->acq_data.block_number(), 16u);
    expect_cut(*events[1].second, s.stream, 19 * rate, 28 * rate - 1);
    // The diagnostics show the whole event as evaluated.
    const ORV_ACQ_Data& diag = events[0].second->diagnostics.at("tsplit");
    const ORV_ACQ_Digital_Data& whole = diag.d(diag.number_of_digital_channels() - 1);
    EXPECT_EQ(on_intervals(whole), (std::vector<std::pair<float, float>>{{float(rate + 5), float(rate + 20)}}));
}

// Without a second kept before, an event starts with the block that fired; a block
// number that does not rise drops the unfinished event.
TEST(TSplitBlock, TriggeredWithoutPrependAndRestarts)
{
    Splitter s({.rate = rate, .passages = {in_second(3), in_second(12)}});
    const auto conf = block_conf("2", "0", {{"global", "no_diags", "true"}});
    std::vector<const ORV_Event*> events;
    std::vector<Unit> units;
    for (uint32_t i = 0; i < 8; ++i) {
        units.push_back(s.feed(rate, i == 0 ? &conf : nullptr));
        for (const ORV_Event* e : units.back().all<ORV_Event>("data"))
            events.push_back(e);
    }
    ASSERT_EQ(events.size(), 1u);
    expect_cut(*events[0], s.stream, 3 * rate, 5 * rate - 1);
    EXPECT_TRUE(events[0]->diagnostics.empty());

    // Seconds 12 and 13 would make an event, but 13 arrives with an old number.
    Unit fired = s.run(s.stream.block(12 * rate, rate, 100));
    EXPECT_EQ(logged(*fired), (std::vector<Logged>{info("Triggered"), info("1/2 blocks")}));
    Unit old = s.run(s.stream.block(13 * rate, rate, 100));
    EXPECT_TRUE(logged(*old).empty());
    EXPECT_EQ(old.count("data"), 0u);
}

// An event that keeps firing, or whose diagnostics keep failing, goes under "dump" once
// the buffer passes the maximum event length.
TEST(TSplitBlock, BufferIsBounded)
{
    {
        Splitter s({.rate = rate, .passages = {{0, 1000 * rate, 1.0f, {0}}}});
        const auto conf = block_conf("8", "1", {{"global", "max_event_length__s", "10"}});
        for (uint32_t i = 0; i < 10; ++i)
            EXPECT_EQ(s.feed(rate, i == 0 ? &conf : nullptr).count("dump"), 0u) << i;
        Unit unit = s.feed(rate);
        EXPECT_TRUE(has_log(*unit, {info("Maximum event length exceeded")}, true));
        const auto dumped = unit.all<ORV_ACQ_Data>("dump");
        ASSERT_EQ(dumped.size(), 1u);
        EXPECT_EQ(dumped[0]->number_of_samples(), 11 * rate);
        EXPECT_EQ(logged(*s.feed(rate)), (std::vector<Logged>{info("Triggered"), info("1/8 blocks")}));
    }
    {
        Splitter s({.rate = rate, .passages = {in_second(1)}});
        const auto conf =
            block_conf("8", "1", {{"global", "max_event_length__s", "10"}, {"trigger_above__V", "ch2", "1"}});
        const Logged missing = {128, acq_prefix,
                                "Channel 2 (specified in trigger_above__V section in conf) not present in data"};
        for (uint32_t i = 0; i < 8; ++i)
            s.feed(rate, i == 0 ? &conf : nullptr);
        // Seconds 9 and 10 retry the event, second 11 passes the maximum length.
        for (uint32_t i = 8; i <= 9; ++i) {
            Unit unit = s.feed(rate);
            EXPECT_TRUE(has_log(*unit, {info(std::to_string(i + 1) + "/8 blocks, done"), missing}, true)) << i;
            EXPECT_EQ(unit.count("data") + unit.count("dump"), 0u);
        }
        Unit unit = s.feed(rate);
        EXPECT_TRUE(has_log(*unit, {info("11/8 blocks, done"), missing, info("Maximum event length exceeded")}, true));
        EXPECT_EQ(unit.count("dump"), 1u);
        EXPECT_TRUE(logged(*s.feed(rate)).empty());
    }
}

// Chop mode: consecutive events of exactly the chop length, remainder dropped; each a
// full copy of the source (vehicles outside its stretch included) but for its samples
// and diagnostics; each table named after its own event.
TEST(TSplitBlock, ChopCutsEventsIntoEqualPieces)
{
    const Block_Stream stream({.rate = rate, .ripple = 0.25f});
    auto source = std::make_unique<ORV_Event>(*stream.block(0, 10 * rate + 7, 42));
    source->vehicles.resize(3);
    source->texts["note"] = "kept";
    source->diagnostics["other"] = ORV_ACQ_Data();
    source->confs["other"] = ORV_Conf();
    Unit unit(std::move(source));
    unit.conf("tsplit.conf", {{"global", "chop_mode", "true"},
                              {"chop", "block_length__s", "4"},
                              {"global", "save_txt_files", "true"}});
    Splitter s({.rate = rate});
    EXPECT_EQ(s.core->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit, {}, false));
    const auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 2u);
    for (size_t k = 0; k < events.size(); ++k) {
        expect_cut(*events[k], stream, k * 4 * rate, (k + 1) * 4 * rate - 1);
        EXPECT_EQ(events[k]->acq_data.block_number(), 42u);
        EXPECT_EQ(events[k]->vehicles.size(), 3u);
        EXPECT_EQ(events[k]->texts.at("note"), "kept");
        EXPECT_EQ(events[k]->confs.count("other"), 1u);
        EXPECT_TRUE(events[k]->diagnostics.empty());
    }
    const auto texts = unit.all<ORV_TXT>("save");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0]->filename(), texts[1]->filename());
    EXPECT_EQ(texts[1]->filename(), Convert::strip_extension(events[1]->acq_data.filename()) + ".txt");

    Unit shorter(std::make_unique<ORV_Event>(*stream.block(0, 4 * rate - 1, 1)));
    EXPECT_EQ(s.core->process(shorter.get()), 0);
    EXPECT_EQ(shorter.count("data"), 0u);
}

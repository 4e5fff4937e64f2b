// Quiet blocks for power spectra (PSDP mode) of the event splitter.
#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"

#include "tsplit_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string psdp_prefix = prefix("tsplit", "main", "ORV_TSplit_Core::process_psdp()");
// 5.998 s untriggered shown with three digits.
const Logged too_long = {8, psdp_prefix, "Length of untriggered data 6s less than required 6s in PSDP mode"};

std::vector<Conf_Entry> psdp_conf(const std::vector<Conf_Entry>& more)
{
    return with({{"global", "psdp_mode", "true"},
                 {"psdp", "block_length__s", "8"},
                 {"trigger_above__V", "ch1", "0.5"},
                 {"conditions", "condition1", "1"}},
                more);
}

// Feeds blocks of `block` samples until a unit carries something, at most 20
// units; returns that unit and the number of units fed.
std::pair<Unit, uint32_t> feed_until_output(Splitter& s, const uint32_t& block, const std::vector<Conf_Entry>& conf)
{
    for (uint32_t i = 1;; ++i) {
        Unit unit = s.feed(block, i == 1 ? &conf : nullptr);
        if (unit.count("data") + unit.count("dump") > 0 || i == 20)
            return {std::move(unit), i};
        EXPECT_TRUE(has_log(*unit, {}, false)) << i;
    }
}

} // namespace

// 8-s pieces at 512 Hz (4096 samples) with 75 % required quiet: up to 1024 triggered
// samples pass, 1025 do not; the rejection says why, and the piece goes under "dump"
// only with dump_unused_data, whose setting is the log entry's flag.
TEST(TSplitPsdp, ShareOfTriggeredSamples)
{
    const struct {
        uint32_t triggered;
        bool dump_unused;
        bool accepted;
    } cases[] = {{1024, false, true}, {1025, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.triggered);
        Splitter s({.rate = 512, .passages = {{1000, 1000 + c.triggered, 1.0f, {0}}}});
        const auto conf = psdp_conf({{"psdp", "min_length__%", "75"},
                                     {"psdp", "dump_unused_data", c.dump_unused ? "true" : "false"}});
        auto [unit, units] = feed_until_output(s, 512, conf);
        EXPECT_EQ(units, 8u);
        const auto events = unit.all<ORV_Event>(c.accepted ? "data" : "dump");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->acq_data.number_of_samples(), 4096u);
        EXPECT_EQ(events[0]->acq_data.block_number(), 7u);
        EXPECT_EQ(events[0]->confs.count("tsplit"), 1u);
        EXPECT_EQ(events[0]->diagnostics.count("tsplit"), 1u);
        if (c.accepted)
            EXPECT_TRUE(has_log(*unit, {}, false));
        else
            EXPECT_TRUE(has_log(*unit, {too_long}, true));
    }
    // Without dump_unused_data the rejected piece is only logged.
    Splitter s({.rate = 512, .passages = {{1000, 2025, 1.0f, {0}}}});
    const auto conf = psdp_conf({{"psdp", "min_length__%", "75"}});
    for (uint32_t i = 0; i < 7; ++i)
        s.feed(512, i == 0 ? &conf : nullptr);
    Unit rejected = s.feed(512);
    EXPECT_TRUE(has_log(*rejected, {too_long}, false));
    EXPECT_EQ(rejected.count("data") + rejected.count("dump"), 0u);
}

// An accepted piece has its triggered stretches (right end excluded) set to each
// usable channel's offset at sample 0, 0 without offsets; a channel with invalid
// stretches keeps its samples; the diagnostics show the samples as collected.
TEST(TSplitPsdp, TriggeredStretchesBecomeTheOffset)
{
    Splitter s({.rate = 64, .analogue = 3, .base = 2.0f, .passages = {{100, 110, 1.0f, {0, 1, 2}}}});
    const auto conf = psdp_conf({{"psdp", "block_length__s", "4"}, {"psdp", "min_length__%", "50"}});
    Unit unit;
    for (uint32_t i = 0; i < 2; ++i) {
        auto block = s.stream.next(128);
        block->a(1).offsets().clear();
        block->a(2).intervals().add(Intrvl<unsigned int>(0, 3));
        unit = s.run(std::move(block), i == 0 ? &conf : nullptr);
    }
    const auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    const ORV_ACQ_Data& data = events[0]->acq_data;
    ASSERT_EQ(data.number_of_samples(), 256u);
    const float expected_level[] = {2.0f, 0.0f};
    for (unsigned c = 0; c < 3; ++c)
        for (uint32_t i = 95; i < 115; ++i) {
            const bool overwritten = c < 2 && i >= 100 && i < 110;
            EXPECT_EQ(data.a(c)[i], overwritten ? expected_level[c] : s.stream.sample(c, i)) << c << " " << i;
        }
    EXPECT_EQ(events[0]->diagnostics.at("tsplit").a(0)[105], s.stream.sample(0, 105));
}

// Pieces are at least the block length: 3-s blocks make 9-s pieces, a length of 0
// makes every block a piece; nothing triggered passes unchanged.
TEST(TSplitPsdp, PieceLengths)
{
    const struct {
        std::string length;
        uint32_t block;
        uint32_t units;
    } cases[] = {{"8", 3 * 64, 3}, {"0", 64, 1}, {"1", 64, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Splitter s({.rate = 64});
        auto [unit, units] = feed_until_output(s, c.block, psdp_conf({{"psdp", "block_length__s", c.length}}));
        EXPECT_EQ(units, c.units);
        const auto events = unit.all<ORV_Event>("data");
        ASSERT_EQ(events.size(), 1u);
        expect_cut(*events[0], s.stream, 0, s.stream.position() - 1);
    }
}

// Unusable trigger channels reject the piece before drifted ones are looked at.
TEST(TSplitPsdp, UnusableChannelsReject)
{
    const struct {
        bool invalid;
        bool drifted;
        const char* message;
    } cases[] = {
        {true, true, "Invalid data or missing offset in channel(s) 2, skipping this block"},
        {false, true, "Channels 1 have drifted, skipping them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Splitter s({.rate = 64, .analogue = 2});
        const auto conf = psdp_conf({{"psdp", "block_length__s", "1"},
                                     {"trigger_above__V", "ch2", "0.5"},
                                     {"psdp", "dump_unused_data", "true"},
                                     {"global", "no_diags", "true"}});
        auto block = s.stream.next(64);
        if (c.invalid)
            block->a(1).offsets().clear();
        if (c.drifted)
            block->a(0).offsets()[63] = 1.0f;
        Unit unit = s.run(std::move(block), &conf);
        EXPECT_TRUE(has_log(*unit, {{8, psdp_prefix, c.message}}, true));
        const auto dumped = unit.all<ORV_Event>("dump");
        ASSERT_EQ(dumped.size(), 1u);
        EXPECT_TRUE(dumped[0]->diagnostics.empty());
    }
}

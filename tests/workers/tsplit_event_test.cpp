// Splitting of incoming events at quiet gaps by the event splitter.
#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"

#include "tsplit_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string event_prefix = prefix("tsplit", "main", "ORV_TSplit_Core::process_event()");

// An event of n stream samples carrying things a split does not keep.
std::unique_ptr<ORV_Event> source_event(const Block_Stream& stream, const uint32_t& n)
{
    auto event = std::make_unique<ORV_Event>(*stream.block(0, n, 9));
    event->vehicles.resize(2);
    event->texts["site"] = "north";
    event->confs["other"] = ORV_Conf();
    event->diagnostics["other"] = ORV_ACQ_Data();
    return event;
}

Unit split(Splitter& s, std::unique_ptr<ORV_Event> event, const std::vector<Conf_Entry>* conf = &basic)
{
    Unit unit(std::move(event));
    if (conf)
        unit.conf("tsplit.conf", *conf);
    EXPECT_EQ(s.core->process(unit.get()), 0);
    return unit;
}

} // namespace

// The candidate gaps (after the first, at least m long) decide the pieces: the last
// candidate only ends the last piece; each split keeps m quiet samples on both sides,
// so pieces around a gap shorter than 2m overlap.
TEST(TSplitEvent, PiecesBetweenCandidateGaps)
{
    const struct {
        const char* name;
        std::vector<Passage> passages;
        uint32_t n;
        std::vector<std::pair<uint32_t, uint32_t>> pieces;
    } cases[] = {
        {"two vehicles, long quiet end",
         {{1000, 1200, 1.0f, {0}}, {2000, 2100, 1.0f, {0}}},
         3000,
         {{0, 1456}, {1744, 2999}}},
        {"short quiet end", {{1000, 1200, 1.0f, {0}}, {2000, 2100, 1.0f, {0}}}, 2300, {{0, 2299}}},
        {"only the end is long", {{1000, 1200, 1.0f, {0}}}, 3000, {{0, 2999}}},
        {"gap of exactly m", {{1000, 1200, 1.0f, {0}}, {1456, 1500, 1.0f, {0}}}, 3000, {{0, 1456}, {1200, 2999}}},
        {"gap shorter than 2m", {{1000, 1200, 1.0f, {0}}, {1500, 1600, 1.0f, {0}}}, 3000, {{0, 1456}, {1244, 2999}}},
        {"starts triggered", {{0, 100, 1.0f, {0}}, {1000, 1100, 1.0f, {0}}}, 3000, {{0, 2999}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Splitter s({.rate = 512, .passages = c.passages});
        Unit unit = split(s, source_event(s.stream, c.n));
        EXPECT_TRUE(has_log(*unit, {}, false));
        const auto events = unit.all<ORV_Event>("data");
        ASSERT_EQ(events.size(), c.pieces.size());
        for (size_t k = 0; k < events.size(); ++k) {
            expect_cut(*events[k], s.stream, c.pieces[k].first, c.pieces[k].second);
            EXPECT_EQ(events[k]->acq_data.block_number(), k);
            EXPECT_EQ(events[k]->texts, (std::map<std::string, std::string>{{"site", "north"}}));
            EXPECT_TRUE(events[k]->vehicles.empty());
            EXPECT_EQ(events[k]->confs.size(), 1u);
            EXPECT_EQ(events[k]->confs.count("tsplit"), 1u);
            ASSERT_EQ(events[k]->diagnostics.size(), 1u);
            // The whole set's runs, moved to the piece's first sample.
            const ORV_ACQ_Data& diag = events[k]->diagnostics.at("tsplit");
            const auto runs = on_intervals(diag.d(diag.number_of_digital_channels() - 1));
            ASSERT_EQ(runs.size(), c.passages.size());
            for (size_t i = 0; i < runs.size(); ++i)
                EXPECT_EQ(runs[i], std::make_pair(float(c.passages[i].first) - float(c.pieces[k].first),
                                                  float(c.passages[i].last) - float(c.pieces[k].first)));
        }
    }
}

// An event in which nothing triggers is dropped without a word; one without a
// candidate gap travels on as it is, numbered from the same counter as the pieces.
TEST(TSplitEvent, DroppedOrPassedOn)
{
    Splitter s({.rate = 512, .passages = {{1000, 1200, 1.0f, {0}}}});
    Unit quiet = split(s, std::make_unique<ORV_Event>(*Block_Stream({.rate = 512}).block(0, 3000, 1)));
    EXPECT_TRUE(has_log(*quiet, {}, false));
    EXPECT_EQ(quiet.count("data"), 0u);

    for (uint32_t number = 0; number < 2; ++number) {
        auto event = source_event(s.stream, 1300);
        ORV_Event* kept = event.get();
        Unit unit = split(s, std::move(event), nullptr);
        ASSERT_EQ(unit.count("data"), 1u);
        EXPECT_EQ((*unit)["data"][0], kept);
        EXPECT_EQ(kept->acq_data.block_number(), number);
        EXPECT_EQ(kept->vehicles.size(), 2u);
    }
    Unit split_unit = split(s, source_event(s.stream, 3000), nullptr);
    const auto events = split_unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->acq_data.block_number(), 2u);
}

// Unusable and drifted trigger channels are reported and take no part; a trigger
// channel the event lacks stops the splitting at the first piece.
TEST(TSplitEvent, UnusableAndMissingChannels)
{
    Splitter s({.rate = 512, .analogue = 3, .passages = {{1000, 1200, 1.0f, {0}}, {2000, 2100, 1.0f, {0}}}});
    const auto conf = with(basic, {{"trigger_above__V", "ch2", "-0.5"}, {"trigger_above__V", "ch3", "0.5"}});
    auto event = source_event(s.stream, 3000);
    event->acq_data.a(2).offsets().clear();
    event->acq_data.a(1).offsets()[2999] = 3.0f;
    Unit unit = split(s, std::move(event), &conf);
    EXPECT_TRUE(has_log(*unit,
                        {{8, event_prefix, "Invalid data or missing offset in channel(s) 3, skipping them"},
                         {8, event_prefix, "Channel(s) 2 have drifted, skipping them"}},
                        false));
    EXPECT_EQ(unit.all<ORV_Event>("data").size(), 2u);

    const auto missing = with(basic, {{"trigger_below__V", "ch4", "0.5"}});
    Unit stopped = split(s, source_event(s.stream, 3000), &missing);
    const Logged missing_channel = {
        128, event_prefix, "Channel 4 (specified in trigger_below__V section in conf) not present in data"};
    EXPECT_TRUE(has_log(*stopped, {missing_channel}, true));
    EXPECT_EQ(stopped.count("data"), 0u);
}

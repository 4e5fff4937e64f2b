// The channel selection core ("csplit") and the channel clearing core ("cclear").
#include "workers/orv_core_factory.h"

#include "orv/orv_event.h"
#include "orv/orv_messages.h"
#include "orv/orv_txt.h"
#include "orv/orv_vehicle.h"

#include "channel_block.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Four analogue channels labelled a1 to a4 with distinct samples, offsets and invalid
// ranges, and two digital channels d1 and d2; channel d2 is on over [10, 20].
std::unique_ptr<ORV_ACQ_Data> four_channels()
{
    std::vector<Analogue> channels;
    for (unsigned i = 1; i <= 4; ++i) {
        const auto v = static_cast<float>(i);
        channels.push_back({std::vector<float>(32, v), {{0, v / 10}}, "a" + std::to_string(i),
                            "channel " + std::to_string(i), Ranges{{i, i + 1}}});
    }
    auto block = channel_block(channels, 2);
    block->d(1).intervals().add(Intrvl<float>(10.0f, 20.0f));
    return block;
}

std::vector<std::string> digital_labels(const ORV_ACQ_Data& block)
{
    std::vector<std::string> labels;
    for (unsigned j = 0; j < block.number_of_digital_channels(); ++j)
        labels.push_back(block.d(j).name());
    return labels;
}

Logged csplit_error(const std::string& signature, const std::string& message)
{
    return {128, prefix("csplit", "main", signature), message};
}

Logged cclear_error(const std::string& signature, const std::string& message)
{
    return {128, prefix("cclear", "main", signature), message};
}

} // namespace

// ---------------------------------------------------------------------------
// Channel selection

TEST(CSplitCore, SelectedChannelsInTheirOrder)
{
    struct Case {
        std::optional<std::string> analogue; // nullopt: key missing
        std::optional<std::string> digital;
        std::vector<std::string> analogue_out;
        std::vector<std::string> digital_out;
    };
    const Case cases[] = {
        {"3,1", "none", {"a3", "a1"}, {}},
        {"1,1", std::nullopt, {"a1", "a1"}, {}},
        {"1,9", "2", {"a1"}, {"d2"}},
        {"0,2", "2,1,2", {"a2"}, {"d2", "d1", "d2"}},
        {"1,,2", ",2,", {"a1", "a2"}, {"d2"}},
        {"all", "all", {"a1", "a2", "a3", "a4"}, {"d1", "d2"}},
        {std::nullopt, std::nullopt, {}, {}},
        {"", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.analogue.value_or("(missing)") + " / " + c.digital.value_or("(missing)"));
        auto source = four_channels();
        const ORV_ACQ_Data original = *source;
        std::vector<Conf_Entry> conf = {{"other", "analogue_channels", "1"}};
        if (c.analogue)
            conf.push_back({"global", "analogue_channels", *c.analogue});
        if (c.digital)
            conf.push_back({"global", "digital_channels", *c.digital});
        auto core = orv_core::make("csplit", "csplit", "main");
        Unit unit(std::move(source));
        unit.conf("csplit.conf", conf);
        ASSERT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
        const auto blocks = unit.all<ORV_ACQ_Data>("data");
        ASSERT_EQ(blocks.size(), 1u);
        const ORV_ACQ_Data& b = *blocks[0];
        EXPECT_EQ(analogue_labels(b), c.analogue_out);
        EXPECT_EQ(digital_labels(b), c.digital_out);
        // Whole copies of the chosen channels, and the block's own members.
        for (unsigned k = 0; k < b.number_of_analogue_channels(); ++k) {
            const unsigned from = static_cast<unsigned>(b.a(k).name()[1] - '1');
            EXPECT_EQ(analogue_of(b.a(k)), analogue_of(original.a(from)));
        }
        for (unsigned k = 0; k < b.number_of_digital_channels(); ++k) {
            const unsigned from = static_cast<unsigned>(b.d(k).name()[1] - '1');
            EXPECT_EQ(b.d(k).intervals().size(), original.d(from).intervals().size());
        }
        EXPECT_EQ(b.number_of_samples(), 32u);
        EXPECT_EQ(b.sampling_rate(), 100u);
        EXPECT_EQ(b.block_number(), 7u);
        EXPECT_EQ(anchors_of(b), anchors_of(original));
    }
}

TEST(CSplitCore, CopiesTheBlocksTemperaturesAndDigitalIntervals)
{
    auto source = four_channels();
    source->set_temp_and_volt(temperatures({{"T2", 7.5f}}));
    auto core = orv_core::make("csplit", "csplit", "main");
    Unit unit(std::move(source));
    unit.add("conf", global_conf("csplit.conf", {{"digital_channels", "2"}}));
    ASSERT_EQ(core->process(unit.get()), 0);
    const ORV_ACQ_Data& b = *unit.all<ORV_ACQ_Data>("data").at(0);
    EXPECT_EQ(b.temp_and_volt().temp("T2"), 7.5f);
    ASSERT_EQ(b.number_of_digital_channels(), 1u);
    ASSERT_EQ(b.d(0).intervals().size(), 1u);
    EXPECT_EQ(b.d(0).intervals()[0].l(), 10.0f);
    EXPECT_EQ(b.d(0).intervals()[0].r(), 20.0f);
}

TEST(CSplitCore, AllMeansTheFirst1024Channels)
{
    auto core = orv_core::make("csplit", "csplit", "main");
    Unit unit(channel_block(std::vector<Analogue>(1030, Analogue{{1.0f}})));
    unit.add("conf", global_conf("csplit.conf", {{"analogue_channels", "all"}}));
    ASSERT_EQ(core->process(unit.get()), 0);
    EXPECT_EQ(unit.all<ORV_ACQ_Data>("data").at(0)->number_of_analogue_channels(), 1024u);
}

TEST(CSplitCore, AnEventIsReplacedByAnEventOfTheSelectedChannelsAlone)
{
    auto event = std::make_unique<ORV_Event>(*four_channels());
    event->vehicles.resize(2);
    event->texts["note"] = "dropped";
    auto core = orv_core::make("csplit", "csplit", "main");
    Unit unit(std::move(event));
    unit.add("data", std::make_unique<ORV_TXT>("second data object"));
    unit.add("conf", global_conf("csplit.conf", {{"analogue_channels", "2"}}));
    ASSERT_EQ(core->process(unit.get()), 0);
    const auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(analogue_labels(events[0]->acq_data), std::vector<std::string>{"a2"});
    EXPECT_TRUE(events[0]->vehicles.empty());
    EXPECT_TRUE(events[0]->texts.empty());
}

TEST(CSplitCore, ValuesThatAreNoListsAreRefused)
{
    for (const std::string value : {"ALL", "None", "1, 2", "-1", "1;2", "+1"}) {
        SCOPED_TRACE(value);
        auto core = orv_core::make("csplit", "csplit", "main");
        Unit unit(four_channels());
        unit.add("conf", global_conf("csplit.conf", {{"analogue_channels", value}, {"digital_channels", "1"}}));
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit,
                            {csplit_error("ORV_CSplit_Core::load_conf()",
                                          "Invalid value 'global:analogue_channels=" + value + "' in conf"),
                             csplit_error("ORV_CSplit_Core::process_oru()", "Conf not loaded")},
                            true));
        EXPECT_EQ(unit.all<ORV_ACQ_Data>("data").at(0)->number_of_analogue_channels(), 4u);
    }

    // A later bad list leaves the core loaded, with that list empty.
    auto core = orv_core::make("csplit", "csplit", "main");
    Unit good;
    good.add("conf", global_conf("csplit.conf", {{"analogue_channels", "1"}, {"digital_channels", "1"}}));
    EXPECT_EQ(core->process(good.get()), 0);
    EXPECT_TRUE(has_log(*good, {}, false));
    Unit bad(four_channels());
    bad.add("conf", global_conf("csplit.conf", {{"analogue_channels", "2"}, {"digital_channels", "x"}}));
    EXPECT_EQ(core->process(bad.get()), 0);
    EXPECT_TRUE(has_log(*bad,
                        {csplit_error("ORV_CSplit_Core::load_conf()",
                                      "Invalid value 'global:digital_channels=x' in conf")},
                        true));
    const ORV_ACQ_Data& b = *bad.all<ORV_ACQ_Data>("data").at(0);
    EXPECT_EQ(analogue_labels(b), std::vector<std::string>{"a2"});
    EXPECT_EQ(b.number_of_digital_channels(), 0u);
}

// The entry: configuration asked for before data, flush, and data of another class.
TEST(CSplitCore, Entry)
{
    const Logged not_loaded = csplit_error("ORV_CSplit_Core::process_oru()", "Conf not loaded");
    auto core = orv_core::make("csplit", "csplit", "main");
    Unit empty;
    EXPECT_EQ(core->process(empty.get()), 0);
    EXPECT_TRUE(has_log(*empty, {not_loaded}, true));

    Unit flush(std::make_unique<ORV_MSG_Flush_After_Replay>());
    flush.add("conf", global_conf("csplit.conf", {{"analogue_channels", "1"}}));
    EXPECT_EQ(core->process(flush.get()), 0);
    EXPECT_TRUE(has_log(*flush, {}, false));
    EXPECT_EQ(flush.all<ORV_MSG_Flush_After_Replay>("data").size(), 1u);

    Unit other(std::make_unique<ORV_TXT>("text"));
    other.add("conf", global_conf("csplit.conf", {{"analogue_channels", "1"}}));
    EXPECT_EQ(core->process(other.get()), -1);
    EXPECT_TRUE(has_log(*other, {csplit_error("ORV_CSplit_Core::select_channels()", "Invalid data")}, true));
    EXPECT_EQ(other.all<ORV_TXT>("data").at(0)->object_lines(), std::vector<std::string>{"text"});
}

// ---------------------------------------------------------------------------
// Channel clearing

TEST(CClearCore, ListedChannelsAreEmptiedInPlace)
{
    struct Case {
        std::optional<std::string> value; // nullopt: key missing
        std::vector<bool> cleared;
    };
    const Case cases[] = {
        {"2", {false, true, false}},
        {"3,,1,3", {true, false, true}},
        {"all", {true, true, true}},
        {"0,7", {false, false, false}},
        {"", {false, false, false}},
        {"none", {false, false, false}},
        {std::nullopt, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(missing)"));
        std::vector<Analogue> in;
        for (unsigned i = 1; i <= 3; ++i)
            in.push_back({std::vector<float>(512, static_cast<float>(i)), {{0, 0.5f}}, "a" + std::to_string(i),
                          "desc", Ranges{{3, 4}}});
        auto block = channel_block(in, 1);
        block->a(1).set_factor(2.5f);
        block->d(0).intervals().add(Intrvl<float>(1.0f, 2.0f));
        auto core = orv_core::make("cclear", "cclear", "main");
        Unit unit(std::move(block));
        std::vector<Conf_Entry> conf = {{"global", "other", "1"}};
        if (c.value)
            conf.push_back({"global", "clear_analogue_channels", *c.value});
        unit.conf("cclear.conf", conf);
        ASSERT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
        const ORV_ACQ_Data& b = *unit.all<ORV_ACQ_Data>("data").at(0);
        EXPECT_EQ(b.number_of_samples(), 512u);
        std::vector<Analogue> expected = in;
        for (size_t i = 0; i < expected.size(); ++i)
            if (c.cleared[i])
                expected[i] = Analogue{{}, {}, in[i].label, in[i].description};
        EXPECT_EQ(analogue_of(b), expected);
        EXPECT_EQ(b.a(1).factor(), 2.5f);
        EXPECT_EQ(b.d(0).intervals().size(), 1u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(b.a(i).empty(), c.cleared[i]) << i;
    }
}

TEST(CClearCore, AnEventIsClearedInPlaceAndKeepsItsContents)
{
    auto event = std::make_unique<ORV_Event>(*channel_block({{{1.0f, 2.0f}}, {{3.0f, 4.0f}}}));
    event->vehicles.resize(1);
    const ORV_Event* const original = event.get();
    auto core = orv_core::make("cclear", "cclear", "main");
    Unit unit(std::move(event));
    unit.add("conf", global_conf("cclear.conf", {{"clear_analogue_channels", "1"}}));
    ASSERT_EQ(core->process(unit.get()), 0);
    const auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], original);
    EXPECT_EQ(events[0]->vehicles.size(), 1u);
    EXPECT_EQ(analogue_of(events[0]->acq_data), (std::vector<Analogue>{{}, {{3.0f, 4.0f}}}));
}

TEST(CClearCore, RefusalsAndTheEntry)
{
    const Logged not_loaded = cclear_error("ORV_CClear_Core::process_oru()", "Conf not loaded");
    auto core = orv_core::make("cclear", "cclear", "main");

    // Never loaded: the bad value and then "Conf not loaded", also without data.
    Unit bad;
    bad.add("conf", global_conf("cclear.conf", {{"clear_analogue_channels", "2, 3"}}));
    EXPECT_EQ(core->process(bad.get()), 0);
    EXPECT_TRUE(has_log(*bad,
                        {cclear_error("ORV_CClear_Core::load_conf()",
                                      "Invalid value 'global:clear_analogue_channels=2, 3' in conf"),
                         not_loaded},
                        true));

    Unit flush(std::make_unique<ORV_MSG_Flush_After_Replay>());
    flush.add("conf", global_conf("cclear.conf", {{"clear_analogue_channels", "1"}}));
    EXPECT_EQ(core->process(flush.get()), 0);
    EXPECT_TRUE(has_log(*flush, {}, false));

    Unit other(std::make_unique<ORV_TXT>("text"));
    other.add("conf", global_conf("cclear.conf", {{"clear_analogue_channels", "1"}}));
    EXPECT_EQ(core->process(other.get()), -1);
    EXPECT_TRUE(has_log(*other, {cclear_error("ORV_CClear_Core::clear_channels()", "Invalid data")}, true));

    // Loaded once, a later bad value leaves the core loaded with nothing to clear.
    Unit later(channel_block({{{1.0f}}}));
    later.add("conf", global_conf("cclear.conf", {{"clear_analogue_channels", "ALL"}}));
    EXPECT_EQ(core->process(later.get()), 0);
    EXPECT_TRUE(has_log(*later,
                        {cclear_error("ORV_CClear_Core::load_conf()",
                                      "Invalid value 'global:clear_analogue_channels=ALL' in conf")},
                        true));
    EXPECT_EQ(analogue_of(*later.all<ORV_ACQ_Data>("data").at(0)), (std::vector<Analogue>{{{1.0f}}}));
}

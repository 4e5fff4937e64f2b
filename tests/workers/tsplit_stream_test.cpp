// Triggered splitting of the block stream by the event splitter.
#include "workers/orv_core_base.h"
#include "workers/orv_core_factory.h"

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

} // namespace

// 512 Hz, min_idle_time 0.5 s (256 samples), one triggered stretch [1000, 1200] in a
// block of 3000 samples: one event of samples 744 to 1456, numbered 0, with the
// configuration and the diagnostic block.
TEST(TSplitStream, OnePassage)
{
    Splitter s({.rate = 512, .analogue = 2, .passages = {{1000, 1200, 1.0f, {0}}}});
    const std::vector<Conf_Entry> conf = with(basic, {{"trigger_below__V", "ch2", "-0.25"}});
    Unit unit = s.feed(3000, &conf);
    EXPECT_TRUE(has_log(*unit, {}, false));
    EXPECT_EQ(unit.count("dump"), 0u);
    EXPECT_EQ(unit.count("save"), 0u);
    const auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    const ORV_Event& event = *events[0];
    expect_cut(event, s.stream, 744, 1456);
    EXPECT_EQ(event.acq_data.block_number(), 0u);
    ASSERT_EQ(event.confs.size(), 1u);
    EXPECT_EQ(event.confs.at("tsplit").getString("global", "min_idle_time__s"), "0.5");

    ASSERT_EQ(event.diagnostics.count("tsplit"), 1u);
    const ORV_ACQ_Data& diag = event.diagnostics.at("tsplit");
    EXPECT_EQ(diag.sampling_rate(), 512u);
    EXPECT_EQ(diag.number_of_samples(), 713u);
    EXPECT_EQ(diag.block_number(), 2147483647u);
    ASSERT_EQ(diag.timestamps().size(), 1u);
    EXPECT_EQ(diag.timestamp(0, true).time_value(), s.stream.time(744).time_value());
    ASSERT_EQ(diag.number_of_analogue_channels(), 2u);
    EXPECT_EQ(diag.a(0).v(false), event.acq_data.a(0).v(false));
    EXPECT_EQ(diag.a(1).v(false), event.acq_data.a(1).v(false));
    const struct {
        const char* label;
        const char* description;
        std::vector<std::pair<float, float>> on;
    } digital[] = {
        {"trg1", "trg1(>0.5V) <- ", {{256.0f, 456.0f}}},
        {"trg2", "trg2(<-0.25V) <- ", {}},
        {"cond1", "cond1 <- trg1", {{256.0f, 456.0f}}},
        {"tsplit", "tsplit <- cond1", {{256.0f, 456.0f}}},
    };
    ASSERT_EQ(diag.number_of_digital_channels(), std::size(digital));
    for (size_t i = 0; i < std::size(digital); ++i) {
        EXPECT_EQ(diag.d(i).name(), digital[i].label);
        EXPECT_EQ(diag.d(i).description(), digital[i].description);
        EXPECT_EQ(on_intervals(diag.d(i)), digital[i].on) << digital[i].label;
    }
}

// The diagnostic channels describe every trigger and condition and show the runs of
// the whole buffer, moved to the event's first sample (some before sample 0).
TEST(TSplitStream, DiagnosticsDescribeTheTriggerSet)
{
    Splitter s({.rate = 512,
                .analogue = 3,
                .passages = {{300, 310, 1.0f, {2}}, {1000, 1200, 1.0f, {0, 2}}, {1100, 1150, -1.0f, {1}}}});
    auto block = s.stream.next(3000);
    block->a(0).set_description("bridge");
    block->a(2).set_description("deck");
    const std::vector<Conf_Entry> conf = {
        {"global", "min_idle_time__s", "0.5"},    {"trigger_above__V", "ch1", "0.5"},
        {"trigger_above__V", "ch3", "0.25"},      {"trigger_below__V", "ch1", "-0.125"},
        {"trigger_below__V", "ch2", "-0.5"},      {"conditions", "condition2", "1 3"},
        {"conditions", "condition10", "2"},       {"conditions", "condition7", ""},
    };
    Unit unit = s.run(std::move(block), &conf);
    const auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    // Stretch 1 is [300, 310] (channel 3 alone holds no condition); the union is
    // [1000, 1200] of condition 2 and [1100, 1150] of condition 10.
    expect_cut(*events[0], s.stream, 744, 1456);
    const ORV_ACQ_Data& diag = events[0]->diagnostics.at("tsplit");
    ASSERT_EQ(diag.number_of_analogue_channels(), 4u); // ch1 above, ch3 above, ch1 below, ch2 below
    EXPECT_EQ(diag.a(0).description(), "bridge");
    EXPECT_EQ(diag.a(1).description(), "deck");
    EXPECT_EQ(diag.a(2).description(), "bridge");
    const struct {
        const char* label;
        const char* description;
        std::vector<std::pair<float, float>> on;
    } digital[] = {
        {"trg1", "trg1(>0.5V) <- bridge", {{256.0f, 456.0f}}},
        {"trg3", "trg3(>0.25V) <- deck", {{-444.0f, -434.0f}, {256.0f, 456.0f}}},
        {"trg1", "trg1(<-0.125V) <- bridge", {{256.0f, 456.0f}}},
        {"trg2", "trg2(<-0.5V) <- ", {{356.0f, 406.0f}}},
        {"cond2", "cond2 <- trg1 trg3", {{256.0f, 456.0f}}},
        {"cond7", "cond7 <- trg", {}},
        {"cond10", "cond10 <- trg2", {{356.0f, 406.0f}}},
        {"tsplit", "tsplit <- cond2 cond7 cond10", {{256.0f, 456.0f}}},
    };
    ASSERT_EQ(diag.number_of_digital_channels(), std::size(digital));
    for (size_t i = 0; i < std::size(digital); ++i) {
        EXPECT_EQ(diag.d(i).name(), digital[i].label) << i;
        EXPECT_EQ(diag.d(i).description(), digital[i].description) << i;
        EXPECT_EQ(on_intervals(diag.d(i)), digital[i].on) << digital[i].label;
    }
}

// A trigger channel the data lacks aborts the event (logged, the passage stays in the
// buffer and is cut once the diagnostics can be built); with no_diags it is cut at
// once without a word.
TEST(TSplitStream, MissingTriggerChannel)
{
    const std::vector<Conf_Entry> conf = with(basic, {{"trigger_above__V", "ch2", "0.5"}});
    {
        Splitter s({.rate = 512, .analogue = 1, .passages = {{1000, 1200, 1.0f, {0}}}});
        Unit unit = s.feed(3000, &conf);
        EXPECT_TRUE(has_log(
            *unit, {{128, acq_prefix, "Channel 2 (specified in trigger_above__V section in conf) not present in data"}},
            true));
        EXPECT_EQ(unit.count("data"), 0u);
    }
    {
        Splitter s({.rate = 512, .analogue = 1, .passages = {{1000, 1200, 1.0f, {0}}}});
        const std::vector<Conf_Entry> quiet = with(conf, {{"global", "no_diags", "true"}});
        Unit unit = s.feed(3000, &quiet);
        EXPECT_TRUE(has_log(*unit, {}, false));
        const auto events = unit.all<ORV_Event>("data");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0]->diagnostics.empty());
        expect_cut(*events[0], s.stream, 744, 1456);
    }
}

// A passage spread over blocks is cut once its closing gap has arrived; the buffer
// keeps the margin before the next passage, so every event has its margins; one
// passage per call; events are numbered within an uninterrupted stream, also across a
// reconfiguration.
TEST(TSplitStream, PassagesOverSeveralBlocks)
{
    Splitter s({.rate = 512,
                .analogue = 1,
                .passages = {{1000, 1200, 1.0f, {0}}, {3010, 3100, 1.0f, {0}}, {3400, 3420, 1.0f, {0}}}});
    EXPECT_EQ(s.feed(1400, &basic).count("data"), 0u); // gap after the stretch: 200 < 256
    {
        // A configuration arriving mid-passage keeps the buffer: buffer 0 .. 2999.
        Unit unit = s.feed(1600, &basic);
        const auto events = unit.all<ORV_Event>("data");
        ASSERT_EQ(events.size(), 1u);
        expect_cut(*events[0], s.stream, 744, 1456);
        EXPECT_EQ(events[0]->acq_data.block_number(), 0u);
    }
    {
        // 3000 .. 3999: both later passages are complete; the first of them is cut,
        // with its margin from the samples kept before the block.
        Unit unit = s.feed(1000);
        const auto events = unit.all<ORV_Event>("data");
        ASSERT_EQ(events.size(), 1u);
        expect_cut(*events[0], s.stream, 2754, 3356);
        EXPECT_EQ(events[0]->acq_data.block_number(), 1u);
    }
    {
        Unit unit = s.feed(10);
        const auto events = unit.all<ORV_Event>("data");
        ASSERT_EQ(events.size(), 1u);
        expect_cut(*events[0], s.stream, 3144, 3676);
        EXPECT_EQ(events[0]->acq_data.block_number(), 2u);
        EXPECT_TRUE(has_log(*unit, {}, false));
    }
}

// Gaps of exactly the idle margin: between two stretches the gap closes the passage,
// which ends on the next stretch's first sample; at the buffer's end the closing
// margin is not complete until one more sample arrives.
TEST(TSplitStream, GapsOfExactlyTheMargin)
{
    {
        Splitter s({.rate = 512, .passages = {{300, 400, 1.0f, {0}}, {656, 700, 1.0f, {0}}}});
        Unit first = s.feed(1200, &basic);
        auto events = first.all<ORV_Event>("data");
        ASSERT_EQ(events.size(), 1u);
        expect_cut(*events[0], s.stream, 44, 656);
        Unit second = s.feed(1);
        events = second.all<ORV_Event>("data");
        ASSERT_EQ(events.size(), 1u);
        expect_cut(*events[0], s.stream, 400, 956);
    }
    {
        Splitter s({.rate = 512, .passages = {{100, 199, 1.0f, {0}}}});
        Unit first = s.feed(455, &basic); // gap [199, 455] of length 256 ends at the buffer's end
        EXPECT_EQ(first.count("data"), 0u);
        EXPECT_TRUE(has_log(*first, {}, false));
        Unit second = s.feed(1);
        const auto events = second.all<ORV_Event>("data");
        ASSERT_EQ(events.size(), 1u);
        expect_cut(*events[0], s.stream, 0, 455);
    }
}

// A stream that begins inside a triggered stretch: the passage is cut from the
// buffer's first sample, not lost.
TEST(TSplitStream, BufferBeginningInsideAStretch)
{
    Splitter s({.rate = 512, .passages = {{0, 300, 1.0f, {0}}}});
    Unit unit = s.feed(1024, &basic);
    const auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    expect_cut(*events[0], s.stream, 0, 556);
}

// With an idle margin of 0 an event is exactly the triggered stretch.
TEST(TSplitStream, ZeroMargin)
{
    Splitter s({.rate = 512, .passages = {{100, 120, 1.0f, {0}}}});
    const std::vector<Conf_Entry> conf = {{"global", "min_idle_time__s", "0.001"},
                                          {"trigger_above__V", "ch1", "0.5"},
                                          {"conditions", "condition1", "1"}};
    Unit unit = s.feed(200, &conf);
    const auto events = unit.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    expect_cut(*events[0], s.stream, 100, 120);
}

// A block whose number does not rise starts a new buffer and a new count; so does
// every block without a number.
TEST(TSplitStream, BlockNumbersDecideContinuity)
{
    const auto numbers_of_events = [](const std::vector<uint32_t>& numbers) {
        Splitter s({.rate = 512, .passages = {{300, 400, 1.0f, {0}}}});
        std::vector<uint32_t> got;
        bool first = true;
        for (const uint32_t number : numbers) {
            Unit unit = s.run(s.stream.block(0, 1000, number), first ? &basic : nullptr);
            first = false;
            for (const ORV_Event* e : unit.all<ORV_Event>("data"))
                got.push_back(e->acq_data.block_number());
        }
        return got;
    };
    // Rising numbers join the blocks: each passage is cut from the joined buffer.
    EXPECT_EQ(numbers_of_events({5, 6, 7}), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(numbers_of_events({7, 3, 4}), (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(numbers_of_events({2147483647u, 2147483647u}), (std::vector<uint32_t>{0, 0}));
}

// A buffer longer than the maximum event length in whole seconds goes under "dump"
// (121 s at 512 Hz: 61952 samples, not 61440); unusable trigger channels are reported
// on every block, drifted ones when the buffer is dropped.
TEST(TSplitStream, MaximumEventLength)
{
    Splitter s({.rate = 512, .analogue = 3, .passages = {{0, 100000, 1.0f, {0}}}});
    const std::vector<Conf_Entry> conf = with(basic, {{"trigger_above__V", "ch2", "-0.5"},
                                                       {"trigger_above__V", "ch3", "0.5"},
                                                       {"global", "max_event_length__s", "120"}});
    const auto block = [&](uint32_t count) {
        auto b = s.stream.next(count);
        b->a(2).offsets().clear();
        return b;
    };
    const Logged invalid = {8, acq_prefix, "Invalid data or missing offset in channel(s) 3, ignoring them"};
    Unit first = s.run(block(30720), &conf);
    EXPECT_TRUE(has_log(*first, {invalid}, false));
    Unit second = s.run(block(30720)); // 61440 samples: 120 s
    EXPECT_TRUE(has_log(*second, {invalid}, false));
    EXPECT_EQ(second.count("dump"), 0u);
    Unit third = s.run(block(512)); // 121 s
    EXPECT_TRUE(has_log(*third,
                        {invalid,
                         {8, acq_prefix, "Channels 2 have drifted, ignoring them"},
                         {8, acq_prefix, "Maximum event length exceeded"}},
                        true));
    const auto dumped = third.all<ORV_ACQ_Data>("dump");
    ASSERT_EQ(dumped.size(), 1u);
    EXPECT_EQ(dumped[0]->number_of_samples(), 61952u);
    EXPECT_EQ(third.count("data"), 0u);
    // The stream goes on with a new buffer.
    Unit fourth = s.run(block(512));
    EXPECT_EQ(fourth.count("dump"), 0u);
}

// Complement mode emits the untriggered data instead of the passages.
TEST(TSplitStream, ComplementMode)
{
    Splitter s({.rate = 512, .passages = {{1100, 1200, 1.0f, {0}}}});
    const std::vector<Conf_Entry> conf = with(basic, {{"global", "complement_trigger", "true"}});
    EXPECT_EQ(s.feed(512, &conf).count("data"), 0u);
    EXPECT_EQ(s.feed(512).count("data"), 0u);
    Unit third = s.feed(512); // the passage arrives: the data before its margin goes
    const auto events = third.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    expect_cut(*events[0], s.stream, 0, 767);
    EXPECT_TRUE(events[0]->diagnostics.empty());
    EXPECT_EQ(events[0]->confs.count("tsplit"), 1u);
    EXPECT_TRUE(has_log(*third, {}, false));
    EXPECT_EQ(s.feed(512).count("data"), 0u); // the passage itself is not emitted
}

// Untriggered data is handed on in pieces no longer than the maximum event length.
TEST(TSplitStream, ComplementIsBounded)
{
    Splitter s({.rate = 512});
    const std::vector<Conf_Entry> conf =
        with(basic, {{"global", "complement_trigger", "true"}, {"global", "max_event_length__s", "1"}});
    std::vector<size_t> emitted;
    for (int i = 0; i < 6; ++i) {
        Unit unit = s.feed(512, i == 0 ? &conf : nullptr);
        for (const ORV_Event* e : unit.all<ORV_Event>("data"))
            emitted.push_back(e->acq_data.number_of_samples());
    }
    EXPECT_EQ(emitted, (std::vector<size_t>{1280, 1024}));
}

// save_txt_files: the event's channel table, named after the event, under "save".
TEST(TSplitStream, SavesTheEventTable)
{
    Splitter s({.rate = 512, .base = 2.0f, .passages = {{1000, 1200, 1.0f, {0}}}});
    const std::vector<Conf_Entry> conf = with(basic, {{"global", "save_txt_files", "true"}});
    Unit unit = s.feed(3000, &conf);
    const auto events = unit.all<ORV_Event>("data");
    const auto texts = unit.all<ORV_TXT>("save");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    const std::vector<std::string> lines = texts[0]->object_lines();
    ASSERT_EQ(lines.size(), 713u);
    EXPECT_EQ(lines[0], "0\t0");
    EXPECT_EQ(lines[256], "0.5\t1"); // offset 2 taken off
    EXPECT_EQ(texts[0]->filename(), Convert::strip_extension(events[0]->acq_data.filename()) + ".txt");
}

// A block that does not fit the buffer, or has no sampling rate, throws and stays
// under "data"; the buffer is kept.
TEST(TSplitStream, RefusedBlocks)
{
    Splitter s({.rate = 512, .passages = {{1000, 1200, 1.0f, {0}}}});
    s.feed(1100, &basic);
    for (const Stream_Spec& spec : {Stream_Spec{.rate = 512, .analogue = 2}, Stream_Spec{.rate = 256}}) {
        auto bad = Block_Stream(spec).block(0, 10, 50);
        ORV_ACQ_Data* kept = bad.get();
        Unit unit(std::move(bad));
        EXPECT_THROW(s.core->process(unit.get()), std::invalid_argument);
        ASSERT_EQ(unit.count("data"), 1u);
        EXPECT_EQ((*unit)["data"][0], kept);
    }
    auto zero = std::make_unique<ORV_ACQ_Data>(0, 1, 0, 10, 60);
    Unit unit(std::move(zero));
    EXPECT_THROW(s.core->process(unit.get()), std::invalid_argument);
    EXPECT_EQ(unit.count("data"), 1u);

    Unit next = s.feed(1000);
    const auto events = next.all<ORV_Event>("data");
    ASSERT_EQ(events.size(), 1u);
    expect_cut(*events[0], s.stream, 744, 1456);
}

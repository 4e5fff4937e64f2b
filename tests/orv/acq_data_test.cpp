// The acquired block: construction, anchor times, lookups, appending, dropping,
// slicing and its stored form.
#include <gtest/gtest.h>

#include <ace/Message_Block.h>

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "acq_streams.h"
#include "allocation_limit.h"
#include "error_text.h"
#include "orv/orv_acq_data.h"
#include "orv/orv_packed_object.h"

using acq_test::Bytes;
using acq_test::marshalled;
using acq_test::read_into;
using acq_test::Stream;

using orv_test::error_text;

namespace {

using Anchors = std::map<uint32_t, Timestamp>;

const Timestamp t(1273671930, 123000); // 2010-05-12 13:45:30.123
const Timestamp u(1273671931, 500000);

bool same(const Timestamp& a, const Timestamp& b)
{
    return a.time_value() == b.time_value();
}

::testing::AssertionResult same_anchors(const Anchors& a, const Anchors& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " anchors, expected " << b.size();
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !same(i->second, j->second))
            return ::testing::AssertionFailure()
                   << "anchor " << i->first << " at " << i->second.time_value().sec() << "."
                   << i->second.time_value().usec() << ", expected " << j->first << " at "
                   << j->second.time_value().sec() << "." << j->second.time_value().usec();
    return ::testing::AssertionSuccess();
}

ORV_ACQ_Data block_with(const Anchors& anchors, unsigned rate = 512, unsigned n = 0)
{
    ORV_ACQ_Data block(rate, 0, 0, n, ORV_ACQ_Data::no_block_number);
    block.set_timestamps(anchors);
    return block;
}

Timestamp plus_us(const Timestamp& base, int64_t us)
{
    return Timestamp(base.time_value().sec(), base.time_value().usec() + us);
}

const std::string timestamp_text = "Timestamp ORV_ACQ_Data::timestamp(const size_t&)";

// ---------------------------------------------------------------------------
// Construction

TEST(AcqData, DefaultAndSizedBlocks)
{
    const Timestamp before = Timestamp::now();
    const ORV_ACQ_Data block;
    EXPECT_EQ(block.sampling_rate(), 512u);
    EXPECT_EQ(block.number_of_samples(), 0u);
    EXPECT_EQ(block.block_number(), 2147483647u);
    EXPECT_EQ(block.number_of_channels(), 0u);
    const Anchors anchors = block.timestamps();
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors.begin()->first, 0u);
    EXPECT_FALSE(anchors.begin()->second < before);
    EXPECT_EQ(block.class_name(), "acqdata");
    EXPECT_EQ(block.version(), 25u);

    const ORV_ACQ_Data sized(500, 3, 2, 100, 7);
    EXPECT_EQ(sized.sampling_rate(), 500u);
    EXPECT_EQ(sized.block_number(), 7u);
    EXPECT_EQ(sized.number_of_analogue_channels(), 3u);
    EXPECT_EQ(sized.number_of_digital_channels(), 2u);
    EXPECT_EQ(sized.number_of_channels(), 5u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(sized.a(i).v(false), std::vector<float>(100, 0.0f));
    for (unsigned j = 0; j < 2; ++j) {
        EXPECT_EQ(sized.d(j).number_of_samples(), 100u);
        EXPECT_EQ(sized.d(j).value(), 1.0f);
        EXPECT_TRUE(sized.d(j).intervals().empty());
    }
    EXPECT_EQ(sized.timestamps().size(), 1u);
    EXPECT_THROW(sized.a(3), std::out_of_range);
    EXPECT_THROW(sized.d(2), std::out_of_range);

    std::unique_ptr<ORV_Object> created(sized.create());
    EXPECT_EQ(created->class_name(), "acqdata");
    std::unique_ptr<ORV_Object> cloned(sized.clone());
    EXPECT_EQ(marshalled(*cloned), marshalled(sized));
}

TEST(AcqData, AddingChannels)
{
    ORV_ACQ_Data block(512, 3, 1, 1000, 1);
    EXPECT_EQ(block.add_a(2), 3u);
    EXPECT_EQ(block.number_of_analogue_channels(), 5u);
    EXPECT_EQ(block.a(4).v(false), std::vector<float>(1000, 0.0f));
    EXPECT_FALSE(block.a(4).has_offsets());
    EXPECT_EQ(block.add_d(3), 1u);
    EXPECT_EQ(block.number_of_digital_channels(), 4u);
    EXPECT_EQ(block.d(3).number_of_samples(), 1000u);
    EXPECT_EQ(block.add_a(0), 5u);
}

// ---------------------------------------------------------------------------
// Anchor times

TEST(AcqDataTime, TimeOfASample)
{
    struct Case {
        Anchors anchors;
        size_t index;
        bool nearest;
        Timestamp expected;
    };
    const Timestamp early(1000, 500);
    const Case cases[] = {
        {{{0, t}}, 5, false, plus_us(t, 9766)}, // 5/512 s = 9765.625 us
        {{{0, t}}, 1, false, plus_us(t, 1953)},
        {{{0, t}}, 0, true, t},
        {{{0, t}}, 1024, false, plus_us(t, 2000000)},
        {{{100, t}}, 99, false, plus_us(t, -1953)},
        {{{100, t}}, 99, true, t},
        {{{100, early}}, 99, false, Timestamp(999, 998547)},
        {{{10, t}, {20, u}}, 15, true, t}, // a tie goes to the lower index
        {{{10, t}, {20, u}}, 16, true, u},
        {{{10, t}, {20, u}}, 20, true, u},
        {{{10, t}, {20, u}}, 16, false, plus_us(t, 11719)}, // 6/512 s from the first anchor only
        {{{10, t}, {20, u}}, 0, true, t},
    };
    for (const Case& c : cases) {
        const ORV_ACQ_Data block = block_with(c.anchors);
        const Timestamp got = block.timestamp(c.index, c.nearest);
        EXPECT_TRUE(same(got, c.expected)) << "index " << c.index << (c.nearest ? " nearest" : "") << ": "
                                           << got.time_value().sec() << "." << got.time_value().usec();
    }
}

TEST(AcqDataTime, NoAnchorsOrNoRate)
{
    const ORV_ACQ_Data none = block_with({});
    for (bool nearest : {false, true}) {
        EXPECT_EQ(error_text<std::exception>([&] { none.timestamp(0, nearest); }), timestamp_text);
        EXPECT_THROW(none.timestamp(3, nearest), std::out_of_range);
    }
    EXPECT_THROW(none.timestamp(), std::out_of_range);
    EXPECT_THROW(none.timestamp_filename(), std::out_of_range);

    // A damaged block with rate 0: every time that needs the rate is refused.
    const ORV_ACQ_Data still = block_with({{4, t}}, 0);
    EXPECT_EQ(error_text<std::exception>([&] { still.timestamp(5, false); }), timestamp_text);
    EXPECT_THROW(still.timestamp(0, false), std::invalid_argument);
    EXPECT_THROW(still.filename(), std::invalid_argument);
    EXPECT_TRUE(same(still.timestamp(4, false), t));
    EXPECT_TRUE(same(still.timestamp(5, true), t));
    EXPECT_TRUE(same(still.timestamp(), t));
}

TEST(AcqDataTime, BlockTimeAndFileName)
{
    // The block's own time is the anchor nearest to sample 0, as stored; its file
    // name is the time of sample 0.
    const ORV_ACQ_Data block = block_with({{1024, t}, {2048, u}});
    EXPECT_TRUE(same(block.timestamp(), t));
    EXPECT_EQ(block.filename(), "2010-05-12-13-45-28-123.acqdata");
    EXPECT_EQ(block.timestamp_filename(), "2010-05-12-13-45-28-123.acqdata");
    EXPECT_EQ(block_with({{0, t}}).filename(), "2010-05-12-13-45-30-123.acqdata");

    ORV_ACQ_Data none = block_with({});
    none.set_path("/data/run7.nacq");
    EXPECT_EQ(none.filename(), "run7.nacq");
    ORV_ACQ_Data unnamed = block_with({});
    EXPECT_EQ(unnamed.filename(), unnamed.ORV_Object::timestamp().date_time_string("-", true) + ".acqdata");
}

TEST(AcqDataTime, SettingAnchors)
{
    ORV_ACQ_Data block = block_with({{0, t}});
    block.set_timestamp(0, u);
    block.set_timestamp(7, t);
    EXPECT_TRUE(same_anchors(block.timestamps(), {{0, u}, {7, t}}));
    block.set_timestamps({{3, t}});
    EXPECT_TRUE(same_anchors(block.timestamps(), {{3, t}}));
}

// ---------------------------------------------------------------------------
// Channels by label

ORV_ACQ_Data labelled(const std::vector<std::string>& analogue, const std::vector<std::string>& digital)
{
    ORV_ACQ_Data block(512, static_cast<unsigned>(analogue.size()), static_cast<unsigned>(digital.size()), 10, 1);
    for (size_t i = 0; i < analogue.size(); ++i)
        block.a(i).set_label(analogue[i]);
    for (size_t j = 0; j < digital.size(); ++j)
        block.d(j).set_label(digital[j]);
    return block;
}

TEST(AcqDataLabels, ExactOrUnanchoredPatternFirstMatchWins)
{
    ORV_ACQ_Data block = labelled({"w01", "w011", "w02"}, {"s11", "xaxle12", "axle11", "axle1"});
    block.d(1).set_description("second");
    EXPECT_EQ(block.d("axle1", true).description(), "second"); // xaxle12 comes first
    EXPECT_EQ(block.d("axle1", false).name(), "axle1");
    EXPECT_EQ(block.d("^axle1", true).name(), "axle11");
    EXPECT_TRUE(block.has_d("axle1", true));
    EXPECT_FALSE(block.has_d("axle2", true));
    EXPECT_FALSE(block.has_d("axle", false));
    EXPECT_EQ(block.a("w01", true).name(), "w01");
    EXPECT_EQ(block.a("11$", true).name(), "w011");
    EXPECT_EQ(block.a("w02", false).name(), "w02");

    EXPECT_EQ(error_text<std::exception>([&] { block.a("w0", false); }), "ORV_ACQ_Analogue_Data ORV_ACQ_Data::a(const std::string&) const");
    EXPECT_EQ(error_text<std::exception>([&] { block.d("s2", true); }), "ORV_ACQ_Digital_Data ORV_ACQ_Data::d(const std::string&) const");
    EXPECT_THROW(block.d("s2", true), std::out_of_range);
}

TEST(AcqDataLabels, RemovingDigitalChannelsByPattern)
{
    struct Case {
        std::string pattern;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {".", {"", ""}},
        {"^s", {"axle11", "", "axle21", ""}},
        {"axle", {"s11", "", "s21", ""}},
        {"none", {"s11", "axle11", "", "s21", "axle21", ""}},
    };
    for (const Case& c : cases) {
        ORV_ACQ_Data block = labelled({}, {"s11", "axle11", "", "s21", "axle21", ""});
        block.remove_d(c.pattern);
        std::vector<std::string> left;
        for (unsigned j = 0; j < block.number_of_digital_channels(); ++j)
            left.push_back(block.d(j).name());
        EXPECT_EQ(left, c.left) << c.pattern;
    }
}

// ---------------------------------------------------------------------------
// Appending, dropping, slicing

// A block of n samples with one analogue channel holding base, base + 1, ... and one
// digital channel on over [1, 2].
ORV_ACQ_Data ramp_block(unsigned n, float base, const Anchors& anchors)
{
    ORV_ACQ_Data block(512, 1, 1, n, 3);
    std::vector<float> values(n);
    for (unsigned i = 0; i < n; ++i)
        values[i] = base + static_cast<float>(i);
    block.a(0).v(values);
    block.d(0).intervals().add(Intrvl<float>(1, 2));
    block.set_timestamps(anchors);
    return block;
}

ORV_Temp_And_Volt temps_with_t1(float value)
{
    ORV_Temp_And_Volt tv;
    read_into(tv, Stream().u32(1).str("T1").f32(value).bytes(), 25);
    return tv;
}

TEST(AcqDataAppend, ChannelsAnchorsAndTemperatures)
{
    ORV_ACQ_Data first = ramp_block(512, 0, {{0, t}});
    first.set_temp_and_volt(temps_with_t1(10));
    ORV_ACQ_Data second = ramp_block(512, 512, {{0, u}});
    second.set_temp_and_volt(temps_with_t1(20));
    second.set_block_number(4);

    first += second;
    EXPECT_EQ(first.number_of_samples(), 1024u);
    EXPECT_TRUE(same_anchors(first.timestamps(), {{0, t}, {512, u}}));
    EXPECT_EQ(first.temp_and_volt().temp("T1"), 20.0f);
    EXPECT_EQ(first.block_number(), 3u);
    EXPECT_EQ(first.a(0).number_of_samples(), 1024u);
    EXPECT_EQ(first.a(0)[1023], 1023.0f);
    ASSERT_EQ(first.d(0).intervals().size(), 2u);
    EXPECT_EQ(first.d(0).intervals()[1].l(), 513.0f);
}

TEST(AcqDataAppend, AnEmptyAnalogueChannelKeepsItsLength)
{
    for (bool empty_here : {true, false}) {
        ORV_ACQ_Data first(512, 2, 0, 100, 1);
        ORV_ACQ_Data second(512, 2, 0, 50, 2);
        (empty_here ? first : second).a(1).clear();
        first += second;
        EXPECT_EQ(first.number_of_samples(), 150u);
        EXPECT_EQ(first.a(0).number_of_samples(), 150u);
        EXPECT_EQ(first.a(1).number_of_samples(), empty_here ? 0u : 100u);
    }
}

TEST(AcqDataAppend, OnlyCompatibleBlocks)
{
    struct Case {
        unsigned rate, n_analogue, n_digital, n_samples;
        bool compatible;
    };
    const Case cases[] = {
        {512, 2, 1, 10, true}, {512, 2, 1, 77, true}, {500, 2, 1, 10, false},
        {512, 3, 1, 10, false}, {512, 2, 0, 10, false},
    };
    for (const Case& c : cases) {
        ORV_ACQ_Data block(512, 2, 1, 10, 1);
        ORV_ACQ_Data other(c.rate, c.n_analogue, c.n_digital, c.n_samples, 1);
        other.a(0).set_label("different");
        EXPECT_EQ(block.compatible(other), c.compatible);
        const Bytes before = marshalled(block);
        if (c.compatible) {
            block += other;
            EXPECT_EQ(block.number_of_samples(), 10 + c.n_samples);
        } else {
            EXPECT_EQ(error_text<std::exception>([&] { block += other; }), "ORV_ACQ_Data& ORV_ACQ_Data::operator+= (const ORV_ACQ_Data&)");
            EXPECT_THROW(block += other, std::invalid_argument);
            EXPECT_EQ(marshalled(block), before);
        }
    }

    ORV_ACQ_Data self = ramp_block(4, 0, {{0, t}});
    self += self;
    EXPECT_EQ(self.a(0).v(false), (std::vector<float>{0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_TRUE(same_anchors(self.timestamps(), {{0, t}, {4, t}}));
}

TEST(AcqDataDrop, AnchorsMoveDownOrGo)
{
    ORV_ACQ_Data block = ramp_block(1024, 0, {{0, t}, {512, u}});
    block -= 512;
    EXPECT_EQ(block.number_of_samples(), 512u);
    EXPECT_EQ(block.a(0)[0], 512.0f);
    EXPECT_EQ(block.d(0).number_of_samples(), 512u);
    EXPECT_TRUE(same_anchors(block.timestamps(), {{0, u}}));

    ORV_ACQ_Data later = ramp_block(1024, 0, {{0, t}, {512, u}});
    later -= 600;
    EXPECT_TRUE(later.timestamps().empty());
    EXPECT_THROW(later.timestamp(0, false), std::out_of_range);

    ORV_ACQ_Data all = ramp_block(10, 0, {{0, t}});
    all -= 10;
    EXPECT_EQ(all.number_of_samples(), 0u);
    EXPECT_EQ(all.number_of_channels(), 2u);
}

TEST(AcqDataDrop, TooManySamplesChangeNothing)
{
    struct Case {
        const char* what;
        unsigned n_analogue, n_digital;
        bool clear_analogue;
        std::string text;
    };
    const Case cases[] = {
        {"analogue first", 1, 1, false, "ORV_ACQ_Analogue_Data& ORV_ACQ_Analogue_Data::operator-= (const size_t&)"},
        {"digital", 1, 1, true, "ORV_ACQ_Digital_Data& ORV_ACQ_Digital_Data::operator-= (const size_t&)"},
        {"empty channels only", 2, 0, true, "ORV_ACQ_Data& ORV_ACQ_Data::operator-= (const size_t&)"},
        {"no channels", 0, 0, false, "ORV_ACQ_Data& ORV_ACQ_Data::operator-= (const size_t&)"},
    };
    for (const Case& c : cases) {
        ORV_ACQ_Data block(512, c.n_analogue, c.n_digital, 20, 1);
        block.set_timestamps({{0, t}, {15, u}});
        if (c.clear_analogue)
            for (unsigned i = 0; i < c.n_analogue; ++i)
                block.a(i).clear();
        const Bytes before = marshalled(block);
        EXPECT_EQ(error_text<std::exception>([&] { block -= 21; }), c.text) << c.what;
        EXPECT_THROW(block -= 21, std::out_of_range);
        EXPECT_EQ(marshalled(block), before) << c.what;
    }

    // A channel shorter than the block (left so by appending) refuses before any
    // other channel has changed.
    ORV_ACQ_Data uneven(512, 2, 0, 100, 1);
    ORV_ACQ_Data more(512, 2, 0, 50, 1);
    more.a(1).clear();
    uneven += more;
    const Bytes before = marshalled(uneven);
    EXPECT_THROW(uneven -= 120, std::out_of_range);
    EXPECT_EQ(marshalled(uneven), before);
}

TEST(AcqDataSlice, AnchorRules)
{
    struct Case {
        Anchors anchors;
        size_t from, to;
        Anchors expected;
    };
    const Case cases[] = {
        {{{0, t}}, 100, 199, {{0, plus_us(t, 195313)}}}, // 100/512 s = 195312.5 us
        {{{0, t}}, 0, 99, {{0, t}}},
        {{{0, t}, {150, u}}, 100, 199, {{50, u}}},
        {{{300, u}}, 100, 199, {{0, plus_us(u, -390625)}}},
    };
    for (const Case& c : cases) {
        const ORV_ACQ_Data block = ramp_block(1000, 0, c.anchors);
        const ORV_ACQ_Data part = block.slice(c.from, c.to);
        EXPECT_EQ(part.number_of_samples(), c.to - c.from + 1);
        EXPECT_TRUE(same_anchors(part.timestamps(), c.expected)) << c.from << ".." << c.to;
        EXPECT_TRUE(same_anchors(block.timestamps(), c.anchors));
    }
}

TEST(AcqDataSlice, ChannelsAndFieldsCarriedOver)
{
    ORV_ACQ_Data block = ramp_block(1000, 0, {{0, t}});
    block.add_a(1);
    block.a(1).clear();
    block.set_temp_and_volt(temps_with_t1(7));
    block.set_path("/data/x.acqdata");
    const ORV_ACQ_Data part = block.slice(1, 10);
    EXPECT_EQ(part.sampling_rate(), 512u);
    EXPECT_EQ(part.block_number(), 3u);
    EXPECT_EQ(part.temp_and_volt().temp("T1"), 7.0f);
    EXPECT_EQ(part.path(), "/data/x.acqdata");
    EXPECT_EQ(part.a(0).number_of_samples(), 10u);
    EXPECT_EQ(part.a(0)[0], 1.0f);
    EXPECT_TRUE(part.a(1).empty());
    EXPECT_EQ(part.d(0).number_of_samples(), 10u);
    ASSERT_EQ(part.d(0).intervals().size(), 1u);
    EXPECT_EQ(part.d(0).intervals()[0].l(), 0.0f);
    EXPECT_EQ(part.d(0).intervals()[0].r(), 1.0f);
}

TEST(AcqDataSlice, RefusedRanges)
{
    struct Case {
        const char* what;
        unsigned n_analogue, n_digital;
        std::string text;
    };
    const Case cases[] = {
        {"analogue", 1, 1, "ORV_ACQ_Analogue_Data ORV_ACQ_Analogue_Data::slice(const size_t&, const size_t&)"},
        {"digital", 0, 1, "ORV_ACQ_Digital_Data ORV_ACQ_Digital_Data::slice(const size_t&, const size_t&)"},
        {"no channels", 0, 0, "ORV_ACQ_Data ORV_ACQ_Data::slice(const size_t&, const size_t&) const"},
    };
    for (const Case& c : cases) {
        const ORV_ACQ_Data block(512, c.n_analogue, c.n_digital, 100, 1);
        for (const auto& [from, to] : {std::pair<size_t, size_t>{0, 100}, {50, 49}, {100, 100}}) {
            EXPECT_EQ(error_text<std::exception>([&] { (void)block.slice(from, to); }), c.text) << c.what << " " << from << ".." << to;
            EXPECT_THROW((void)block.slice(from, to), std::out_of_range);
        }
    }
    EXPECT_EQ(ORV_ACQ_Data(512, 0, 0, 100, 1).slice(99, 99).number_of_samples(), 1u);
    EXPECT_THROW((void)block_with({}, 512, 100).slice(0, 9), std::out_of_range); // no anchor to start from
}

// ---------------------------------------------------------------------------
// Stored form

// A block with every kind of field set.
ORV_ACQ_Data full_block()
{
    ORV_ACQ_Data block(500, 2, 2, 4, 42);
    block.set_timestamps({{0, t}, {3, u}});
    block.set_temp_and_volt(temps_with_t1(21.5f));
    block.a(0).v({1, 2, 3, 4});
    block.a(0).set_label("w01");
    block.a(0).set_description("nacq channel 3");
    block.a(0).offsets() = {{0, 0.5f}, {2, 0.75f}};
    block.a(0).intervals().add(Intrvl<unsigned>(1, 2));
    block.a(0).set_factor(1.25f);
    block.a(0).set_pairs({{1.0f, 2.0f}});
    block.a(1).clear();
    block.a(1).set_label("w02");
    block.d(0).set_label("axle11");
    block.d(0).intervals().add(Intrvl<float>(0.5f, 1.0f));
    block.d(1).set_description("trigger");
    return block;
}

Bytes file_form(const ORV_ACQ_Data& block, bool compress)
{
    const ORV_Packed_Object packed(block, compress);
    ACE_Message_Block* mb = packed.marshal(compress);
    Bytes bytes(mb->rd_ptr(), mb->rd_ptr() + mb->length());
    mb->release();
    return bytes;
}

ORV_Packed_Object packed_from(const Bytes& bytes)
{
    ACE_Message_Block mb(bytes.size());
    mb.copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ORV_Packed_Object(&mb);
}

TEST(AcqDataStream, RoundTripThroughAPackedFile)
{
    const ORV_ACQ_Data block = full_block();
    for (bool compress : {false, true}) {
        const ORV_ACQ_Data copy(packed_from(file_form(block, compress)));
        EXPECT_EQ(marshalled(copy), marshalled(block));
        EXPECT_EQ(copy.sampling_rate(), 500u);
        EXPECT_EQ(copy.number_of_samples(), 4u);
        EXPECT_EQ(copy.block_number(), 42u);
        EXPECT_TRUE(same_anchors(copy.timestamps(), {{0, t}, {3, u}}));
        EXPECT_TRUE(same(copy.ORV_Object::timestamp(), t)); // the block's time when packed
        EXPECT_EQ(copy.temp_and_volt().temp("T1"), 21.5f);
        EXPECT_EQ(copy.a(0).v(false), (std::vector<float>{1, 2, 3, 4}));
        EXPECT_EQ(copy.a(0).offsets(), (std::map<uint32_t, float>{{0, 0.5f}, {2, 0.75f}}));
        EXPECT_EQ(copy.a(0).points(), (std::vector<std::pair<float, float>>{{1.0f, 2.0f}}));
        EXPECT_EQ(copy.a(0).factor(), 1.25f);
        EXPECT_TRUE(copy.a(1).empty());
        EXPECT_EQ(copy.a(1).name(), "w02");
        EXPECT_EQ(copy.d(0).name(), "axle11");
        EXPECT_EQ(copy.d(1).description(), "trigger");
        EXPECT_EQ(copy.filename(), block.filename());
    }
}

TEST(AcqDataStream, PackedObjectsOfAnotherClassOrWithoutAnchors)
{
    ORV_ACQ_Analogue_Data channel(3);
    EXPECT_THROW(ORV_ACQ_Data{ORV_Packed_Object(channel, false)}, std::runtime_error);

    // Packing stores the block's time, which a block without anchors does not have.
    EXPECT_THROW(ORV_Packed_Object(block_with({}), false), std::out_of_range);

    // A packed file whose block has no anchors: none is added on reading.
    const Bytes payload = Stream()
                              .u32(1273671930).u32(0)           // the object's time stamp
                              .raw(marshalled(block_with({}, 512, 0)))
                              .bytes();
    const Bytes file = Stream()
                           .str("acqdata").u32(25).str("x.acqdata").str("/data/x.acqdata")
                           .u32(0)                                // reserved
                           .u32(0).u32(static_cast<uint32_t>(payload.size()))
                           .raw(payload)
                           .u32(0)                                // no strings
                           .bytes();
    const ORV_ACQ_Data bare(packed_from(file));
    EXPECT_TRUE(bare.timestamps().empty());
    EXPECT_EQ(bare.filename(), "x.acqdata");
    EXPECT_TRUE(same(bare.ORV_Object::timestamp(), Timestamp(1273671930, 0)));
}

// The stored form of full_block() built field by field, and where its counts stand.
struct Layout {
    Bytes bytes;
    std::vector<size_t> counts; // analogue channels, anchors, temperatures, digital channels
};

Layout full_block_layout()
{
    const ORV_ACQ_Data block = full_block();
    Stream s;
    Layout layout;
    s.u32(500);                                         // rate
    layout.counts.push_back(s.next_word());
    s.u32(2);                                           // analogue channels
    s.u32(4);                                           // samples
    layout.counts.push_back(s.next_word());
    s.u32(2);                                           // anchors
    s.u32(0).u32(1273671930).u32(123000);
    s.u32(3).u32(1273671931).u32(500000);
    layout.counts.push_back(s.next_word());
    s.raw(marshalled(block.temp_and_volt()));
    s.u32(42);                                          // block number
    s.raw(marshalled(block.a(0))).raw(marshalled(block.a(1)));
    layout.counts.push_back(s.next_word());
    s.u32(2);                                           // digital channels
    s.raw(marshalled(block.d(0))).raw(marshalled(block.d(1)));
    layout.bytes = s.bytes();
    return layout;
}

TEST(AcqDataStream, FieldOrder)
{
    EXPECT_EQ(marshalled(full_block()), full_block_layout().bytes);
}

TEST(AcqDataStream, OlderVersionWithoutPoints)
{
    const Bytes analogue = Stream()
                               .u32(2).f32(1.0f).f32(2.0f) // samples
                               .u32(0)                     // invalid ranges
                               .f32(1.0f)                  // factor
                               .str("d")                   // description
                               .u32(0)                     // offsets
                               .str("w01")                 // label, the last field
                               .bytes();
    Stream s;
    s.u32(512).u32(2).u32(2).u32(1).u32(0).u32(1273671930).u32(0); // rate, channels, samples, one anchor
    s.u32(1).str("Ub").f32(12.0f);                                    // temperatures
    s.u32(9);                                                         // block number
    s.raw(analogue);
    s.raw(Stream().u32(2).f32(3.0f).f32(4.0f).u32(0).f32(1.0f).str("").u32(0).str("w02").bytes());
    s.u32(1).raw(Stream().u32(2).str("").f32(1.0f).u32(1).f32(0).f32(1).str("s11").bytes());

    ORV_ACQ_Data block;
    EXPECT_EQ(read_into(block, s.bytes(), 19), 0u);
    EXPECT_EQ(block.block_number(), 9u);
    EXPECT_EQ(block.temp_and_volt().volt("Ub"), 12.0f);
    EXPECT_EQ(block.a(0).name(), "w01");
    EXPECT_EQ(block.a(1).v(false), (std::vector<float>{3.0f, 4.0f}));
    EXPECT_EQ(block.a(1).name(), "w02");
    EXPECT_EQ(block.d(0).name(), "s11");
    EXPECT_TRUE(same_anchors(block.timestamps(), {{0, Timestamp(1273671930, 0)}}));
}

TEST(AcqDataStream, DamagedCountsRefusedBeforeAllocating)
{
    const Layout layout = full_block_layout();
    const Bytes& good = layout.bytes;
    ASSERT_EQ(marshalled(full_block()), good);
    for (size_t at : layout.counts) {
        for (uint32_t count : {0x00100000u, 0xFFFFFFFFu}) {
            Bytes bad = good;
            std::memcpy(bad.data() + at, &count, 4);
            ORV_ACQ_Data block = block_with({{0, u}});
            const Bytes before = marshalled(block);
            orv_test::Allocation_Limit limit(1 << 16);
            EXPECT_EQ(error_text<std::exception>([&] { read_into(block, bad, 25); }), "Invalid ACE_Message_Block contents")
                << "count at " << at;
            EXPECT_EQ(marshalled(block), before);
        }
    }
    // Every cut of the stream reads without a crash, whatever it gives.
    for (size_t n = 0; n < good.size(); ++n) {
        ORV_ACQ_Data block;
        try {
            read_into(block, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), 25);
        } catch (const std::exception&) {
        }
    }
}

} // namespace

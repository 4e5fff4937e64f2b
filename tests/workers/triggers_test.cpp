#include "workers/orv_triggers.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_marshal_demarshal.h"

#include "block_stream.h"
#include "cdr_bytes.h"
#include "core_test_support.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using orv_test::Bytes;
using orv_test::hex;

namespace {

using Runs = Intervals<unsigned int>;
using Run_Map = ORV_Triggers::Interval_Map;

Runs runs(std::initializer_list<std::pair<unsigned, unsigned>> list)
{
    Runs r;
    for (const auto& [l, h] : list)
        r.add(Intrvl<unsigned int>(l, h));
    return r;
}

bool same(const Runs& a, const Runs& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].l() != b[i].l() || a[i].r() != b[i].r())
            return false;
    return true;
}

std::string text(const Runs& r)
{
    std::string s = "{";
    for (size_t i = 0; i < r.size(); ++i)
        s += "[" + std::to_string(r[i].l()) + "," + std::to_string(r[i].r()) + "]";
    return s + "}";
}

ORV_Triggers triggers_of(const std::vector<Conf_Entry>& entries)
{
    ORV_Triggers t;
    t.conf(*conf_of("tsplit.conf", entries));
    return t;
}

// Channel samples given one by one, offset 0 at sample 0.
ORV_ACQ_Data block_of(const std::vector<std::vector<float>>& channels)
{
    ORV_ACQ_Data data(512, static_cast<unsigned>(channels.size()), 0, static_cast<unsigned>(channels[0].size()), 1);
    for (size_t c = 0; c < channels.size(); ++c) {
        data.a(c).v(channels[c]);
        data.a(c).offsets()[0] = 0.0f;
    }
    return data;
}

} // namespace

TEST(Triggers, ReadsLevelsAndConditions)
{
    const ORV_Triggers t = triggers_of({
        {"trigger_above__V", "ch03", "0.5"},
        {"trigger_above__V", "ch3", "0.25"}, // later in text order: wins for index 2
        {"trigger_above__V", "ch0", "1"},    // wraps to 4294967295
        {"trigger_below__V", "xx12", "-0.5"}, // the prefix is not compared
        {"conditions", "condition10", "1, 3 3"},
        {"conditions", "condition2", ""},
        {"global", "ch1", "9"},
    });
    EXPECT_EQ(t.trigger_above(), (ORV_Triggers::Levels{{2, 0.25f}, {4294967295u, 1.0f}}));
    EXPECT_EQ(t.trigger_below(), (ORV_Triggers::Levels{{11, -0.5f}}));
    EXPECT_EQ(t.conditions(), (ORV_Triggers::Conditions{{10, {0, 2, 2}}, {2, {}}}));
}

// The first key that does not read ends the reading; entries read before it stay.
TEST(Triggers, RefusesUnreadableKeysAndValues)
{
    const struct {
        std::vector<Conf_Entry> entries;
        const char* message;
        size_t above_kept;
    } cases[] = {
        {{{"trigger_above__V", "ch1", "0.5"}, {"trigger_above__V", "chx", "0.5"}},
         "Invalid key or value 'trigger_above__V:chx=0.5",
         1},
        {{{"trigger_above__V", "ch2", "high"}}, "Invalid key or value 'trigger_above__V:ch2=high", 0},
        {{{"trigger_above__V", "c", "1"}}, "Invalid key or value 'trigger_above__V:c=1", 0},
        {{{"trigger_above__V", "ch1", "1"}, {"trigger_below__V", "ch-1", "1"}},
         "Invalid key or value 'trigger_below__V:ch-1=1",
         1},
        {{{"conditions", "condition1", "1, x"}}, "Invalid key or value 'conditions:condition1=1, x", 0},
        {{{"conditions", "cond1", "1"}}, "Invalid key or value 'conditions:cond1=1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ORV_Triggers t = triggers_of({{"trigger_above__V", "ch9", "1"}});
        try {
            t.conf(*conf_of("x.conf", c.entries));
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(t.trigger_above().size(), c.above_kept);
    }
}

TEST(Triggers, EvaluatesConditionsOverTheChannelRuns)
{
    const ORV_ACQ_Data data = block_of({
        {0, 2, 2, 2, 2, 0, 0, 2, -2, -2}, // 0: above 1 on [1,4], [7,7]; below -1 on [8,9]
        {0, 0, 0, 2, 2, 2, 0, 0, 0, 0},  // 1: above 1 on [3,5]
        {0, 0, 0, 0, 0, 0, 0, 0, -3, -3}, // 2: below -1 on [8,9]
    });
    const struct {
        const char* name;
        std::vector<Conf_Entry> conf;
        Runs union_;
        std::map<unsigned, Runs> conditions;
    } cases[] = {
        {"one channel: its runs, single samples included",
         {{"trigger_above__V", "ch1", "1"}, {"conditions", "condition1", "1"}},
         runs({{1, 4}, {7, 7}}),
         {{1, runs({{1, 4}, {7, 7}})}}},
        {"two channels: where they overlap by a positive length",
         {{"trigger_above__V", "ch1", "1"}, {"trigger_above__V", "ch2", "1"}, {"conditions", "condition1", "1 2"}},
         runs({{3, 4}}),
         {{1, runs({{3, 4}})}}},
        {"the union of several conditions, below levels included",
         {{"trigger_above__V", "ch2", "1"}, {"trigger_below__V", "ch3", "-1"}, {"conditions", "condition1", "2"},
          {"conditions", "condition2", "3"}},
         runs({{3, 5}, {8, 9}}),
         {{1, runs({{3, 5}})}, {2, runs({{8, 9}})}}},
        {"a condition naming a channel without level never holds",
         {{"trigger_above__V", "ch1", "1"}, {"conditions", "condition1", "1, 2"}, {"conditions", "condition4", ""}},
         runs({}),
         {}},
        {"a channel beyond the data never holds",
         {{"trigger_above__V", "ch1", "1"}, {"trigger_above__V", "ch4", "1"}, {"conditions", "condition1", "4"}},
         runs({}),
         {}},
        {"an above and a below level on one channel: both kinds of runs",
         {{"trigger_above__V", "ch1", "1"}, {"trigger_below__V", "ch1", "-1"}, {"conditions", "condition1", "1"}},
         runs({{1, 4}, {7, 7}, {8, 9}}),
         {{1, runs({{1, 4}, {7, 7}, {8, 9}})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ORV_Triggers t = triggers_of(c.conf);
        Run_Map channels;
        Run_Map conditions;
        const Runs got = t.evaluate(data, &channels, &conditions, nullptr, nullptr, false);
        EXPECT_TRUE(same(got, c.union_)) << text(got);
        ASSERT_EQ(conditions.size(), c.conditions.size());
        for (const auto& [k, r] : c.conditions)
            EXPECT_TRUE(same(conditions[k], r)) << k << " " << text(conditions[k]);
    }
}

TEST(Triggers, ChannelRunsAndUntouchedOutputsWhenNothingTriggers)
{
    const ORV_ACQ_Data data = block_of({{0, 2, 0, 0}, {0, 0, 0, 0}});
    const ORV_Triggers t = triggers_of({{"trigger_above__V", "ch1", "1"}, {"trigger_above__V", "ch2", "1"}});
    Run_Map channels;
    t.evaluate(data, &channels, nullptr, nullptr, nullptr, false);
    ASSERT_EQ(channels.size(), 1u); // only a channel with runs has an entry
    EXPECT_TRUE(same(channels[0], runs({{1, 1}})));

    const ORV_ACQ_Data quiet = block_of({{0, 0}, {0, 0}});
    Run_Map kept = {{7, runs({{1, 2}})}};
    std::set<uint32_t> invalid = {5};
    EXPECT_TRUE(t.evaluate(quiet, &kept, &kept, &invalid, nullptr, false).empty());
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_TRUE(invalid.empty()); // the sets are always written
}

// Unusable channels go to the invalid set, drifted ones to the drifted set; neither
// triggers.
TEST(Triggers, InvalidAndDriftedChannels)
{
    Block_Stream stream({.rate = 100, .analogue = 4, .passages = {{2, 5, 2.0f, {0, 1, 2, 3}}}});
    auto data = stream.block(0, 10, 1);
    data->a(1).offsets().clear();                         // no offset
    data->a(2).intervals().add(Intrvl<unsigned int>(8, 9)); // invalid stretch
    // Channel 3 (base 3): offset 3.25 at sample 0, 3.75 from sample 5 on.
    data->a(3).offsets() = {{0, 3.25f}, {5, 3.75f}};

    const struct {
        const char* name;
        const char* level;
        bool ignore_drift;
        std::set<uint32_t> drifted;
        bool channel_3_triggers;
    } cases[] = {
        {"offset rises by more than the level", "0.25", false, {3}, false},
        {"offset rises by exactly the level", "0.5", false, {}, true},
        {"drift test off", "0.25", true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ORV_Triggers t = triggers_of({{"trigger_above__V", "ch2", "0.25"},
                                            {"trigger_above__V", "ch3", "0.25"},
                                            {"trigger_above__V", "ch4", c.level},
                                            {"conditions", "condition1", "2"},
                                            {"conditions", "condition2", "3"},
                                            {"conditions", "condition3", "4"}});
        std::set<uint32_t> invalid;
        std::set<uint32_t> drifted;
        Run_Map channels;
        const Runs got = t.evaluate(*data, &channels, nullptr, &invalid, &drifted, c.ignore_drift);
        EXPECT_EQ(invalid, (std::set<uint32_t>{1, 2}));
        EXPECT_EQ(drifted, c.drifted);
        // Runs are measured against the offset at sample 0 for the whole block.
        EXPECT_TRUE(same(got, c.channel_3_triggers ? runs({{2, 5}}) : runs({}))) << text(got);
    }
}

TEST(Triggers, StreamForm)
{
    const ORV_Triggers t = triggers_of({{"trigger_above__V", "ch3", "0.5"},
                                        {"trigger_below__V", "ch1", "-1"},
                                        {"trigger_below__V", "ch2", "2"},
                                        {"conditions", "condition7", "3 1"}});
    ORV_Output_CDR out;
    t.marshal(out);
    const Bytes bytes = orv_test::cdr_bytes(out);
    EXPECT_EQ(bytes, hex("01000000 02000000 0000003f"
                         "02000000 00000000 000080bf 01000000 00000040"
                         "01000000 07000000 02000000 02000000 00000000"));

    ORV_Triggers back = triggers_of({{"trigger_above__V", "ch9", "1"}});
    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    back.demarshal(in, 25);
    EXPECT_EQ(back.trigger_above(), t.trigger_above());
    EXPECT_EQ(back.trigger_below(), t.trigger_below());
    EXPECT_EQ(back.conditions(), t.conditions());

    // Every stream cut short throws, whichever part it ends in.
    for (size_t n = 0; n < bytes.size(); n += 4) {
        ORV_Triggers cut;
        ORV_Input_CDR short_in(reinterpret_cast<const char*>(bytes.data()), n);
        EXPECT_EQ(orv_test::error_text<std::underflow_error>([&] { cut.demarshal(short_in, 25); }),
                  "Invalid ACE_Message_Block contents")
            << n;
    }
}

#include "orv/orv_reconstruct.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "allocation_limit.h"
#include "error_text.h"
#include "orv/orv_conf.h"
#include "orv/orv_vehicle_classes.h"
#include "stream_builder.h"

using orv_test::error_text;
using orv_test::read_from;
using orv_test::Stream_Builder;

namespace {

constexpr unsigned kRate = 100;
const char* const kConfError = "ORV_Reconstruct_Item::conf(const ORV_Conf&, const unsigned&)";

// Axles at the given sample positions; 10 m/s at 100 Hz is 0.1 m per sample.
ORV_Vehicle vehicle_at(const std::vector<float>& t0, float speed = 10.0f)
{
    ORV_Vehicle v;
    v.lane = 0;
    for (const float t : t0)
        v.axles.emplace_back(t, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    v.set_v(speed, kRate);
    v.calc_axle_distances();
    return v;
}

std::vector<float> times(const ORV_Vehicle& v)
{
    std::vector<float> t;
    for (const ORV_Axle& a : v.axles)
        t.push_back(a.t0);
    return t;
}

ORV_Reconstruct_Item item(std::vector<float> min, std::vector<float> max, bool force, std::vector<Reconstruct_Rule> rules)
{
    ORV_Reconstruct_Item i;
    i.min_axle_distance = std::move(min);
    i.max_axle_distance = std::move(max);
    i.force = force;
    i.rules = std::move(rules);
    return i;
}

ORV_Conf conf_of(const std::vector<std::vector<std::string>>& entries)
{
    ORV_Conf c;
    for (const auto& e : entries)
        c.set(e[0], e[1], e[2]);
    return c;
}

} // namespace

TEST(Reconstruct, Steps)
{
    struct Case {
        std::vector<float> axles;
        Reconstruct_Rule rule;
        std::vector<float> result; // empty: invalid
    };
    const Case cases[] = {
        {{100, 200}, {{1, 1.5f}}, {100, 115, 200}},          // copy after the first, 1.5 m later
        {{100, 200}, {{-2, -0.5f}}, {100, 195}},             // the second moves 0.5 m earlier
        {{100, 200}, {{2, -0.5f}}, {100, 195, 200}},         // copy before the second
        {{100, 200}, {{1, 0.0f}}, {100, 100, 200}},          // distance 0 inserts before
        {{100}, {{-1, -0.9f}, {1, 1.8f}}, {91, 109}},        // steps chain on the changed list
        {{100, 200}, {{1, 1.0f}, {3, 0.5f}}, {100, 110, 200, 205}},
        {{100, 200}, {{3, 1.0f}}, {}},
        {{100, 200}, {{-3, 1.0f}}, {}},
        {{100, 200}, {{0, 1.0f}}, {}},
        {{100, 200}, {{-1, 1.0f}, {-2147483647 - 1, 1.0f}}, {}},
    };
    const ORV_Vehicle_Classes classes;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.axles) + " " + testing::PrintToString(c.rule));
        const ORV_Vehicle vehicle = vehicle_at(c.axles);
        ORV_Reconstruct rules;
        rules.items = {item(std::vector<float>(c.axles.size() - 1, 0.0f), std::vector<float>(c.axles.size() - 1, 100.0f),
                            false, {c.rule})};
        const auto [candidates, flags] = rules.apply(vehicle, classes, kRate, false);
        if (c.result.empty()) {
            EXPECT_TRUE(candidates.empty());
            EXPECT_EQ(flags, std::make_pair(false, true));
            continue;
        }
        ASSERT_EQ(candidates.size(), 1u);
        EXPECT_EQ(flags, std::make_pair(false, false));
        const std::vector<float> t = times(candidates[0]);
        ASSERT_EQ(t.size(), c.result.size());
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_NEAR(t[i], c.result[i], 1e-3f);
        EXPECT_EQ(candidates[0].axle_distance.size(), t.size() - 1);
        EXPECT_EQ(candidates[0].subclass, classes.unclassified_vehicle_subclass());
    }
}

TEST(Reconstruct, MatchingAndFlags)
{
    const ORV_Vehicle_Classes classes;
    const ORV_Vehicle single = vehicle_at({100});
    const ORV_Vehicle pair = vehicle_at({100, 200}); // 10 m apart
    const Reconstruct_Rule shift = {{-1, 0.1f}};

    // Windows include their limits; an item without windows takes single axles only.
    for (const auto& [min, max, matches] : {std::tuple{10.0f, 10.0f, true}, std::tuple{10.5f, 20.0f, false},
                                            std::tuple{0.0f, 9.5f, false}}) {
        ORV_Reconstruct r;
        r.items = {item({min}, {max}, false, {shift})};
        EXPECT_EQ(r.apply(pair, classes, kRate, false).first.size(), matches ? 1u : 0u) << min << " " << max;
    }
    ORV_Reconstruct no_windows;
    no_windows.items = {item({}, {}, false, {shift, shift})};
    EXPECT_EQ(no_windows.apply(single, classes, kRate, false).first.size(), 2u);
    EXPECT_TRUE(no_windows.apply(pair, classes, kRate, false).first.empty());
    // Keeping the vehicle unchanged adds it after the candidates.
    const auto kept = no_windows.apply(single, classes, kRate, true).first;
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[2].axles[0].t0, 100.0f);

    // forced reflects the last matching item.
    const auto forced = [&](std::vector<ORV_Reconstruct_Item> items, bool keep) {
        ORV_Reconstruct r;
        r.items = std::move(items);
        return r.apply(single, classes, kRate, keep);
    };
    const ORV_Reconstruct_Item f = item({}, {}, true, {shift});
    const ORV_Reconstruct_Item n = item({}, {}, false, {shift});
    const ORV_Reconstruct_Item other = item({1}, {20}, false, {shift}); // does not match
    EXPECT_EQ(forced({f, n}, false).second, std::make_pair(false, false));
    EXPECT_EQ(forced({n, f}, false).second, std::make_pair(true, false));
    EXPECT_EQ(forced({f, other}, false).second, std::make_pair(true, false));
    EXPECT_EQ(forced({f}, true).first.size(), 1u); // forced: the vehicle itself is not kept
    EXPECT_EQ(forced({f, f}, false).first.size(), 2u);
    EXPECT_EQ(forced({f, f}, false).second, std::make_pair(true, false));
    EXPECT_TRUE(forced({f, f, f}, false).first.empty());
    EXPECT_EQ(forced({f, f, f}, false).second, std::make_pair(false, true));
    // An impossible step anywhere makes the outcome invalid.
    EXPECT_EQ(forced({n, item({}, {}, false, {{{2, 1.0f}}})}, true).second, std::make_pair(false, true));
    EXPECT_TRUE(forced({n, item({}, {}, false, {{{2, 1.0f}}})}, true).first.empty());
}

TEST(Reconstruct, StandingVehicleIsNotMoved)
{
    ORV_Reconstruct r;
    r.items = {item({}, {}, false, {{{-1, -0.9f}, {1, 1.8f}}})};
    const auto [candidates, flags] = r.apply(vehicle_at({100}, 0.0f), ORV_Vehicle_Classes(), kRate, false);
    EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(flags, std::make_pair(false, true));
    // A vehicle driving the other way moves by the magnitude of its speed.
    const auto back = r.apply(vehicle_at({100}, -10.0f), ORV_Vehicle_Classes(), kRate, false).first;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(times(back[0]), (std::vector<float>{91, 109}));
}

TEST(Reconstruct, Configuration)
{
    const ORV_Conf conf = conf_of({
        {"item_2", "min_axle_distance__m", "1.5,2"},
        {"item_2", "max_axle_distance__m", "3,4.5"},
        {"item_2", "force", "FALSE"},
        {"item_2", "rule_2", "1,1.5"},
        {"item_2", "rule_10", "-1,-0.9;;1,1.8"},
        {"item_2", "comment", "anything"},
        {"item_10", "force", "True"},
        {"item_10", "rule_1", "2,-0.5"},
        {"items", "force", "true"},
        {"item_x", "force", "true"},
    });
    const ORV_Reconstruct r(conf);
    ASSERT_EQ(r.items.size(), 2u);
    // Byte order: item_10 before item_2, rule_10 before rule_2.
    EXPECT_TRUE(r.items[0].force);
    EXPECT_TRUE(r.items[0].min_axle_distance.empty());
    EXPECT_EQ(r.items[0].rules, (std::vector<Reconstruct_Rule>{{{2, -0.5f}}}));
    EXPECT_FALSE(r.items[1].force);
    EXPECT_EQ(r.items[1].min_axle_distance, (std::vector<float>{1.5f, 2.0f}));
    EXPECT_EQ(r.items[1].max_axle_distance, (std::vector<float>{3.0f, 4.5f}));
    EXPECT_EQ(r.items[1].rules, (std::vector<Reconstruct_Rule>{{{-1, -0.9f}, {1, 1.8f}}, {{1, 1.5f}}}));

    // An item number with leading zeros names the section without them.
    const ORV_Reconstruct padded(conf_of({{"item_007", "force", "false"}, {"item_7", "force", "true"},
                                          {"item_7", "rule_1", "1,1"}}));
    ASSERT_EQ(padded.items.size(), 2u);
    EXPECT_TRUE(padded.items[0].force);
}

TEST(Reconstruct, ConfigurationErrors)
{
    struct Case {
        std::vector<std::vector<std::string>> entries;
        std::string error; // empty: any std::exception
    };
    const Case cases[] = {
        {{{"item_1", "force", "false"}, {"item_1", "min_axle_distance__m", "1,2"}, {"item_1", "max_axle_distance__m", "3"}},
         kConfError},
        {{{"item_1", "force", "true"}}, kConfError},
        {{{"item_1", "force", "true"}, {"item_1", "rule_1", "1,1"}, {"item_1", "rule_2", "1,2"}}, kConfError},
        {{{"item_1", "min_axle_distance__m", "1"}, {"item_1", "max_axle_distance__m", "3"}}, ""},       // no force
        {{{"item_1", "force", "false"}, {"item_1", "min_axle_distance__m", "1, 2"},
          {"item_1", "max_axle_distance__m", "3,4"}},
         ""},                                                                                           // a blank
        {{{"item_1", "force", "false"}, {"item_1", "rule_1", "1"}}, ""},                                // one sub-token
        {{{"item_1", "force", "false"}, {"item_1", "rule_1", "x,1"}}, ""},
        {{{"item_1", "force", "maybe"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.entries));
        ORV_Reconstruct r;
        r.items.resize(3);
        bool thrown = false;
        try {
            r.conf(conf_of(c.entries));
        } catch (const std::invalid_argument& e) {
            thrown = true;
            if (!c.error.empty()) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        } catch (const std::exception&) {
            thrown = true;
            EXPECT_TRUE(c.error.empty());
        }
        EXPECT_TRUE(thrown);
        EXPECT_EQ(r.items.size(), 3u); // unchanged
    }
}

TEST(Reconstruct, StreamForms)
{
    ORV_Reconstruct r;
    r.items = {item({1.5f}, {3.0f}, true, {{{1, 1.5f}, {-2, -0.25f}}}), item({}, {}, false, {{{-1, 0.5f}}, {}})};
    const orv_test::Bytes bytes = orv_test::marshalled(r);
    // Each force octet is padded by the next count; the last one ends the stream.
    const orv_test::Bytes expected = Stream_Builder()
                                         .ul(2)
                                         .ul(1).f(1.5f).ul(1).f(3.0f).ul(1).ul(2).ul(1).f(1.5f).ul(0xFFFFFFFEu).f(-0.25f)
                                         .ul(0x01)
                                         .ul(0).ul(0).ul(2).ul(1).ul(0xFFFFFFFFu).f(0.5f).ul(0)
                                         .ul(0)
                                         .bytes();
    ASSERT_EQ(bytes.size(), expected.size() - 3);
    EXPECT_EQ(bytes, orv_test::Bytes(expected.begin(), expected.end() - 3));
    ORV_Reconstruct back;
    bool good = false;
    read_from(bytes, back, 25, &good);
    EXPECT_TRUE(good);
    EXPECT_EQ(orv_test::marshalled(back), bytes);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_TRUE(back.items[0].force);
    EXPECT_EQ(back.items[0].rules, r.items[0].rules);

    // Version 13 carries no force octet; the items start as new ones.
    const orv_test::Bytes old = Stream_Builder().ul(1).ul(0).ul(0).ul(1).ul(1).ul(1).f(2.0f).bytes();
    ORV_Reconstruct read_old;
    read_old.items = {item({}, {}, true, {})};
    read_from(old, read_old, 13, &good);
    EXPECT_TRUE(good);
    ASSERT_EQ(read_old.items.size(), 1u);
    EXPECT_FALSE(read_old.items[0].force);
    EXPECT_EQ(read_old.items[0].rules, (std::vector<Reconstruct_Rule>{{{1, 2.0f}}}));

    // Counts the stream cannot back.
    orv_test::Allocation_Limit limit(1 << 20);
    for (const orv_test::Bytes& bad : {Stream_Builder().ul(0x10000000).bytes(), Stream_Builder().ul(1).ul(0x10000000).bytes(),
                                       Stream_Builder().ul(1).ul(0).ul(0).ul(1).ul(0x10000000).bytes(), orv_test::Bytes()}) {
        ORV_Reconstruct target;
        EXPECT_EQ(error_text<std::underflow_error>([&] { read_from(bad, target, 25); }),
                  "Invalid ACE_Message_Block contents");
    }
}

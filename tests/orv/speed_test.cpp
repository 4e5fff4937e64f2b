#include "orv/orv_speed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "cdr_bytes.h"
#include "stream_builder.h"

using orv_test::Bytes;
using orv_test::hex;
using orv_test::marshalled;
using orv_test::read_from;
using orv_test::Stream_Builder;
using orv_test::to_hex;

namespace {

TEST(Speed, ConstReadGivesTheAbsoluteSpeedOfMeasuredLanesOnly)
{
    ORV_Speed s;
    s.speed(0) = -12.5f;
    s.speeds(0).insert(-12.4f);
    s.speed(1) = 20.0f; // no measurements
    const ORV_Speed& c = s;

    struct Case {
        unsigned lane;
        float speed;
        bool has_speeds;
    };
    const Case cases[] = {{0, 12.5f, true}, {1, 0.0f, false}, {2, 0.0f, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lane);
        EXPECT_EQ(c.speed(k.lane), k.speed);
        EXPECT_EQ(c.has_speeds(k.lane), k.has_speeds);
    }
    EXPECT_EQ(c.lanes().size(), 2u) << "const reads add no lane";
}

TEST(Speed, NonConstAccessCreatesTheLane)
{
    ORV_Speed s;
    EXPECT_EQ(s.speed(3), 0.0f);
    EXPECT_TRUE(s.speeds(4).empty());
    const ORV_Speed& c = s;
    EXPECT_EQ(c.lanes().size(), 2u);
    EXPECT_EQ(c.speed(3), 0.0f);
    EXPECT_FALSE(c.has_speeds(3));
}

TEST(Speed, IdentityAndCopies)
{
    ORV_Speed s;
    s.speed(1) = 3.0f;
    s.speeds(1).insert(3.0f);
    EXPECT_EQ(s.class_name(), "speed");
    EXPECT_EQ(s.version(), 25u);
    std::unique_ptr<ORV_Object> copy(s.clone());
    EXPECT_EQ(marshalled(dynamic_cast<const ORV_Speed&>(*copy)), marshalled(s));
    std::unique_ptr<ORV_Object> fresh(s.create());
    EXPECT_TRUE(dynamic_cast<const ORV_Speed&>(*fresh).lanes().empty());
}

TEST(SpeedStream, WritesLanesInOrderWithRepeatedMeasurements)
{
    ORV_Speed s;
    s.speed(2) = -22.0f;
    s.speeds(2) = {21.5f, 22.5f, 21.5f};
    s.speed(0) = 10.0f;
    s.speeds(0).insert(10.0f);

    const Bytes expected = Stream_Builder()
                               .ul(2)
                               .ul(0).f(10.0f).ul(1).f(10.0f)
                               .ul(2).f(-22.0f).ul(3).floats({21.5f, 21.5f, 22.5f})
                               .bytes();
    EXPECT_EQ(to_hex(marshalled(s)), to_hex(expected));
    EXPECT_EQ(to_hex(marshalled(ORV_Speed())), "00 00 00 00");

    ORV_Speed back;
    back.speed(7) = 1.0f; // replaced by the stream's lanes
    bool good = false;
    read_from(expected, back, 25, &good);
    EXPECT_TRUE(good);
    EXPECT_EQ(back.lanes(), s.lanes());
}

TEST(SpeedStream, ALaneThatAppearsTwiceKeepsTheLaterEntry)
{
    const Bytes stream = Stream_Builder().ul(2).ul(1).f(5.0f).ul(1).f(5.0f).ul(1).f(-6.0f).ul(0).bytes();
    ORV_Speed s;
    read_from(stream, s, 25);
    ASSERT_EQ(s.lanes().size(), 1u);
    EXPECT_EQ(s.lanes().at(1).first, -6.0f);
    EXPECT_TRUE(s.lanes().at(1).second.empty());
}

TEST(SpeedStream, ShortOrOversizedStreamsStopWithoutThrowing)
{
    const Bytes full = Stream_Builder().ul(2).ul(0).f(1.0f).ul(2).floats({1, 2}).ul(1).f(3.0f).ul(1).f(3.0f).bytes();
    struct Case {
        const char* name;
        Bytes stream;
        size_t lanes_kept;
    };
    const Case cases[] = {
        {"huge lane count", Stream_Builder().ul(0xFFFFFFFFu).ul(0).f(1.0f).ul(0).bytes(), 0},
        {"huge measurement count", Stream_Builder().ul(1).ul(0).f(1.0f).ul(0x7FFFFFFFu).f(1.0f).bytes(), 0},
        {"second lane cut", Bytes(full.begin(), full.end() - 4), 1},
        {"empty", Bytes(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ORV_Speed s;
        bool good = true;
        EXPECT_NO_THROW(read_from(c.stream, s, 25, &good));
        EXPECT_FALSE(good);
        EXPECT_EQ(s.lanes().size(), c.lanes_kept);
    }
}

} // namespace

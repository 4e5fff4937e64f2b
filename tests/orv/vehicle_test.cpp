#include "orv/orv_vehicle.h"

#include <gtest/gtest.h>

#include <ace/Message_Block.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cdr_bytes.h"
#include "orv/orv_packed_object.h"
#include "orv/orv_vehicle_classes.h"
#include "stream_builder.h"

using orv_test::Bytes;
using orv_test::hex;
using orv_test::marshalled;
using orv_test::read_from;
using orv_test::Stream_Builder;
using orv_test::to_hex;

namespace {

const std::string invalid_text = "Invalid ACE_Message_Block contents";

// 2010-05-12 13:45:30 plus the given microseconds.
Timestamp may_12_2010(int64_t usec, int64_t extra_sec = 0)
{
    return Timestamp(Convert::make_time(2010u, 5u, 12u, 13u, 45u, 30u).time_value().sec() + extra_sec, usec);
}

bool same_time(const Timestamp& a, const Timestamp& b)
{
    return a.time_value() == b.time_value();
}

// An axle whose object time stamp a test can set.
class Stamped_Axle : public ORV_Axle {
public:
    using ORV_Axle::ORV_Axle;
    void set_timestamp(const Timestamp& ts) { timestamp_ = ts; }
};

ORV_Vehicle vehicle_with_axles(const std::vector<ORV_Axle>& axles)
{
    ORV_Vehicle v;
    v.axles = axles;
    return v;
}

// --- axle ----------------------------------------------------------------------

TEST(Axle, PassageTimeAndItsInverse)
{
    struct Case {
        float t0, x, v, t;
    };
    const Case cases[] = {
        {100.0f, 2.0f, 0.05f, 60.0f},   // 2 m at 0.05 m per sample: 40 samples earlier
        {100.0f, -2.0f, 0.05f, 140.0f}, // detector before position 0
        {100.0f, 2.0f, -0.05f, 140.0f}, // driving the other way
        {100.0f, 2.0f, 0.0f, 100.0f},   // no speed: t0 itself
        {100.0f, 0.0f, 0.05f, 100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t0 << " " << c.x << " " << c.v);
        ORV_Axle a(c.t0, c.x, c.v, 0, 0, 0);
        EXPECT_FLOAT_EQ(a.t(), c.t);
        a.set_t(c.t + 10.0f);
        EXPECT_FLOAT_EQ(a.t0, c.t0 + 10.0f);
        EXPECT_FLOAT_EQ(a.t(), c.t + 10.0f);
    }
}

TEST(Axle, ConstructorsSetTheirValuesAndLeaveTheRestZero)
{
    const ORV_Axle none;
    const ORV_Axle from_record(7.5f, 0.25f);
    const ORV_Axle all(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(none, ORV_Axle(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(from_record, ORV_Axle(0, 0, 0, 0, 7.5f, 0.25f));
    EXPECT_EQ(all.t0, 1);
    EXPECT_EQ(all.x, 2);
    EXPECT_EQ(all.v, 3);
    EXPECT_EQ(all.bw, 4);
    EXPECT_EQ(all.cw, 5);
    EXPECT_EQ(all.rcs, 6);
    EXPECT_FALSE(all == ORV_Axle(1, 2, 3, 4, 5, 7));
}

TEST(Axle, StreamOrderIsT0BwCwThenXVRcsFromVersion23)
{
    const ORV_Axle a(1.0f, 2.0f, -1.0f, 0.5f, 100.0f, 0.25f);
    EXPECT_EQ(to_hex(marshalled(a)), to_hex(hex("0000803f 0000003f 0000c842 00000040 000080bf 0000803e")));

    const Bytes stream = Stream_Builder().floats({10, 20, 30, 40, 50, 60}).bytes();
    ORV_Axle current(9, 9, 9, 9, 9, 9);
    read_from(stream, current, 23);
    EXPECT_EQ(current, ORV_Axle(10, 40, 50, 20, 30, 60));

    ORV_Axle old(9, 8, 7, 6, 5, 4);
    bool good = false;
    read_from(stream, old, 22, &good);
    EXPECT_TRUE(good);
    EXPECT_EQ(old, ORV_Axle(10, 8, 7, 20, 30, 4)) << "x, v and rcs keep their values";
}

TEST(Axle, PackedFileExampleComesOutByteForByte)
{
    Stamped_Axle axle(1.0f, 2.0f, -1.0f, 0.5f, 100.0f, 0.0f);
    axle.set_timestamp(Timestamp(0x4BEAB0FA, 0x0001E240));
    axle.set_path("x.axle"); // names the packed object; the stored path is then emptied
    ORV_Packed_Object packed(axle, false);
    packed.set_path("");

    std::unique_ptr<ACE_Message_Block, void (*)(ACE_Message_Block*)> block(packed.marshal(false),
                                                                         [](ACE_Message_Block* b) { b->release(); });
    const Bytes bytes(block->rd_ptr(), block->rd_ptr() + block->length());
    const Bytes expected = hex("04000000 61786c65"     // class name "axle"
                               "19000000"              // version 25
                               "06000000 782e61786c65" // file name "x.axle"
                               "0000"                  // pad
                               "00000000"              // empty path
                               "00000000"              // reserved
                               "00000000"              // compressed size
                               "20000000"              // size 32
                               "FAB0EA4B 40E20100"     // seconds, microseconds
                               "0000803f 0000003f 0000c842 00000040 000080bf 00000000"
                               "00000000"); // no strings
    ASSERT_EQ(bytes.size(), 76u);
    EXPECT_EQ(to_hex(bytes), to_hex(expected));

    ACE_Message_Block in(bytes.size());
    in.copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ORV_Axle back;
    back.unpack(ORV_Packed_Object(&in), false);
    EXPECT_EQ(back, axle);
    EXPECT_TRUE(same_time(back.timestamp(), axle.timestamp()));
}

// --- vehicle: identity, defaults, copies -----------------------------------------

TEST(Vehicle, DefaultsAndIdentity)
{
    const ORV_Vehicle v;
    EXPECT_EQ(v.class_name(), "vehicle");
    EXPECT_EQ(ORV_Vehicle::static_class_name(), "vehicle");
    EXPECT_EQ(ORV_Axle::static_class_name(), "axle");
    EXPECT_EQ(v.version(), 25u);
    EXPECT_TRUE(same_time(v.vehicle_timestamp, Timestamp(0, 0)));
    EXPECT_TRUE(same_time(v.event_timestamp, Timestamp(0, 0)));
    EXPECT_EQ(v.subclass, 140u);
    EXPECT_EQ(v.lane, 139u);
    EXPECT_EQ(v.temp, -273.0f);
    EXPECT_EQ(v.source, "NONE");
    EXPECT_EQ(v.flags, 0u);
    EXPECT_TRUE(v.axles.empty() && v.axle_distance.empty() && v.ids.empty() && v.groups.empty());
    EXPECT_EQ(v.v(), 0.0f);

    std::unique_ptr<ORV_Object> made(v.create());
    EXPECT_EQ(made->class_name(), "vehicle");
    std::unique_ptr<ORV_Object> axle(ORV_Axle(1, 2, 3, 4, 5, 6).clone());
    EXPECT_EQ(*dynamic_cast<ORV_Axle*>(axle.get()), ORV_Axle(1, 2, 3, 4, 5, 6));
}

ORV_Vehicle full_vehicle()
{
    ORV_Vehicle v = vehicle_with_axles({ORV_Axle(100, 2, 0.05f, 50, 55, 1), ORV_Axle(160, 2, 0.05f, 60, 66, 1)});
    v.vehicle_timestamp = may_12_2010(123000);
    v.event_timestamp = may_12_2010(0, -2);
    v.subclass = 61;
    v.groups = "11";
    v.lane = 1;
    v.axle_distance = {3.0f};
    v.flags = vehicle_flag::reclassified | vehicle_flag::multiple_presence;
    v.temp = 18.5f;
    v.ids = {4, 9};
    v.source = "lane camera";
    v.aux_value = 77;
    v.aux_pairs = {{{1, 2}, 0.5f}};
    v.set_path("a/b.vehicle");
    v.set_v(25.6f, 512);
    return v;
}

void expect_same_fields(const ORV_Vehicle& a, const ORV_Vehicle& b)
{
    EXPECT_EQ(marshalled(a), marshalled(b));
    EXPECT_EQ(a.aux_value, b.aux_value);
    EXPECT_EQ(a.path(), b.path());
    EXPECT_TRUE(same_time(a.timestamp(), b.timestamp()));
}

TEST(Vehicle, CopiesAndMovesTakeEveryFieldWithTheAuxPairs)
{
    const ORV_Vehicle source = full_vehicle();
    ASSERT_FALSE(source.aux_pairs.empty());

    const ORV_Vehicle constructed(source);
    ORV_Vehicle assigned;
    assigned.aux_pairs = {{{5}, 1.0f}, {{6, 7}, 2.0f}};
    assigned = source;
    std::unique_ptr<ORV_Object> cloned(source.clone());
    const auto& clone = dynamic_cast<const ORV_Vehicle&>(*cloned);

    for (const ORV_Vehicle* copy : std::initializer_list<const ORV_Vehicle*>{&constructed, &assigned, &clone}) {
        expect_same_fields(*copy, source);
        EXPECT_EQ(copy->aux_pairs, source.aux_pairs);
    }

    ORV_Vehicle moved_from = source;
    const ORV_Vehicle moved(std::move(moved_from));
    expect_same_fields(moved, source);
    EXPECT_EQ(moved.aux_pairs, source.aux_pairs);
    ORV_Vehicle move_assigned;
    move_assigned = ORV_Vehicle(source);
    expect_same_fields(move_assigned, source);
    EXPECT_EQ(move_assigned.aux_pairs, source.aux_pairs);
}

// --- derived values --------------------------------------------------------------

TEST(Vehicle, SumsAndWeightsComeFromTheAxles)
{
    ORV_Vehicle v = vehicle_with_axles({ORV_Axle(0, 0, 0, 10, 12, 0.5f), ORV_Axle(0, 0, 0, 20, 25, 0.25f)});
    EXPECT_FLOAT_EQ(v.gvw(), 37.0f);
    EXPECT_FLOAT_EQ(v.bare_gvw(), 30.0f);
    EXPECT_FLOAT_EQ(v.rcs(), 0.75f);
    EXPECT_EQ(v.axle_weights(), (std::vector<float>{12, 25}));

    const ORV_Vehicle empty;
    EXPECT_EQ(empty.gvw(), 0.0f);
    EXPECT_TRUE(empty.axle_weights().empty());
}

TEST(Vehicle, SetVAndSetRcsSpreadOverTheAxles)
{
    struct Case {
        float v;
        unsigned n;
        float axle_v;
    };
    const Case cases[] = {{25.6f, 512, 0.05f}, {-25.6f, 512, -0.05f}, {25.6f, 0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        ORV_Vehicle v = vehicle_with_axles({ORV_Axle(0, 0, 9, 0, 0, 0), ORV_Axle(0, 0, 9, 0, 0, 0)});
        v.set_v(c.v, c.n);
        EXPECT_EQ(v.v(), c.v);
        for (const auto& a : v.axles)
            EXPECT_FLOAT_EQ(a.v, c.axle_v);
    }

    ORV_Vehicle three = vehicle_with_axles(std::vector<ORV_Axle>(3));
    three.set_rcs(3.0f);
    for (const auto& a : three.axles)
        EXPECT_EQ(a.rcs, 1.0f);

    ORV_Vehicle none;
    none.set_rcs(3.0f);
    EXPECT_EQ(none.rcs(), 0.0f);
    EXPECT_TRUE(none.axles.empty());
}

TEST(Vehicle, AxleDistancesAreTimeDifferenceTimesMeanAbsoluteSpeed)
{
    struct Case {
        std::vector<ORV_Axle> axles;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{ORV_Axle(100, 0, 0.05f, 0, 0, 0)}, {}},
        {{ORV_Axle(100, 0, 0.05f, 0, 0, 0), ORV_Axle(160, 0, 0.05f, 0, 0, 0), ORV_Axle(190, 0, 0.07f, 0, 0, 0)},
         {3.0f, 1.8f}},
        // the other direction: speeds negative, distances still positive
        {{ORV_Axle(100, 0, -0.05f, 0, 0, 0), ORV_Axle(160, 0, -0.05f, 0, 0, 0)}, {3.0f}},
        // an axle that overtook its neighbour gives a negative spacing
        {{ORV_Axle(100, 0, 0.05f, 0, 0, 0), ORV_Axle(80, 0, 0.05f, 0, 0, 0)}, {-1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axles.size());
        ORV_Vehicle v = vehicle_with_axles(c.axles);
        v.axle_distance = {99, 99, 99, 99};
        v.calc_axle_distances();
        ASSERT_EQ(v.axle_distance.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_FLOAT_EQ(v.axle_distance[i], c.expected[i]);
    }
}

TEST(Vehicle, GroupOfAxle)
{
    struct Case {
        std::string groups;
        unsigned axle;
        unsigned group;
    };
    const unsigned none = 2147483647u;
    const Case cases[] = {
        {"2A", 0, 0}, {"2A", 1, 0}, {"2A", 2, 1}, {"2A", 5, 1}, {"2A", 11, 1}, {"2A", 12, none},
        {"13", 0, 0}, {"13", 1, 1}, {"13", 3, 1}, {"13", 4, none}, {"111", 2, 2}, {"", 0, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups + " " + std::to_string(c.axle));
        ORV_Vehicle v;
        v.groups = c.groups;
        EXPECT_EQ(v.group_of_axle(c.axle), c.group);
    }
}

// --- splitting -------------------------------------------------------------------

ORV_Vehicle five_axle_vehicle()
{
    ORV_Vehicle v = vehicle_with_axles({ORV_Axle(100, 2, 0.05f, 40, 41, 0), ORV_Axle(160, 2, 0.05f, 50, 51, 0),
                                        ORV_Axle(190, 2, 0.05f, 60, 61, 0), ORV_Axle(356, 2, 0.05f, 70, 71, 0),
                                        ORV_Axle(420, 2, 0.05f, 80, 81, 0)});
    v.vehicle_timestamp = may_12_2010(123000);
    v.event_timestamp = may_12_2010(0, -2);
    v.subclass = 98;
    v.lane = 1;
    v.flags = 4;
    v.set_v(25.6f, 512);
    v.calc_axle_distances();
    return v;
}

TEST(VehicleSplit, FiveAxlesAfterIndexTwo)
{
    const ORV_Vehicle v = five_axle_vehicle();
    const ORV_Vehicle before = v;
    const ORV_Vehicle_Classes classes; // no classes, group distance 1.75 m

    const auto [first, second] = v.split(2, 512, classes);

    ASSERT_EQ(first.axles.size(), 3u);
    ASSERT_EQ(second.axles.size(), 2u);
    EXPECT_EQ(first.axles[0], v.axles[0]);
    EXPECT_EQ(first.axles[2], v.axles[2]);
    EXPECT_EQ(second.axles[0], v.axles[3]) << "t0 values are not moved";
    EXPECT_EQ(second.axles[1], v.axles[4]);

    ASSERT_EQ(first.axle_distance.size(), 2u);
    EXPECT_FLOAT_EQ(first.axle_distance[0], 3.0f);
    EXPECT_FLOAT_EQ(first.axle_distance[1], 1.5f);
    ASSERT_EQ(second.axle_distance.size(), 1u);
    EXPECT_FLOAT_EQ(second.axle_distance[0], 3.2f);
    EXPECT_EQ(first.groups, "12");
    EXPECT_EQ(second.groups, "11");
    EXPECT_EQ(first.subclass, 140u);
    EXPECT_EQ(second.subclass, 140u);

    // (356 - 100) samples at 512 Hz: half a second later.
    EXPECT_TRUE(same_time(first.vehicle_timestamp, may_12_2010(123000)));
    EXPECT_TRUE(same_time(second.vehicle_timestamp, may_12_2010(623000)));
    for (const ORV_Vehicle* part : {&first, &second}) {
        EXPECT_TRUE(same_time(part->event_timestamp, v.event_timestamp));
        EXPECT_EQ(part->lane, 1u);
        EXPECT_EQ(part->flags, 4u);
        EXPECT_EQ(part->v(), 25.6f);
    }
    EXPECT_EQ(marshalled(v), marshalled(before)) << "the vehicle itself is unchanged";
}

TEST(VehicleSplit, ShiftCarriesIntoTheNextSecondAndBackwards)
{
    ORV_Vehicle v = five_axle_vehicle();
    v.vehicle_timestamp = may_12_2010(900000);
    v.axles[3].t0 = 100 + 512 * 1.25f; // 1.25 s after the first axle
    EXPECT_TRUE(same_time(v.split(2, 512, ORV_Vehicle_Classes()).second.vehicle_timestamp, may_12_2010(150000, 2)));

    v.axles[3].t0 = 100 - 256; // half a second before it
    EXPECT_TRUE(same_time(v.split(2, 512, ORV_Vehicle_Classes()).second.vehicle_timestamp, may_12_2010(400000)));
}

TEST(VehicleSplit, RefusesWhatCannotBeSplit)
{
    const std::string signature = "std::pair<ORV_Vehicle, ORV_Vehicle> ORV_Vehicle::split(const unsigned&, const "
                                  "unsigned&, const ORV_Vehicle_Classes&) const";
    const ORV_Vehicle_Classes classes;
    ORV_Vehicle four = five_axle_vehicle();
    four.axles.pop_back();
    ORV_Vehicle damaged = five_axle_vehicle();
    damaged.axles[3].t0 = std::numeric_limits<float>::infinity();

    struct Case {
        const char* name;
        const ORV_Vehicle& vehicle;
        unsigned axle;
        unsigned rate;
        bool out_of_range;
    };
    const Case cases[] = {
        {"nothing left after the last axle", four, 3, 512, true},
        {"index past the end", four, 4294967295u, 512, true},
        {"no axles", ORV_Vehicle(), 0, 512, true},
        {"sampling rate 0", four, 1, 0, false},
        {"axle time not finite", damaged, 2, 512, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = marshalled(c.vehicle);
        try {
            c.vehicle.split(c.axle, c.rate, classes);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(c.out_of_range);
            EXPECT_EQ(e.what(), signature);
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(c.out_of_range);
            EXPECT_EQ(e.what(), signature);
        }
        EXPECT_EQ(marshalled(c.vehicle), before);
    }
}

// --- names, comparison -----------------------------------------------------------

TEST(Vehicle, FileNamesFollowTheirTimeStampsOrTheObjectRule)
{
    ORV_Vehicle v;
    v.set_path("d:\\data\\own.vehicle");
    EXPECT_EQ(v.filename(), "own.vehicle") << "seconds 0: the object's rule";
    EXPECT_EQ(v.event_filename(), "own.vehicle") << "the object's rule, not the vehicle's";

    v.vehicle_timestamp = Timestamp(0, 5000);
    EXPECT_EQ(v.filename(), "own.vehicle") << "microseconds alone do not count";

    v.vehicle_timestamp = may_12_2010(123000);
    v.event_timestamp = may_12_2010(456789, 1);
    EXPECT_EQ(v.filename(), "2010-05-12-13-45-30-123.vehicle");
    EXPECT_EQ(v.event_filename(), "2010-05-12-13-45-31-456.event");

    ORV_Vehicle unnamed;
    unnamed.vehicle_timestamp = may_12_2010(0);
    const std::string object_rule = unnamed.timestamp().date_time_string("-", true) + ".vehicle";
    EXPECT_EQ(unnamed.event_filename(), object_rule);
}

TEST(Vehicle, EqualityIsLaneAndAxles)
{
    const ORV_Vehicle base = full_vehicle();
    ORV_Vehicle other_fields = base;
    other_fields.subclass = 1;
    other_fields.vehicle_timestamp = Timestamp(1, 0);
    other_fields.temp = 0;
    other_fields.flags = 0;
    other_fields.groups = "2";
    EXPECT_TRUE(other_fields == base);

    ORV_Vehicle other_lane = base;
    other_lane.lane = 0;
    ORV_Vehicle other_axle = base;
    other_axle.axles[1].rcs = 2;
    ORV_Vehicle fewer = base;
    fewer.axles.pop_back();
    for (const ORV_Vehicle* v : {&other_lane, &other_axle, &fewer})
        EXPECT_FALSE(*v == base);
}

TEST(Vehicle, OrderIsTimeToTheMillisecondThenLane)
{
    const auto make = [](int64_t usec, unsigned lane) {
        ORV_Vehicle v;
        v.vehicle_timestamp = may_12_2010(usec);
        v.lane = lane;
        return v;
    };
    struct Case {
        ORV_Vehicle a, b;
        bool less;
    };
    const Case cases[] = {
        {make(1000, 5), make(2000, 0), true},
        {make(2000, 0), make(1000, 5), false},
        {make(1000, 0), make(1999, 1), true},  // same millisecond: by lane
        {make(1999, 1), make(1000, 0), false}, // same millisecond: by lane
        {make(1000, 1), make(1999, 1), false}, // equivalent
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a < c.b, c.less);
}

// --- stream forms ----------------------------------------------------------------

// A vehicle stream as the writers of format version `version` laid it out: three axles,
// speed 25.6 m/s.
Bytes stream_of_version(unsigned version, std::uint32_t axle_count = 3, std::uint32_t distance_count = 2,
                        std::uint32_t id_count = 2)
{
    Stream_Builder s;
    s.ul(0x4BEAB0FA).ul(123000); // time stamp
    s.f(25.6f).ul(61);           // v, subclass
    s.ul(axle_count);
    for (float t0 : {100.0f, 160.0f, 190.0f}) {
        s.floats({t0, t0 / 10, t0 / 5}); // t0, bw, cw
        if (version >= 23)
            s.floats({2.0f, 0.05f, 0.5f}); // x, v, rcs
    }
    s.str("111").ul(1);                  // groups, lane
    s.ul(distance_count).floats({3.0f, 1.5f});
    s.ul(0x200);                         // flags
    if (version < 23)
        s.f(3.0f);                       // the vehicle's rcs figure
    s.ul(0x4BEAB0F8).ul(0);              // event time stamp
    if (version >= 15)
        s.f(18.5f);
    if (version >= 22)
        s.ul(id_count).ul(4).ul(9).str("NONE1");
    return s.bytes();
}

TEST(VehicleStream, VersionsReadTheirFields)
{
    struct Case {
        unsigned version;
        float x, axle_v, axle_rcs, temp;
        std::set<std::uint32_t> ids;
        std::string source;
    };
    const Case cases[] = {
        {14, 0.0f, 25.6f / 512, 1.0f, -273.0f, {}, "NONE"},
        {15, 0.0f, 25.6f / 512, 1.0f, 18.5f, {}, "NONE"},
        {22, 0.0f, 25.6f / 512, 1.0f, 18.5f, {4, 9}, "NONE1"},
        {25, 2.0f, 0.05f, 0.5f, 18.5f, {4, 9}, "NONE1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const Bytes stream = stream_of_version(c.version);
        ORV_Vehicle v;
        bool good = false;
        read_from(stream, v, c.version, &good);
        EXPECT_TRUE(good);

        EXPECT_TRUE(same_time(v.vehicle_timestamp, Timestamp(0x4BEAB0FA, 123000)));
        EXPECT_TRUE(same_time(v.event_timestamp, Timestamp(0x4BEAB0F8, 0)));
        EXPECT_EQ(v.v(), 25.6f);
        EXPECT_EQ(v.subclass, 61u);
        EXPECT_EQ(v.groups, "111");
        EXPECT_EQ(v.lane, 1u);
        EXPECT_EQ(v.axle_distance, (std::vector<float>{3.0f, 1.5f}));
        EXPECT_EQ(v.flags, vehicle_flag::reclassified);
        EXPECT_EQ(v.temp, c.temp);
        EXPECT_EQ(v.ids, c.ids);
        EXPECT_EQ(v.source, c.source);
        ASSERT_EQ(v.axles.size(), 3u);
        EXPECT_EQ(v.axles[1].t0, 160.0f);
        EXPECT_EQ(v.axles[1].bw, 16.0f);
        EXPECT_EQ(v.axles[1].cw, 32.0f);
        for (const auto& a : v.axles) {
            EXPECT_EQ(a.x, c.x);
            EXPECT_FLOAT_EQ(a.v, c.axle_v);
            EXPECT_FLOAT_EQ(a.rcs, c.axle_rcs);
        }
    }
}

TEST(VehicleStream, CurrentVersionWritesTheHandMadeBytesAndRoundTrips)
{
    const Bytes stream = stream_of_version(25);
    ORV_Vehicle v;
    read_from(stream, v, 25);
    EXPECT_EQ(to_hex(marshalled(v)), to_hex(stream));

    ORV_Vehicle back;
    read_from(marshalled(v), back, 25);
    EXPECT_TRUE(back == v);
    EXPECT_EQ(marshalled(back), marshalled(v));
}

TEST(VehicleStream, DamagedCountsThrowBeforeAllocating)
{
    struct Case {
        const char* name;
        Bytes stream;
    };
    const Case cases[] = {
        {"axle count", stream_of_version(25, 0xFFFFFFFFu)},
        {"distance count", stream_of_version(25, 3, 0x40000000u)},
        {"id count", stream_of_version(25, 3, 2, 0xFFFFFFF0u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ORV_Vehicle v;
        try {
            read_from(c.stream, v, 25);
            ADD_FAILURE() << "no exception";
        } catch (const std::underflow_error& e) {
            EXPECT_EQ(e.what(), invalid_text);
        }
    }
}

TEST(VehicleStream, EveryTruncationFailsCleanly)
{
    for (unsigned version : {14u, 22u, 25u}) {
        const Bytes stream = stream_of_version(version);
        for (size_t n = 0; n < stream.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "version " << version << ", " << n << " bytes");
            const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
            ORV_Vehicle v;
            bool good = true;
            try {
                read_from(cut, v, version, &good);
            } catch (const std::underflow_error& e) {
                good = false;
                EXPECT_EQ(e.what(), invalid_text);
            }
            EXPECT_FALSE(good);
        }
    }
}

TEST(VehicleStream, VehicleListsReadThroughTheContainerForm)
{
    std::vector<ORV_Vehicle> list = {full_vehicle(), five_axle_vehicle()};
    ORV_Output_CDR out;
    ::marshal(out, list);
    const Bytes bytes = orv_test::cdr_bytes(out);

    std::vector<ORV_Vehicle> back;
    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ::demarshal(in, back, 25u);
    EXPECT_TRUE(in.good_bit());
    EXPECT_EQ(back, list);
    EXPECT_EQ(back[1].source, "NONE");
    EXPECT_EQ(back[0].source, "lane camera");
}

TEST(VehicleStream, ListCountsAreCheckedAgainstTheSmallestVehicle)
{
    // One version-14 vehicle without axles or spacings takes 48 bytes.
    const Bytes one = Stream_Builder().ul(1).ul(0).f(0).ul(0).ul(0).str("").ul(0).ul(0).ul(0).f(0).ul(1).ul(0).bytes();
    ASSERT_EQ(one.size(), 48u);
    const auto read_list = [](std::uint32_t count, const Bytes& vehicle_bytes) {
        Bytes stream = Stream_Builder().ul(count).bytes();
        stream.insert(stream.end(), vehicle_bytes.begin(), vehicle_bytes.end());
        std::vector<ORV_Vehicle> list;
        ORV_Input_CDR in(reinterpret_cast<const char*>(stream.data()), stream.size());
        ::demarshal(in, list, 14u);
        return list;
    };
    EXPECT_EQ(read_list(1, one).size(), 1u);
    EXPECT_THROW(read_list(2, one), std::underflow_error);
    EXPECT_THROW(read_list(0x7FFFFFFFu, one), std::underflow_error);
}

} // namespace

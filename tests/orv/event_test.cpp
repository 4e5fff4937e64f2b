// Events: packed files, older stream versions, damaged streams, axle channels, the
// export conversion, time and file name.
#include "orv/orv_event.h"

#include "allocation_limit.h"
#include "cdr_bytes.h"
#include "error_text.h"
#include "object_bytes.h"
#include "orv/orv_fs.h"
#include "orv/orv_kvd.h"
#include "orv/orv_packed_object.h"
#include "temp_dir.h"
#include "sample_passage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using orv_test::Bytes;
using orv_test::cdr_bytes;
using orv_test::error_text;
using orv_test::object_bytes;
using orv_test::read_object;
using Lines = std::vector<std::string>;

namespace {

bool same_time(const Timestamp& a, const Timestamp& b)
{
    return a.time_value() == b.time_value();
}

// The sample passage with every member filled.
ORV_Event full_event(const orv_sample::Passage_Options& options = {})
{
    ORV_Event e = orv_sample::passage(options);
    ORV_Module_Trace_Item weigh;
    weigh.text_1 = "m1weigh";
    weigh.text_2 = "lane 1";
    e.module_trace.push_back(weigh);
    e.ids = {1, 4, 17};
    ORV_Conf conf;
    conf.set("global", "number_of_strips", "2");
    e.confs["strips"] = conf;
    ORV_ACQ_Data diag(512, 1, 1, 16, 3);
    diag.a(0).set_label("residual");
    diag.a(0)[5] = 1.5f;
    e.diagnostics["fit"] = diag;
    e.distributions.distributions[0].values = {{0, 0.25f}, {1, 0.75f}};
    e.distributions.set_filename("avg.txt");
    e.texts["note"] = "checked";
    return e;
}

// A version-dependent hand-made event stream: one trace entry, a block without
// channels anchored at 1000 s, no vehicles, configurations or diagnostics, no speeds,
// no distributions, one text and one id.
Bytes event_stream(const unsigned& version)
{
    ORV_Output_CDR out;
    ::marshal(out, 1u);
    ::marshal(out, std::string("splitter"));
    ::marshal(out, std::string("cut"));
    ::marshal(out, Timestamp(1000, 5));
    ORV_ACQ_Data block(512, 0, 0, 0, 3);
    block.set_timestamps({{0, Timestamp(1000, 0)}});
    block.marshal(out);
    ::marshal(out, 0u); // vehicles
    ::marshal(out, 0u); // weighed vehicles
    ::marshal(out, 0u); // configurations
    ::marshal(out, 0u); // speeds
    ::marshal(out, 0u); // diagnostics
    ::marshal(out, 0u); // distributions
    if (version >= 9)
        ::marshal(out, std::string("d.dists"));
    if (version >= 5)
        ::marshal(out, std::map<std::string, std::string>{{"note", "hi"}});
    if (version >= 22)
        ::marshal(out, std::set<unsigned>{5});
    return cdr_bytes(out);
}

ORV_Event with_digital_channels(const std::vector<std::string>& labels)
{
    ORV_ACQ_Data block(512, 0, static_cast<unsigned>(labels.size()), 100, 1);
    for (size_t i = 0; i < labels.size(); ++i) {
        block.d(i).set_label(labels[i]);
        block.d(i).intervals().add(Intrvl<float>(1, 2));
    }
    return ORV_Event(block);
}

ORV_Vehicle vehicle_in_lane(const unsigned& lane, const std::vector<float>& t0)
{
    ORV_Vehicle v;
    v.lane = lane;
    for (float t : t0)
        v.axles.emplace_back(t, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    return v;
}

std::vector<std::pair<float, float>> intervals_of(const ORV_ACQ_Digital_Data& d)
{
    std::vector<std::pair<float, float>> out;
    for (size_t i = 0; i < d.intervals().size(); ++i)
        out.emplace_back(d.intervals()[i].l(), d.intervals()[i].r());
    return out;
}

} // namespace

TEST(EventFile, EveryMemberSurvivesPackedFiles)
{
    const ORV_Event event = full_event();
    // Every member takes part, so that equal stream forms mean equal members.
    ASSERT_FALSE(event.vehicles.empty() || event.weighed_vehicles.empty() || event.module_trace.empty() ||
                 event.ids.empty() || event.confs.empty() || event.speed.lanes().empty() ||
                 event.diagnostics.empty() || event.distributions.distributions.empty() || event.texts.empty());

    const Temp_Dir dir;
    const ORV_FS fs(true);
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        const std::string path = dir / (compress ? "c.event" : "p.event");
        fs.write_packed_object(path, ORV_Packed_Object(event, false), false, compress);
        const ORV_Packed_Object packed = fs.read_object(path);
        EXPECT_EQ(packed.class_name(), "event");
        EXPECT_EQ(packed.version(), 25u);
        EXPECT_EQ(packed.compressed_size() != 0, compress);

        const ORV_Event back(packed);
        EXPECT_EQ(object_bytes(back), object_bytes(event));
        EXPECT_EQ(back.path(), path);
        EXPECT_TRUE(same_time(back.timestamp(), event.timestamp()));
        EXPECT_EQ(back.module_trace[1].text_1, "m1weigh");
        EXPECT_EQ(back.confs.at("strips").getString("global", "number_of_strips"), "2");
        EXPECT_EQ(back.distributions.filename(), "avg.dists");
    }
}

TEST(EventFile, PackedObjectOfAnotherClassIsRefused)
{
    const ORV_Packed_Object block(ORV_ACQ_Data(), false);
    EXPECT_EQ(error_text<std::runtime_error>([&] { ORV_Event e(block); }),
              "void ORV_Object::unpack(const ORV_Packed_Object&)");
}

TEST(EventStream, OlderVersionsLackTextsAndIds)
{
    struct Case {
        unsigned version;
        std::map<std::string, std::string> texts;
        std::set<uint32_t> ids;
        std::string distributions_name;
    };
    const std::map<std::string, std::string> kept = {{"old", "kept"}};
    const std::map<std::string, std::string> read = {{"note", "hi"}};
    const Case cases[] = {
        {4, kept, {99}, "x.dists"},
        {21, read, {99}, "d.dists"},
        {25, read, {5}, "d.dists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ORV_Event e;
        e.texts = kept;
        e.ids = {99};
        e.distributions.set_filename("x");
        e.vehicles.push_back(ORV_Vehicle());
        read_object(e, event_stream(c.version), c.version);
        EXPECT_EQ(e.texts, c.texts);
        EXPECT_EQ(e.ids, c.ids);
        EXPECT_EQ(e.distributions.filename(), c.distributions_name);
        EXPECT_TRUE(e.vehicles.empty());
        ASSERT_EQ(e.module_trace.size(), 1u);
        EXPECT_EQ(e.module_trace[0].text_2, "cut");
        EXPECT_TRUE(same_time(e.module_trace[0].time, Timestamp(1000, 5)));
        EXPECT_TRUE(same_time(e.timestamp(), Timestamp(1000, 0)));
    }
}

TEST(EventStream, CountsTheStreamCannotHoldAreRefused)
{
    // The version-25 stream is: trace count at 0, ..., ids last. Each case puts a
    // huge count where a count stands.
    const Bytes good = event_stream(25);
    const ORV_Event probe;
    struct Case {
        const char* name;
        size_t at;
    };
    const size_t block_end = 4 + 12 + 4 + 3 + 1 + 8 + object_bytes(ORV_ACQ_Data(512, 0, 0, 0, 3)).size();
    const Case cases[] = {
        {"trace", 0},
        {"vehicles", block_end},
        {"weighed vehicles", block_end + 4},
        {"configurations", block_end + 8},
        {"diagnostics", block_end + 16},
        {"distributions", block_end + 20},
        {"texts", block_end + 36},
        {"ids", good.size() - 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        ASSERT_EQ(bad[c.at + 3], 0u);
        bad[c.at + 3] = 0x7f;
        ORV_Event e;
        orv_test::Allocation_Limit limit(1 << 16);
        EXPECT_EQ(error_text<std::underflow_error>([&] { read_object(e, bad); }),
                  "Invalid ACE_Message_Block contents");
    }
}

TEST(EventStream, EveryCutOfAStreamIsRefused)
{
    // A short passage keeps the stream small enough to cut at every byte.
    orv_sample::Passage_Options options;
    options.samples = 48;
    ORV_Output_CDR out;
    full_event(options).marshal(out);
    const Bytes whole = cdr_bytes(out);
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(testing::Message() << n << " of " << whole.size() << " bytes");
        ORV_Event e;
        EXPECT_EQ(error_text<std::underflow_error>([&] {
                      ORV_Input_CDR in(reinterpret_cast<const char*>(whole.data()), n);
                      e.demarshal(in, 25);
                  }),
                  "Invalid ACE_Message_Block contents");
    }
}

TEST(EventAxles, FirstDetectorOfEachLaneIsRedrawn)
{
    ORV_Event e = with_digital_channels({"axle11", "axle12", "axle31", "xaxle11", "axle21", "speed"});
    e.vehicles = {vehicle_in_lane(0, {10, 20}), vehicle_in_lane(1, {30}), vehicle_in_lane(52, {40}),
                  vehicle_in_lane(0, {50})};
    e.weighed_vehicles = {vehicle_in_lane(0, {11})};

    using Marks = std::vector<std::pair<float, float>>;
    struct Case {
        const char* label;
        Marks detected;
        Marks weighed;
    };
    const Case cases[] = {
        {"axle11", {{10, 10.01f}, {20, 20.01f}, {50, 50.01f}}, {{11, 11.01f}}},
        {"axle12", {{1, 2}}, {{1, 2}}},
        {"axle31", {}, {}},
        {"xaxle11", {{40, 40.01f}}, {}},
        {"axle21", {{30, 30.01f}}, {}},
        {"speed", {{1, 2}}, {{1, 2}}},
    };
    for (const bool weighed : {false, true}) {
        ORV_Event drawn = e;
        drawn.set_axle_channels(weighed);
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(intervals_of(drawn.acq_data.d(i)), weighed ? cases[i].weighed : cases[i].detected)
                << cases[i].label << (weighed ? ", weighed" : ", detected");
    }
}

TEST(EventExport, ChannelTableAndRecords)
{
    ORV_ACQ_Data block(512, 2, 1, 3, 1);
    block.set_timestamps({{0, Timestamp("2010-05-12-13-45-30-123", "-")}});
    block.set_timestamp(0, Timestamp(block.timestamp(0, true).time_value().sec(), 123456));
    block.a(0).v({1, 2, 3});
    block.a(1).v({0.5f, -1, 4});
    ORV_Event e(block);
    e.ids = {4, 17};

    ORV_Vehicle detected = vehicle_in_lane(0, {1});
    detected.vehicle_timestamp = Timestamp("2010-05-12-13-45-32-623", "-");
    detected.source = "NONE";
    detected.ids = {8};
    ORV_Vehicle weighed = detected;
    weighed.lane = 1;
    e.vehicles = {detected, detected};

    const Lines table = {"0\t1\t0.5", "0.00195312\t2\t-1", "0.00390625\t3\t4"};
    struct Case {
        const char* name;
        std::vector<ORV_Vehicle> weighed;
        size_t records;
        const char* lane_column;
    };
    const Case cases[] = {
        {"nothing weighed: the detected vehicles", {}, 2, "1"},
        {"the weighed vehicles", {weighed}, 1, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.weighed_vehicles = c.weighed;
        const Bytes before = object_bytes(e);
        Lines lines = {"old"};
        ORV_KVD records;
        records.set_filename("export/run.txt");
        records.add(ORV_Vehicle());
        e.to_text(lines, records, 0, false, false, false);

        EXPECT_EQ(lines, table);
        EXPECT_EQ(object_bytes(e), before);
        EXPECT_EQ(records.filename(), "export/run.kvd");
        ASSERT_EQ(records.vehicles.size(), c.records);
        for (const ORV_Vehicle& v : records.vehicles) {
            EXPECT_EQ(v.source, "vento");
            EXPECT_EQ(v.ids, e.ids);
            EXPECT_TRUE(same_time(v.event_timestamp, Timestamp(e.timestamp().time_value().sec(), 123000)));
        }
        EXPECT_EQ(records.object_lines()[0], std::string("2010-05-12-13-45-32-623\t02.500\tvento\t4,17\t00000000\t") +
                                                 c.lane_column + "\t0\t1\t140\t\t0\t0\t0\t-273\t1\t0");
    }

    // No vehicles at all: no records, the table all the same.
    e.vehicles.clear();
    e.weighed_vehicles.clear();
    Lines lines;
    ORV_KVD records;
    e.to_text(lines, records, 0, false, false, false);
    EXPECT_EQ(lines, table);
    EXPECT_TRUE(records.vehicles.empty());
}

TEST(EventTime, TimeAndNameFollowTheBlock)
{
    const Timestamp t("2010-05-12-13-45-32-123", "-");
    ORV_ACQ_Data anchored(512, 0, 0, 2048, 1);
    anchored.set_timestamps({{1024, t}});
    const ORV_Event e(anchored);
    EXPECT_TRUE(same_time(e.timestamp(), Timestamp("2010-05-12-13-45-30-123", "-")));
    EXPECT_EQ(e.filename(), "2010-05-12-13-45-30-123.event");

    ORV_ACQ_Data from_file;
    from_file.set_timestamps({});
    from_file.set_path("d:\\data\\run7.nacq");
    const ORV_Event named(from_file);
    EXPECT_EQ(named.filename(), "run7.event");
    EXPECT_TRUE(same_time(named.timestamp(), named.ORV_Object::timestamp()));

    ORV_ACQ_Data bare;
    bare.set_timestamps({});
    const ORV_Event unnamed(bare);
    EXPECT_EQ(unnamed.filename(), bare.ORV_Object::timestamp().date_time_string("-", true) + ".event");
}

// A pointer into a channel, taken through the changeable access of a block or of an
// event and held while the block or the event is copied, writes into its own channel
// only; the channels nobody wrote to are still shared by the copies.
TEST(EventCopies, APointerIntoAChannelWritesIntoItsOwnChannelOnly)
{
    using Values = std::vector<float>;
    ORV_ACQ_Data block(512, 2, 0, 3, 1);
    float* const p = &block.a(1)[2];
    const ORV_ACQ_Data block_copy = block;
    const ORV_Event from_block(block);
    *p = 5;
    EXPECT_EQ(std::as_const(block).a(1).v(false), (Values{0, 0, 5}));
    EXPECT_EQ(block_copy.a(1).v(false), (Values{0, 0, 0}));
    EXPECT_EQ(from_block.acq_data.a(1).v(false), (Values{0, 0, 0}));
    EXPECT_EQ(block_copy.a(0).samples().data(), std::as_const(block).a(0).samples().data());

    ORV_Event event(block);
    float* const q = &event.acq_data.a(0)[0];
    ORV_Event event_copy = event;
    ORV_Event assigned;
    assigned = event;
    *q = 7;
    EXPECT_EQ(std::as_const(event).acq_data.a(0).v(false), (Values{7, 0, 0}));
    EXPECT_EQ(std::as_const(event_copy).acq_data.a(0).v(false), (Values{0, 0, 0}));
    EXPECT_EQ(std::as_const(assigned).acq_data.a(0).v(false), (Values{0, 0, 0}));
    EXPECT_EQ(std::as_const(event_copy).acq_data.a(1).v(false), (Values{0, 0, 5}));
}

// Per-vehicle records: the record and "VEH" lines, reading record lines, the stream
// forms and the file name.
#include "orv/orv_kvd.h"

#include "cdr_bytes.h"
#include "error_text.h"
#include "object_bytes.h"
#include "orv/orv_event.h"
#include "orv/orv_fs.h"
#include "orv/orv_packed_object.h"
#include "temp_dir.h"
#include "utils/parseline.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

using orv_test::Bytes;
using orv_test::error_text;
using orv_test::object_bytes;
using orv_test::read_object;
using Lines = std::vector<std::string>;

namespace {

const Timestamp t0("2010-05-12-13-45-30-123", "-");

// Three axles 3.2 m and 1.35 m apart, lane 0 (written as 1), 2.5 s into its event.
ORV_Vehicle truck()
{
    ORV_Vehicle v;
    v.vehicle_timestamp = t0;
    v.event_timestamp = Timestamp(t0.time_value().sec() - 3, 623000);
    v.source = "vento";
    v.ids = {17, 4};
    v.flags = vehicle_flag::reclassified;
    v.lane = 0;
    v.set_v(-22.5f, 512);
    v.subclass = 113;
    v.groups = "12";
    v.axles = {ORV_Axle(10, 0, 0.04f, 49, 50, 0.5f), ORV_Axle(300, 0, 0.04f, 80, 80.25f, 0.5f),
               ORV_Axle(430, 0, 0.04f, 74, 75, 0.5f)};
    v.axle_distance = {3.2f, 1.35f};
    v.temp = 12.5f;
    return v;
}

const std::string truck_record = "2010-05-12-13-45-30-123\t02.500\tvento\t4,17\t00000200\t1\t22.5\t3\t113\t12\t"
                                 "205.25\t50\t80.25\t75\t4.55\t3.2\t1.35\t12.5\t1\t1.5";

ORV_KVD records_of(const Lines& lines)
{
    ORV_KVD kvd;
    kvd.object_lines(lines);
    return kvd;
}

// A record line with one column replaced.
std::string with_column(const std::string& line, const unsigned& column, const std::string& text)
{
    ParseLine fields(line, "\t", 0, false);
    fields[column] = text;
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i)
        out += (i ? "\t" : "") + fields[static_cast<unsigned>(i)];
    return out;
}

} // namespace

TEST(KVDLines, RecordAndVehLinesOfATruck)
{
    ORV_KVD kvd;
    kvd.add(truck());
    ASSERT_EQ(kvd.object_lines(), Lines{truck_record});
    EXPECT_EQ(ParseLine(truck_record, "\t", 0, false).size(), 20u);
    EXPECT_EQ(kvd.veh_lines(),
              Lines{"VEH\t20100512134530123\t2.500\t1\t205.2\t113\t22.5\t200\t3\t50.0\t80.2\t75.0\t3.20\t1.35"});
}

TEST(KVDLines, OffsetIsTheSecondsWithinTheMinute)
{
    struct Case {
        const char* name;
        int64_t sec;  // event time relative to the vehicle's whole second
        int64_t usec; // event time's microseconds
        const char* record;
        const char* veh;
    };
    const int64_t s = t0.time_value().sec();
    const Case cases[] = {
        {"2.5 s after the event", -3, 623000, "02.500", "2.500"},
        {"75.5 s after the event", -76, 623000, "15.500", "15.500"},
        {"at the event", 0, 123000, "00.000", "0.000"},
        {"both cut to milliseconds first", 0, 999, "00.123", "0.123"},
        {"0.5 s before the event", 0, 623000, "59.500", "59.500"},
        {"61 s before the event", 61, 123000, "59.000", "59.000"},
        {"2^62 s after the event", -(int64_t(1) << 62), 123000, "04.000", "4.000"},
    };
    for (const Case& c : cases) {
        ORV_Vehicle v = truck();
        v.vehicle_timestamp = Timestamp(s, 123999);
        v.event_timestamp = Timestamp(s + c.sec, c.usec);
        ORV_KVD kvd;
        kvd.add(v);
        EXPECT_EQ(ParseLine(kvd.object_lines()[0], "\t", 0, false)[1], c.record) << c.name;
        EXPECT_EQ(ParseLine(kvd.veh_lines()[0], "\t", 0, false)[2], c.veh) << c.name;
    }
}

TEST(KVDLines, ReadBackTakesTheColumnsItReads)
{
    const ORV_KVD kvd = records_of({truck_record});
    ASSERT_EQ(kvd.vehicles.size(), 1u);
    const ORV_Vehicle& v = kvd.vehicles[0];
    EXPECT_TRUE(v.vehicle_timestamp.time_value() == t0.time_value());
    EXPECT_TRUE(v.event_timestamp.time_value() == truck().event_timestamp.time_value());
    EXPECT_EQ(v.source, "vento");
    EXPECT_EQ(v.ids, (std::set<uint32_t>{4, 17}));
    EXPECT_EQ(v.flags, vehicle_flag::reclassified);
    EXPECT_EQ(v.lane, 0u);
    EXPECT_EQ(v.v(), 22.5f);
    EXPECT_EQ(v.subclass, 113u);
    EXPECT_EQ(v.groups, "12");
    ASSERT_EQ(v.axles.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const ORV_Axle& a = v.axles[i];
        EXPECT_EQ(a.cw, truck().axles[i].cw);
        EXPECT_EQ(a.rcs, 0.5f);
        EXPECT_EQ(a.t0 + a.x + a.v + a.bw, 0.0f);
    }
    EXPECT_EQ(v.axle_distance, (std::vector<float>{3.2f, 1.35f}));
    EXPECT_EQ(v.temp, 12.5f);

    // What is read back writes the same line again.
    EXPECT_EQ(kvd.object_lines(), Lines{truck_record});
}

TEST(KVDLines, ColumnReadingRules)
{
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned, std::string>> columns; // replaced in the truck's record
        void (*check)(const ORV_Vehicle&);
    };
    const Case cases[] = {
        {"empty ids", {{3, ""}}, [](const ORV_Vehicle& v) { EXPECT_EQ(v.ids, std::set<uint32_t>{0}); }},
        {"session ids", {{3, "sess"}}, [](const ORV_Vehicle& v) { EXPECT_EQ(v.ids, std::set<uint32_t>{0}); }},
        {"repeated commas", {{3, "5,,3"}},
         [](const ORV_Vehicle& v) { EXPECT_EQ(v.ids, (std::set<uint32_t>{3, 5})); }},
        {"hex flags with prefix", {{4, "0X1f"}}, [](const ORV_Vehicle& v) { EXPECT_EQ(v.flags, 0x1fu); }},
        {"lane 0 wraps", {{5, "0"}}, [](const ORV_Vehicle& v) { EXPECT_EQ(v.lane, 4294967295u); }},
        {"offset with one digit", {{1, "2.5"}},
         [](const ORV_Vehicle& v) {
             Timestamp e = t0;
             e -= Timestamp(2, 5000);
             EXPECT_TRUE(v.event_timestamp.time_value() == e.time_value());
         }},
        {"offset without point", {{1, "7"}},
         [](const ORV_Vehicle& v) { EXPECT_TRUE(v.event_timestamp.time_value() == t0.time_value()); }},
        {"merged points", {{1, "1..250"}},
         [](const ORV_Vehicle& v) {
             Timestamp e = t0;
             e -= Timestamp(1, 250000);
             EXPECT_TRUE(v.event_timestamp.time_value() == e.time_value());
         }},
        {"gross weight, spacing sum and constant are not read", {{10, "-"}, {14, "-"}, {18, "-"}},
         [](const ORV_Vehicle& v) { EXPECT_EQ(v.axles.size(), 3u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = truck_record;
        for (const auto& [column, text] : c.columns)
            line = with_column(line, column, text);
        const ORV_KVD kvd = records_of({line});
        ASSERT_EQ(kvd.vehicles.size(), 1u);
        c.check(kvd.vehicles[0]);
    }
}

TEST(KVDLines, SkippedLinesStillCountAndEarlierVehiclesStay)
{
    ORV_KVD kvd;
    kvd.add(truck());
    const std::string bad = with_column(truck_record, 6, "fast");
    EXPECT_EQ(error_text<file_error>([&] { kvd.object_lines({"", "\t \t", truck_record, bad, truck_record}); }),
              "line 4");
    EXPECT_EQ(kvd.vehicles.size(), 2u);
}

TEST(KVDLines, DamagedLinesNameTheirLine)
{
    const std::string cases[] = {
        "2010-05-12-13-45-30-123\t02.500\tvento",                   // columns missing
        with_column(truck_record, 7, "4"),                          // more axles than columns
        with_column(truck_record, 7, "4294967295"),                 // a count far past the line
        with_column(truck_record, 5, "-1"),                         // not digits
        with_column(truck_record, 1, "a.b"),                        // offset parts are unsigned
        with_column(truck_record, 19, ""),                          // rcs missing
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ORV_KVD kvd;
        const std::string text = error_text<file_error>([&] { kvd.object_lines({cases[i]}); });
        EXPECT_EQ(text, "line 1") << cases[i];
        EXPECT_TRUE(kvd.vehicles.empty());
    }
}

TEST(KVDStream, CurrentFormRoundTrip)
{
    ORV_KVD kvd;
    kvd.add(truck());
    kvd.add(ORV_Vehicle());
    kvd.set_filename("exports/2010-05-12.txt");
    ORV_KVD back;
    read_object(back, object_bytes(kvd));
    EXPECT_EQ(back.filename(), "exports/2010-05-12.kvd");
    EXPECT_EQ(object_bytes(back), object_bytes(kvd));
}

TEST(KVDStream, OlderFormHoldsRecordLines)
{
    ORV_Output_CDR out;
    ::marshal(out, Lines{"", truck_record});
    ::marshal(out, std::string("old.kvd"));
    const Bytes v21 = orv_test::cdr_bytes(out);

    ORV_KVD kvd;
    kvd.add(ORV_Vehicle());
    read_object(kvd, v21, 21);
    ASSERT_EQ(kvd.vehicles.size(), 1u);
    EXPECT_EQ(kvd.object_lines(), Lines{truck_record});
    EXPECT_EQ(kvd.filename(), "old.kvd");

    for (const unsigned version : {21u, 25u}) {
        ORV_KVD damaged;
        EXPECT_EQ(error_text<std::underflow_error>(
                      [&] { read_object(damaged, orv_test::hex("ffffff7f 00000000"), version); }),
                  "Invalid ACE_Message_Block contents")
            << version;
    }
}

TEST(KVD, AddCutsTheEventTimeToMilliseconds)
{
    ORV_ACQ_Data block;
    block.set_timestamps({{0, Timestamp(t0.time_value().sec(), 123456)}});
    const ORV_Event event(block);
    ORV_KVD kvd;
    ORV_Vehicle& stored = kvd.add(truck(), &event);
    EXPECT_EQ(&stored, &kvd.vehicles.back());
    EXPECT_TRUE(stored.event_timestamp.time_value() == ACE_Time_Value(t0.time_value().sec(), 123000));

    kvd.set_filename("x.y");
    kvd.clear();
    EXPECT_TRUE(kvd.vehicles.empty());
    EXPECT_EQ(kvd.filename(), "x.kvd");
}

TEST(KVD, FileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"exports/2010-05-12.txt", "exports/2010-05-12.kvd"}, {"noext", "noext.kvd"}, {"a.b.c", "a.b.kvd"}};
    for (const auto& [name, expected] : cases) {
        ORV_KVD kvd;
        kvd.set_filename(name);
        EXPECT_EQ(kvd.filename(), expected);
    }
    const ORV_KVD unnamed;
    EXPECT_EQ(unnamed.filename(), unnamed.timestamp().date_time_string("-", true) + ".kvd");
}

TEST(KVDFile, RecordsGoThroughTheFileStoreAsText)
{
    const Temp_Dir dir;
    const ORV_FS fs(true);
    ORV_KVD kvd;
    kvd.add(truck());
    fs.write_object(dir / "2010-05-12-13-45-30-123.kvd", kvd, false);
    EXPECT_EQ(file_bytes(dir / "2010-05-12-13-45-30-123.kvd"), truck_record + "\n");

    // Written elsewhere with CRLF line ends and a trailing blank line.
    put_file(dir / "crlf.kvd", truck_record + "\r\n" + truck_record + "\r\n\r\n");
    const ORV_Packed_Object packed = fs.read_object(dir / "crlf.kvd");
    EXPECT_EQ(packed.class_name(), "kvd");
    ORV_KVD back;
    back.unpack(packed, false);
    EXPECT_EQ(back.object_lines(), (Lines{truck_record, truck_record}));
    EXPECT_EQ(back.filename(), "crlf.kvd");

    put_file(dir / "bad.kvd", truck_record + "\nnot a record 1\n");
    EXPECT_EQ(error_text<std::runtime_error>([&] { fs.read_object(dir / "bad.kvd"); }),
              "orv_object::factory(kvd, _lines)");
}

#include "orv/orv_oru.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_limit.h"
#include "base_fields.h"
#include "cdr_bytes.h"
#include "orv/orv_messages.h"
#include "orv/orv_object_factory.h"
#include "orv/orv_packed_object.h"

using orv_test::Bytes;
using orv_test::cdr_bytes;
using orv_test::hex;
using orv_test::marshalled;
using orv_test::same_time;
using orv_test::set_base_fields;
using orv_test::to_hex;

namespace {

ORV_MSG_SIGHUP* sighup(const std::string& text)
{
    return new ORV_MSG_SIGHUP(text);
}

std::string text_of(const ORV_Object* object)
{
    const auto* message = dynamic_cast<const ORV_MSG_SIGHUP*>(object);
    return message != nullptr ? message->value() : "<not a hang-up message>";
}

void read(ORV_ORU& unit, const Bytes& bytes, unsigned version)
{
    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    unit.demarshal(in, version);
}

TEST(ORU, MadeAroundAnObject)
{
    ORV_MSG_SIGHUP* main = sighup("a");
    set_base_fields(*main, Timestamp(), "/data/site/run.event", {});
    ORV_ORU unit(main);
    EXPECT_EQ(unit.data(), main);
    EXPECT_EQ(unit.filename(), "run.oru");
    EXPECT_EQ(unit.class_name(), "oru");
    EXPECT_EQ(unit.extension(), "oru");
    EXPECT_EQ(unit.version(), 25u);
    EXPECT_FALSE(unit.error_flag);

    const std::unique_ptr<ORV_Object> made(orv_object::factory("oru"));
    auto* empty = dynamic_cast<ORV_ORU*>(made.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->objects.empty());
}

TEST(ORU, DataOnAnEmptyUnitInsertsTheTag)
{
    ORV_ORU unit;
    EXPECT_EQ(unit.data(), nullptr);
    ASSERT_EQ(unit.objects.count("data"), 1u);
    EXPECT_TRUE(unit.objects["data"].empty());
    EXPECT_EQ(to_hex(marshalled(unit)), to_hex(hex("01000000 04000000 64617461 00000000 00000000 00")));
}

TEST(ORU, WireForm)
{
    ORV_ORU unit;
    ORV_MSG_SIGHUP* main = sighup("ab");
    set_base_fields(*main, Timestamp(10, 20), "p", {"s"});
    unit.objects["save"];
    unit["data"].push_back(main);
    unit.log(128, "core; chain; f()", "bad", true);

    // Tags in byte order: "data" before "save".
    const Bytes expected = hex("02000000"
                               "04000000 64617461 01000000"             // "data", 1 object
                               "0a000000 6d73675f736967687570 0000"     // "msg_sighup"
                               "02000000 6162 0000"                     // its value "ab"
                               "0a000000 14000000"                      // 10 s 20 us
                               "01000000 70 000000"                     // path "p"
                               "01000000 01000000 73 000000"            // strings {"s"}
                               "04000000 73617665 00000000"             // "save", no object
                               "01000000 80000000"                      // one log entry, level 128
                               "10000000 636f72653b20636861696e3b20662829" // prefix
                               "03000000 626164"                        // "bad"
                               "01");                                   // error flag
    EXPECT_EQ(to_hex(marshalled(unit)), to_hex(expected));

    ORV_ORU back;
    read(back, expected, 25);
    ASSERT_NE(back.data(), nullptr);
    EXPECT_EQ(text_of(back.data()), "ab");
    EXPECT_TRUE(same_time(back.data()->timestamp(), Timestamp(10, 20)));
    EXPECT_EQ(back.data()->path(), "p");
    EXPECT_EQ(back.data()->strings(), std::vector<std::string>{"s"});
    ASSERT_EQ(back.objects.count("save"), 1u);
    EXPECT_TRUE(back.objects["save"].empty());
    ASSERT_EQ(back.log_list.size(), 1u);
    EXPECT_EQ(back.log_list[0], ORV_ORU::Log_Entry(128, {"core; chain; f()", "bad"}));
    EXPECT_TRUE(back.error_flag);
    EXPECT_EQ(marshalled(back), expected);
}

// A stream of one tag "conf" holding one "msg_sighup" with the value "x", in
// the form of the given format version.
Bytes old_stream(unsigned version)
{
    ORV_Output_CDR out;
    ::marshal(out, 1u);
    ::marshal(out, std::string("conf"));
    ::marshal(out, 1u);
    ::marshal(out, std::string("msg_sighup"));
    ::marshal(out, std::string("x"));
    if (version >= 4) {
        ::marshal(out, Timestamp(7, 8));
        ::marshal(out, std::string("q"));
    }
    if (version >= 8)
        ::marshal(out, std::vector<std::string>{"t"});
    if (version >= 3) {
        ::marshal(out, 1u);
        ::marshal(out, 32u);
        ::marshal(out, std::string("pre"));
        ::marshal(out, std::string("warn"));
        ::marshal(out, true);
    }
    return cdr_bytes(out);
}

TEST(ORU, ReadsEachFormatVersion)
{
    struct Case {
        unsigned version;
        bool log, base, strings;
    };
    for (const Case c : {Case{2, false, false, false}, Case{3, true, false, false}, Case{4, true, true, false},
                         Case{7, true, true, false}, Case{8, true, true, true}, Case{25, true, true, true}}) {
        SCOPED_TRACE(c.version);
        const Bytes bytes = old_stream(c.version);
        ORV_ORU unit;
        unit.log(8, "old", "entry", true);
        unit["dump"].push_back(sighup("old"));
        ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        unit.demarshal(in, c.version);
        EXPECT_TRUE(in.good_bit());
        EXPECT_EQ(in.length(), 0u);

        EXPECT_EQ(unit.objects.count("dump"), 0u);
        ASSERT_EQ(unit.objects["conf"].size(), 1u);
        const ORV_Object* object = unit.objects["conf"][0];
        EXPECT_EQ(text_of(object), "x");
        EXPECT_EQ(same_time(object->timestamp(), Timestamp(7, 8)), c.base);
        EXPECT_EQ(object->path(), c.base ? "q" : "");
        EXPECT_EQ(object->strings(), c.strings ? std::vector<std::string>{"t"} : std::vector<std::string>{});
        EXPECT_EQ(unit.log_list.size(), c.log ? 1u : 0u);
        EXPECT_EQ(unit.error_flag, c.log);
    }
}

// Two objects under "data", the second of the given class followed by the given
// bytes, in the form of the given format version.
Bytes two_objects(const std::string& second_class, const Bytes& second_fields, unsigned version = 2)
{
    ORV_Output_CDR out;
    ::marshal(out, 1u);
    ::marshal(out, std::string("data"));
    ::marshal(out, 2u);
    ::marshal(out, std::string("msg_sighup"));
    ::marshal(out, std::string("first"));
    if (version >= 4) {
        ::marshal(out, Timestamp(1, 2));
        ::marshal(out, std::string("p"));
        ::marshal(out, std::vector<std::string>{});
    }
    ::marshal(out, second_class);
    Bytes bytes = cdr_bytes(out);
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    bytes.insert(bytes.end(), second_fields.begin(), second_fields.end());
    return bytes;
}

TEST(ORU, UnsupportedClassMidStream)
{
    ORV_ORU unit;
    unit.log(8, "p", "m", true);
    try {
        read(unit, two_objects("histogram", hex("00000000")), 2);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "orv_object::factory(), unsupported class: histogram");
    }
    ASSERT_EQ(unit.objects["data"].size(), 1u);
    EXPECT_EQ(text_of(unit.data()), "first");
    EXPECT_TRUE(unit.log_list.empty());
    EXPECT_FALSE(unit.error_flag);
}

// An object whose fields cannot be read is not added (and not leaked: the
// sanitizer build checks that).
TEST(ORU, ObjectWhoseReadFailsIsDropped)
{
    struct Case {
        const char* what;
        std::string class_name;
        Bytes fields;
        unsigned version;
    };
    const Case cases[] = {
        {"vector count missing", "msg_latency", hex("0100"), 2},
        {"string cut short", "msg_sighup", hex("05000000 6162"), 2},
        {"time stamp cut short", "msg_sighup", hex("01000000 61 000000 07000000"), 25},
        {"nested unit cut short", "oru", hex("01000000 04000000 64617461"), 25},
        {"string list count huge", "msg_flush_after_replay", hex("00000000 00000000 00000000 ffffffff"), 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ORV_ORU unit;
        EXPECT_THROW(read(unit, two_objects(c.class_name, c.fields, c.version), c.version), std::underflow_error);
        ASSERT_EQ(unit.objects["data"].size(), 1u);
        EXPECT_EQ(text_of(unit.data()), "first");
    }
}

TEST(ORU, CraftedCountsAllocateNothingLarge)
{
    const char* streams[] = {
        "ffffffff 00000000",                           // tags
        "01000000 04000000 64617461 ffffffff",         // objects
        "00000000 ffffff7f 00000000",                  // log entries
    };
    for (const char* s : streams) {
        ORV_ORU unit;
        const orv_test::Allocation_Limit limit(1 << 16);
        EXPECT_THROW(read(unit, hex(s), 25), std::underflow_error) << s;
    }
}

// A unit nested `depth` times (the outermost counted), at version 2.
Bytes nested_units(unsigned depth)
{
    ORV_Output_CDR out;
    for (unsigned i = 1; i < depth; ++i) {
        ::marshal(out, 1u);
        ::marshal(out, std::string("data"));
        ::marshal(out, 1u);
        ::marshal(out, std::string("oru"));
    }
    ::marshal(out, 0u);
    return cdr_bytes(out);
}

TEST(ORU, NestingDepthIsLimited)
{
    {
        ORV_ORU unit;
        read(unit, nested_units(ORV_ORU::max_nesting), 2);
        const ORV_Object* inner = unit.data();
        unsigned depth = 1;
        while (auto* u = dynamic_cast<ORV_ORU*>(const_cast<ORV_Object*>(inner))) {
            ++depth;
            inner = u->data();
        }
        EXPECT_EQ(depth, ORV_ORU::max_nesting);
    }
    for (unsigned depth : {ORV_ORU::max_nesting + 1, 100000u}) {
        ORV_ORU unit;
        EXPECT_THROW(read(unit, nested_units(depth), 2), std::underflow_error) << depth;
        EXPECT_TRUE(unit.objects["data"].empty());
    }
    // The limit counts nesting, not units read one after the other.
    ORV_ORU unit;
    read(unit, nested_units(ORV_ORU::max_nesting), 2);
    read(unit, nested_units(ORV_ORU::max_nesting), 2);
}

TEST(ORU, CopyIsDeepAndDropsEmptyTags)
{
    auto source = std::make_unique<ORV_ORU>();
    ORV_MSG_SIGHUP* conf = sighup("c");
    (*source)["conf"].push_back(conf);
    (*source)["save"];
    source->log(16, "p", "m", true);
    source->set_filename("unit.x");

    const std::unique_ptr<ORV_Object> clone(source->clone());
    auto* copy = dynamic_cast<ORV_ORU*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->objects.size(), 1u);
    ASSERT_EQ(copy->objects.count("conf"), 1u);
    ASSERT_EQ(copy->objects["conf"].size(), 1u);
    EXPECT_NE(copy->objects["conf"][0], conf);
    EXPECT_EQ(text_of(copy->objects["conf"][0]), "c");
    EXPECT_EQ(copy->log_list, source->log_list);
    EXPECT_TRUE(copy->error_flag);
    EXPECT_EQ(copy->filename(), "unit.oru");

    copy->clear();
    EXPECT_EQ(text_of(source->objects["conf"][0]), "c");
    source.reset();
    EXPECT_TRUE(copy->objects.empty());
}

TEST(ORU, PutAndTakeHandObjectsOver)
{
    std::unique_ptr<ORV_Object> taken;
    {
        ORV_ORU unit;
        unit.put("save", std::unique_ptr<ORV_Object>(sighup("a")));
        unit.put("save", std::make_unique<ORV_MSG_SIGHUP>("b"));
        unit.put("save", std::unique_ptr<ORV_Object>(sighup("c")));
        unit.put("dump", nullptr);
        EXPECT_EQ(unit.objects.count("dump"), 0u);
        ASSERT_EQ(unit.objects["save"].size(), 3u);
        EXPECT_EQ(text_of(unit.objects["save"][2]), "c");

        // Missing objects: null, and the unit stays as it is.
        EXPECT_EQ(unit.take("save", 3), nullptr);
        EXPECT_EQ(unit.take("conf", 0), nullptr);
        EXPECT_EQ(unit.objects.count("conf"), 0u);
        EXPECT_EQ(unit.objects["save"].size(), 3u);

        taken = unit.take("save", 1);
        EXPECT_EQ(text_of(taken.get()), "b");
        ASSERT_EQ(unit.objects["save"].size(), 2u);
        EXPECT_EQ(text_of(unit.objects["save"][0]), "a");
        EXPECT_EQ(text_of(unit.objects["save"][1]), "c");

        unit.take("save", 0);
        unit.take("save", 0);
        EXPECT_EQ(unit.objects.count("save"), 1u);
        EXPECT_TRUE(unit.objects["save"].empty());
    }
    // The taken object outlives the unit.
    EXPECT_EQ(text_of(taken.get()), "b");
}

TEST(ORU, FileNames)
{
    struct Case {
        const char* given;
        const char* name;
    };
    for (const Case c : {Case{"run.event", "run.oru"}, Case{"run", "run.oru"}, Case{"dir.d/run", "dir.oru"},
                         Case{"a.b.c", "a.b.oru"}}) {
        ORV_ORU unit;
        unit.set_filename(c.given);
        EXPECT_EQ(unit.filename(), c.name) << c.given;
    }

    ORV_ORU unit;
    set_base_fields(unit, Timestamp(1273671930, 123456), "", {});
    EXPECT_EQ(unit.filename(), "2010-05-12-13-45-30-123.oru");
    unit.set_path("store/site/u.oru");
    EXPECT_EQ(unit.filename(), "u.oru");
    unit.set_filename("named");
    EXPECT_EQ(unit.filename(), "named.oru");

    // A "data" object names the unit before its own name does.
    ORV_MSG_SIGHUP* main = sighup("");
    main->set_path("x/y.z.event");
    unit["data"].push_back(main);
    EXPECT_EQ(unit.filename(), "y.z.oru");
}

TEST(ORU, ClearingAndLogging)
{
    ORV_ORU unit(sighup("d"));
    unit["save"].push_back(sighup("s"));
    unit.set_filename("keep");
    unit.log(8, "p", "info", false);
    EXPECT_FALSE(unit.error_flag);
    unit.log(128, "p", "error", true);
    unit.log(8, "p", "info", false);
    EXPECT_TRUE(unit.error_flag);
    EXPECT_EQ(unit.log_list.size(), 3u);

    unit.clear("data");
    EXPECT_EQ(unit.data(), nullptr);
    EXPECT_EQ(unit.objects["save"].size(), 1u);
    unit.clear("missing");
    ASSERT_EQ(unit.objects.count("missing"), 1u);
    EXPECT_TRUE(unit.objects["missing"].empty());

    unit.clear();
    EXPECT_TRUE(unit.objects.empty());
    EXPECT_TRUE(unit.log_list.empty());
    EXPECT_FALSE(unit.error_flag);
    EXPECT_EQ(unit.filename(), "keep.oru");
}

TEST(ORU, PackedRoundTripWithNestedUnit)
{
    auto* inner = new ORV_ORU(sighup("inner"));
    inner->log(32, "i", "w", false);
    ORV_ORU outer(sighup("outer"));
    outer["save"].push_back(inner);
    set_base_fields(outer, Timestamp(5, 6), "o/outer.oru", {"a"});

    const std::unique_ptr<ORV_Object> back(orv_object::factory(ORV_Packed_Object(outer, true)));
    auto* unit = dynamic_cast<ORV_ORU*>(back.get());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(marshalled(*unit), marshalled(outer));
    EXPECT_EQ(text_of(unit->data()), "outer");
    auto* nested = dynamic_cast<ORV_ORU*>(unit->objects["save"].at(0));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(text_of(nested->data()), "inner");
    EXPECT_EQ(nested->log_list.size(), 1u);
    EXPECT_TRUE(same_time(unit->timestamp(), Timestamp(5, 6)));
    EXPECT_EQ(unit->path(), "o/outer.oru");
}

} // namespace

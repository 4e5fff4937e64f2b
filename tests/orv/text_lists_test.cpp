#include "orv/orv_txt.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base_fields.h"
#include "error_text.h"
#include "object_bytes.h"
#include "orv/orv_object_factory.h"
#include "stream_builder.h"

using orv_test::Bytes;
using orv_test::error_text;
using orv_test::object_bytes;
using orv_test::read_object;
using orv_test::same_time;
using orv_test::Stream_Builder;

namespace {

using Lines = std::vector<std::string>;

ORV_Filter filter(const Lines& patterns)
{
    ORV_Filter f;
    f.object_lines(patterns);
    return f;
}

TEST(Filter, Match)
{
    struct Case {
        const char* what;
        Lines patterns;
        std::string text;
        bool match;
    };
    const std::vector<Case> cases = {
        {"no patterns, empty text", {}, "", true},
        {"no patterns", {}, "anything", true},
        {"empty pattern", {""}, "anything", true},
        {"in the middle", {"b[0-9]"}, "ab7c", true},
        {"anchored elsewhere", {"^b"}, "ab", false},
        {"case-sensitive", {"ERROR"}, "error 5", false},
        {"second pattern", {"x", "rr"}, "error", true},
        {"none matches", {"x", "y"}, "error", false},
        {"does not compile", {"(unclosed"}, "(unclosed", false},
        {"passed over", {"[", "e"}, "e", true},
        {"bytes after a zero byte", {"b"}, std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(filter(c.patterns).match(c.text), c.match);
    }
}

TEST(Filter, FromLinesThroughTheFactory)
{
    const std::unique_ptr<ORV_Object> object = orv_object::make("filter", {"^lane1", "", "  spaced  "});
    const auto* f = dynamic_cast<const ORV_Filter*>(object.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->object_lines(), (Lines{"^lane1", "", "  spaced  "}));
    EXPECT_TRUE(f->match("anything")); // the empty pattern
}

TEST(NamedLines, NamesEndInTheClassName)
{
    struct Case {
        std::string given;
        std::string filter;
        std::string plain;
    };
    for (const Case& c : {Case{"vehicle.conf", "vehicle.filter", "vehicle.plain_text"},
                          Case{"a.b.txt", "a.b.filter", "a.b.plain_text"},
                          Case{"noext", "noext.filter", "noext.plain_text"}}) {
        SCOPED_TRACE(c.given);
        ORV_Filter f;
        f.set_filename(c.given);
        EXPECT_EQ(f.filename(), c.filter);
        ORV_Plain_Text p;
        p.set_filename(c.given);
        EXPECT_EQ(p.filename(), c.plain);
    }
    // Without a name: the path's file name, else the time stamp and class name.
    ORV_Filter f;
    orv_test::set_base_fields(f, Timestamp(1273671930, 123000), "", {});
    EXPECT_EQ(f.filename(), "2010-05-12-13-45-30-123.filter");
    f.set_path("d/e/lanes.flt");
    EXPECT_EQ(f.filename(), "lanes.flt");
    EXPECT_EQ(f.extension(), "filter");
}

TEST(NamedLines, StreamFormIsTheLinesThenTheName)
{
    ORV_Plain_Text p(Lines{"a", ""});
    p.set_filename("x.y");
    const Bytes expected = Stream_Builder().ul(2).str("a").str("").str("x.plain_text").bytes();
    EXPECT_EQ(object_bytes(p), expected);
    ORV_Plain_Text back;
    read_object(back, expected);
    EXPECT_EQ(back.object_lines(), (Lines{"a", ""}));
    EXPECT_EQ(back.name(), "x.plain_text");

    // A line count the stream cannot hold.
    ORV_Filter f;
    EXPECT_EQ(error_text<std::underflow_error>([&] { read_object(f, Stream_Builder().ul(99).str("a").bytes()); }),
              "Invalid ACE_Message_Block contents");
}

TEST(NamedLines, CloneRules)
{
    // A plain text's copy is new: time of copying, no path, no strings, no name.
    ORV_Plain_Text p(Lines{"one", "two"});
    p.set_filename("notes.txt");
    orv_test::set_base_fields(p, Timestamp(1000, 0), "d/notes.plain_text", {"s"});
    const Timestamp before = Timestamp::now();
    const std::unique_ptr<ORV_Plain_Text> pc = p.copy();
    EXPECT_EQ(pc->object_lines(), p.object_lines());
    EXPECT_EQ(pc->name(), "");
    EXPECT_EQ(pc->path(), "");
    EXPECT_TRUE(pc->strings().empty());
    EXPECT_FALSE(pc->timestamp() < before);
    EXPECT_EQ(pc->filename(), pc->timestamp().date_time_string("-", true) + ".plain_text");

    // A filter's copy keeps everything.
    ORV_Filter f = filter({"a", "b"});
    f.set_filename("x.filter");
    orv_test::set_base_fields(f, Timestamp(1000, 0), "d/x.filter", {"s"});
    const std::unique_ptr<ORV_Filter> fc = f.copy();
    EXPECT_EQ(object_bytes(*fc), object_bytes(f));
    EXPECT_TRUE(same_time(fc->timestamp(), Timestamp(1000, 0)));
    EXPECT_EQ(fc->path(), "d/x.filter");
}

TEST(Filelist, BareListWithoutTextForm)
{
    ORV_Filelist l;
    l.elements() = {"a.event", "b.event"};
    const Bytes expected = Stream_Builder().ul(2).str("a.event").str("b.event").bytes();
    EXPECT_EQ(object_bytes(l), expected);
    ORV_Filelist back;
    read_object(back, expected);
    EXPECT_EQ(back.elements(), l.elements());
    EXPECT_EQ(error_text<std::runtime_error>([&] { l.object_lines(); }),
              "class 'filelist' does not have object_lines()");
    l.set_filename("ignored.txt");
    l.set_path("");
    EXPECT_EQ(l.filename().substr(l.filename().size() - 9), ".filelist");
    EXPECT_THROW(orv_object::make("filelist", {"a"}), std::runtime_error);
}

} // namespace

#include "orv/orv_txt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base_fields.h"
#include "cdr_bytes.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object_factory.h"

using orv_test::Bytes;
using orv_test::hex;
using orv_test::marshalled;

TEST(Txt, FileNames)
{
    const struct {
        const char* set_name; // null: never set
        const char* extension;
        const char* expected; // null: the base rule
    } cases[] = {
        {nullptr, "", nullptr},
        {"2026-01-02.acqdata.oru", "", "2026-01-02.acqdata.txt"},
        {"table", "", "table.txt"},
        {"table.event", "csv", "table.csv"},
        {"a.b", ".dat", "a..dat"},
    };
    for (const auto& c : cases) {
        ORV_TXT txt(std::vector<std::string>{"1\t2"});
        if (c.set_name)
            txt.set_filename(c.set_name);
        txt.set_extension(c.extension);
        const std::string expected = c.expected ? c.expected : txt.ORV_Object::filename();
        EXPECT_EQ(txt.filename(), expected) << (c.set_name ? c.set_name : "(none)");
        EXPECT_EQ(txt.extension(), *c.extension ? c.extension : "txt");
    }
    ORV_TXT unnamed;
    EXPECT_EQ(unnamed.filename(), unnamed.timestamp().date_time_string("-", true) + ".txt");
}

// The copy is a new object: lines, stem and extension, but its own time and no path.
TEST(Txt, CloneKeepsTheContentNotTheBaseFields)
{
    ORV_TXT txt(std::vector<std::string>{"a", "", " b "});
    orv_test::set_base_fields(txt, Timestamp(1000, 5), "dir/x.txt", {"s"});
    txt.set_filename("name.oru");
    txt.set_extension("tab");
    const std::unique_ptr<ORV_Object> copy(txt.clone());
    ASSERT_EQ(copy->class_name(), "txt");
    EXPECT_EQ(copy->object_lines(), txt.object_lines());
    EXPECT_EQ(copy->filename(), "name.tab");
    EXPECT_TRUE(copy->path().empty());
    EXPECT_TRUE(copy->strings().empty());
    EXPECT_GT(copy->timestamp().time_value().sec(), 1000);
}

// Lines as a vector of strings, then the stem; the extension is not stored.
TEST(Txt, StreamForm)
{
    ORV_TXT txt(std::string("ab"));
    txt.set_filename("s.x");
    txt.set_extension("csv");
    EXPECT_EQ(marshalled(txt), hex("01000000 02000000 6162 0000 01000000 73"));

    const Bytes bytes = marshalled(txt);
    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ORV_TXT back;
    back.demarshal(in, 25);
    EXPECT_TRUE(in.good_bit());
    EXPECT_EQ(back.object_lines(), std::vector<std::string>{"ab"});
    EXPECT_EQ(back.filename(), "s.txt");
}

TEST(Txt, FromTextLines)
{
    const std::vector<std::string> lines = {"x", "", "  y"};
    const std::unique_ptr<ORV_Object> object(orv_object::factory("txt", lines));
    ASSERT_NE(dynamic_cast<ORV_TXT*>(object.get()), nullptr);
    EXPECT_EQ(object->object_lines(), lines);
}

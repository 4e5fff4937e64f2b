#include "orv/orv_modules.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "error_text.h"
#include "object_bytes.h"
#include "stream_builder.h"

using orv_test::Bytes;
using orv_test::error_text;
using orv_test::fixture_bytes;
using orv_test::object_bytes;
using orv_test::read_object;

namespace {

ORV_Module_Info full_info()
{
    ORV_Module_Info m;
    m.number = 7;
    m.text_a = "offset";
    m.text_b = "main";
    m.names = {"fftf", "csplit", "fftf"};
    m.text_c = "c";
    m.text_d = "d";
    m.flag_a = false;
    m.text_e = "e";
    m.text_f = "f";
    m.flag_b = true;
    m.text_g = "g";
    m.value = 99;
    return m;
}

TEST(ModuleInfo, DefaultState)
{
    const ORV_Module_Info m;
    EXPECT_EQ(m.number, 1u);
    EXPECT_TRUE(m.flag_a);
    EXPECT_FALSE(m.flag_b);
    EXPECT_EQ(m.value, 0u);
    EXPECT_TRUE(m.names.empty() && m.text_a.empty() && m.text_g.empty());
}

TEST(ModuleInfo, HandMadeStreamsOfThreeVersions)
{
    // flag_b is written after text_f; the names come sorted and once each.
    EXPECT_EQ(object_bytes(full_info()), fixture_bytes("objects/module_info_v25.bin"));

    struct Case {
        unsigned version;
        bool flag_b;
        std::string text_g;
        unsigned value;
    };
    for (const Case& c : {Case{10, false, "", 0}, Case{19, true, "", 0}, Case{25, true, "g", 99}}) {
        SCOPED_TRACE(c.version);
        const Bytes bytes = fixture_bytes("objects/module_info_v" + std::to_string(c.version) + ".bin");
        ORV_Module_Info m;
        ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        m.demarshal(in, c.version);
        EXPECT_TRUE(in.good_bit());
        EXPECT_EQ(in.length(), 0u); // read to the end, nothing more
        EXPECT_EQ(m.number, 7u);
        EXPECT_EQ(m.text_a, "offset");
        EXPECT_EQ(m.text_b, "main");
        EXPECT_EQ(m.names, (std::set<std::string>{"csplit", "fftf"}));
        EXPECT_EQ(m.text_c + m.text_d + m.text_e + m.text_f, "cdef");
        EXPECT_FALSE(m.flag_a);
        EXPECT_EQ(m.flag_b, c.flag_b);
        EXPECT_EQ(m.text_g, c.text_g);
        EXPECT_EQ(m.value, c.value);
    }
}

TEST(ModuleInfo, NamesCountBeyondTheStreamThrows)
{
    const Bytes bytes = orv_test::Stream_Builder().ul(1).str("a").str("b").ul(50000).bytes();
    ORV_Module_Info m;
    EXPECT_EQ(error_text<std::underflow_error>([&] { read_object(m, bytes); }), "Invalid ACE_Message_Block contents");
}

TEST(Modules, RoundTripAndVersions)
{
    ORV_Modules modules;
    modules.names_a = {"z", "a"};
    modules.text = "chain";
    modules.names_b = {"b"};
    modules.modules["offset"] = full_info();
    ORV_Module_Info second;
    second.text_a = "second";
    modules.modules["csplit"] = second;
    modules.memo_a = "kept in memory";

    const Bytes bytes = object_bytes(modules);
    ORV_Modules back;
    back.modules["stale"] = ORV_Module_Info();
    read_object(back, bytes);
    EXPECT_EQ(object_bytes(back), bytes);
    ASSERT_EQ(back.modules.size(), 2u);
    EXPECT_EQ(object_bytes(back.modules.at("offset")), object_bytes(full_info()));
    EXPECT_EQ(back.names_a, (std::set<std::string>{"a", "z"}));
    EXPECT_TRUE(back.memo_a.empty());

    // The map's descriptions are read with the stream's version: written at 19 they
    // carry no text_g and value.
    Bytes v19 = orv_test::Stream_Builder().ul(0).str("").ul(0).ul(0).ul(1).str("m").bytes();
    const Bytes info = fixture_bytes("objects/module_info_v19.bin");
    // The description starts 4-aligned at 28 (the fixture holds nothing wider).
    ASSERT_EQ(v19.size(), 25u);
    v19.resize(28, 0);
    v19.insert(v19.end(), info.begin(), info.end());
    ORV_Modules read19;
    read_object(read19, v19, 19);
    ASSERT_EQ(read19.modules.count("m"), 1u);
    EXPECT_TRUE(read19.modules.at("m").flag_b);
    EXPECT_EQ(read19.modules.at("m").text_g, "");
}

TEST(Modules, CopyLeavesTheMemosBehind)
{
    ORV_Modules modules;
    modules.text = "chain";
    modules.modules["offset"] = full_info();
    modules.memo_a = "a";
    modules.memo_b = "b";
    modules.set_path("d/x.modules");
    const std::unique_ptr<ORV_Modules> copy = modules.copy();
    EXPECT_EQ(object_bytes(*copy), object_bytes(modules));
    EXPECT_EQ(copy->path(), "d/x.modules");
    EXPECT_TRUE(copy->memo_a.empty());
    EXPECT_TRUE(copy->memo_b.empty());

    const std::unique_ptr<ORV_Module_Info> info = full_info().copy();
    EXPECT_EQ(object_bytes(*info), object_bytes(full_info()));
}

} // namespace

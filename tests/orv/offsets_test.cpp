#include "orv/orv_offsets.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "error_text.h"
#include "object_bytes.h"

using orv_test::Bytes;
using orv_test::error_text;
using orv_test::hex;
using orv_test::object_bytes;
using orv_test::read_object;

namespace {

TEST(Offsets, EntriesGoInAscendingKeyOrder)
{
    ORV_Offsets o;
    o.offsets[7] = 1.5f;
    o.offsets[2] = -1.0f;
    o.offsets[4000000000u] = 0.0f;
    const Bytes expected = hex("03000000 02000000 000080bf 07000000 0000c03f 00286bee 00000000");
    EXPECT_EQ(object_bytes(o), expected);

    ORV_Offsets back;
    back.offsets[99] = 9.0f;
    read_object(back, expected);
    EXPECT_EQ(back.offsets, o.offsets);

    // A count the stream cannot back reads nothing.
    ORV_Offsets lying;
    lying.offsets[1] = 1.0f;
    const Bytes bytes = hex("ffffff0f 01000000 0000803f");
    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    lying.demarshal(in, 25);
    EXPECT_FALSE(in.good_bit());
    EXPECT_TRUE(lying.offsets.empty());
}

TEST(VPNOn, IsNothingButItsName)
{
    ORV_VPN_On v;
    EXPECT_TRUE(object_bytes(v).empty());
    const Bytes stray = hex("01020304");
    ORV_Input_CDR in(reinterpret_cast<const char*>(stray.data()), stray.size());
    v.demarshal(in, 25);
    EXPECT_EQ(in.length(), 4u);
    EXPECT_EQ(v.class_name(), "vpn_on");
}

TEST(OffsetsAndVPNOn, HaveNoTextForm)
{
    ORV_Offsets o;
    ORV_VPN_On v;
    for (ORV_Object* object : {static_cast<ORV_Object*>(&o), static_cast<ORV_Object*>(&v)}) {
        SCOPED_TRACE(object->class_name());
        const std::string expected = "class '" + object->class_name() + "' does not have object_lines()";
        EXPECT_EQ(error_text<std::runtime_error>([&] { object->object_lines(); }), expected);
        EXPECT_THROW(object->object_lines({"x"}), std::runtime_error);
    }
}

} // namespace

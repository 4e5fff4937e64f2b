#include "orv/orv_gps.h"

#include <gtest/gtest.h>

#include <memory>

#include "base_fields.h"
#include "object_bytes.h"

using orv_test::Bytes;
using orv_test::fixture_bytes;
using orv_test::object_bytes;
using orv_test::read_object;

namespace {

TEST(GPS, CoordinatePadsItsDoubleToEightBytes)
{
    ORV_GPS_Lat_Lon c;
    EXPECT_EQ(object_bytes(c), Bytes(16, 0));

    // After one octet the short starts at 2 and the double at 8.
    c.degrees = -2;
    c.minutes = 1.0;
    ORV_Output_CDR out;
    out.write_octet(0xAB);
    c.marshal(out);
    EXPECT_EQ(orv_test::cdr_bytes(out), orv_test::hex("ab 00 fe ff 00 00 00 00  00 00 00 00 00 00 f0 3f"));
}

TEST(GPS, RecordReadFromAHandMadeStream)
{
    const Bytes bytes = fixture_bytes("objects/gpsdata.bin");
    ORV_GPS_Data d;
    read_object(d, bytes);
    EXPECT_EQ(d.text, "fix");
    EXPECT_TRUE(orv_test::same_time(d.time, Timestamp(1273671930, 123000)));
    EXPECT_TRUE(d.flag1);
    EXPECT_FALSE(d.flag2);
    EXPECT_EQ(d.location.latitude.degrees, 47);
    EXPECT_EQ(d.location.latitude.minutes, 22.5);
    EXPECT_EQ(d.location.longitude.degrees, -8);
    EXPECT_EQ(d.location.longitude.minutes, -30.25);
    EXPECT_EQ(d.value1, 412.5f);
    EXPECT_TRUE(d.flag3);
    EXPECT_EQ(d.value2, 1.5f);
    EXPECT_FALSE(d.flag4);
    EXPECT_TRUE(orv_test::same_time(d.time2, Timestamp(1273671931, 999999)));
    EXPECT_EQ(d.value3, -2.0f);
    EXPECT_EQ(d.value4, 0.125f);
    EXPECT_TRUE(d.flag5);
    // Written again it gives the same bytes, padding included.
    EXPECT_EQ(object_bytes(d), bytes);

    const std::unique_ptr<ORV_GPS_Data> copy = d.copy();
    EXPECT_EQ(object_bytes(*copy), bytes);
}

TEST(GPS, RecordIsNamedByItsFirstTime)
{
    ORV_GPS_Data d;
    d.time = Timestamp(1273671930, 123456);
    d.set_path("x/y.gpsdata");
    EXPECT_EQ(d.filename(), "2010-05-12-13-45-30-123");
}

TEST(GPS, DefaultsAndCopies)
{
    const Timestamp before = Timestamp::now();
    const ORV_GPS_Data d;
    EXPECT_FALSE(d.time < before);
    EXPECT_FALSE(d.time2 < before);
    EXPECT_TRUE(d.text.empty());
    EXPECT_EQ(d.location.latitude.degrees, 0);
    EXPECT_EQ(d.location.longitude.minutes, 0.0);

    ORV_GPS_Location loc;
    loc.latitude.degrees = 12;
    loc.set_path("p");
    const std::unique_ptr<ORV_GPS_Location> copy = loc.copy();
    EXPECT_EQ(object_bytes(*copy), object_bytes(loc));
    EXPECT_EQ(copy->path(), "p");
}

} // namespace

#include "orv/orv_vehicle_photo.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base_fields.h"
#include "error_text.h"
#include "object_bytes.h"
#include "stream_builder.h"

using orv_test::Bytes;
using orv_test::error_text;
using orv_test::fixture_bytes;
using orv_test::object_bytes;
using orv_test::read_object;
using orv_test::same_time;

namespace {

const std::string jpeg_with_nuls("\xff\xd8\x00\x00\xff\xd9", 6);

TEST(VehiclePhotos, HandMadeStreamWithZeroBytesInTheImages)
{
    const Bytes bytes = fixture_bytes("objects/vehiclephotos.bin");
    ORV_Vehicle_Photos photos;
    read_object(photos, bytes);
    EXPECT_TRUE(same_time(photos.time, Timestamp(1272896521, 250000)));
    EXPECT_EQ(photos.v, 12.5f);
    EXPECT_EQ(photos.current(), 1u);
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_TRUE(same_time(photos.photos[0].time, Timestamp(1272896521, 300000)));
    EXPECT_EQ(photos.photos[0].image_id, "17");
    EXPECT_EQ(photos.photos[0].image_type, "jpg");
    EXPECT_EQ(photos.photos[0].image, jpeg_with_nuls);
    EXPECT_EQ(photos.photos[1].image, std::string(1, '\0'));
    EXPECT_EQ(object_bytes(photos), bytes);

    // Reading again appends.
    read_object(photos, bytes);
    EXPECT_EQ(photos.size(), 4u);
    EXPECT_EQ(photos.photos[2].image_id, "17");
}

TEST(VehiclePhotos, CountsAndImagesBeyondTheStreamReadNothing)
{
    const Bytes head = orv_test::Stream_Builder().ul(1).ul(0).f(1).ul(0).bytes();
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes huge_count = head;
    for (const auto b : orv_test::hex("ff ff ff 0f"))
        huge_count.push_back(b);
    const Bytes huge_image = orv_test::Stream_Builder()
                                 .ul(1).ul(0).f(1).ul(0).ul(1)
                                 .ul(1).ul(0).str("1").str("jpg").ul(100000000).str("abc")
                                 .bytes();
    for (const Case& c : {Case{"photo count", huge_count}, Case{"image length", huge_image}}) {
        SCOPED_TRACE(c.what);
        ORV_Vehicle_Photos photos;
        ORV_Input_CDR in(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        photos.demarshal(in, 25);
        EXPECT_FALSE(in.good_bit());
        EXPECT_EQ(photos.size(), 0u);
    }
}

TEST(VehiclePhotos, SetCurrent)
{
    ORV_Vehicle_Photos photos(Timestamp(1, 0), 3.0f);
    EXPECT_EQ(error_text<std::invalid_argument>([&] { photos.set_current(0); }), "Out of bounds");
    for (int i = 0; i < 3; ++i)
        photos.photos.emplace_back();
    photos.set_current(2);
    EXPECT_EQ(photos.current(), 2u);
    EXPECT_EQ(error_text<std::invalid_argument>([&] { photos.set_current(3); }), "Out of bounds");
    EXPECT_EQ(photos.current(), 2u);
}

TEST(VehiclePhotos, NamesAndTimesFollowThePhotographsOwnTime)
{
    ORV_Vehicle_Photo photo(Timestamp(1272896521, 250000), "5", "jpg", jpeg_with_nuls);
    orv_test::set_base_fields(photo, Timestamp(1000, 0), "dir/other.name", {});
    EXPECT_EQ(photo.filename(), "2010-05-03-14-22-01-250.vehiclephoto");
    EXPECT_TRUE(same_time(photo.timestamp(), Timestamp(1272896521, 250000)));

    // The set names itself by its time too, but keeps the object's time stamp.
    ORV_Vehicle_Photos photos(Timestamp(1272896521, 250000), 1.0f);
    orv_test::set_base_fields(photos, Timestamp(1000, 0), "dir/other.name", {});
    EXPECT_EQ(photos.filename(), "2010-05-03-14-22-01-250.vehiclephotos");
    EXPECT_TRUE(same_time(photos.timestamp(), Timestamp(1000, 0)));
}

TEST(VehiclePhotos, CopiesKeepEverything)
{
    ORV_Vehicle_Photos photos(Timestamp(1272896521, 250000), 7.5f);
    photos.photos.emplace_back(Timestamp(5, 6), "1", "jpg", jpeg_with_nuls);
    photos.set_current(0);
    orv_test::set_base_fields(photos, Timestamp(77, 0), "a/b", {"s"});
    const std::unique_ptr<ORV_Vehicle_Photos> copy = photos.copy();
    EXPECT_EQ(object_bytes(*copy), object_bytes(photos));
    EXPECT_EQ(copy->path(), "a/b");
    EXPECT_TRUE(same_time(copy->timestamp(), Timestamp(77, 0)));
}

} // namespace

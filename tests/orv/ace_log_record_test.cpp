#include "orv/orv_ace_log_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base_fields.h"
#include "object_bytes.h"
#include "orv/orv_packed_object.h"
#include "stream_builder.h"

using orv_test::Bytes;
using orv_test::fixture_bytes;
using orv_test::hex;
using orv_test::object_bytes;
using orv_test::read_object;
using orv_test::same_time;

namespace {

void set(ORV_ACE_Log_Record& r, const unsigned type, const long pid, const ACE_Time_Value& time, const char* text)
{
    r.record.type(type);
    r.record.pid(pid);
    r.record.time_stamp(time);
    r.record.msg_data(text);
}

// What ACE's own inserter writes for the record, after `lead` bytes.
Bytes ace_bytes(const ACE_Log_Record& record, const size_t& lead = 0)
{
    ORV_Output_CDR out;
    for (size_t i = 0; i < lead; ++i)
        out.write_octet(0);
    out << record;
    return orv_test::cdr_bytes(out);
}

TEST(ACELogRecord, DefaultRecord)
{
    const ORV_ACE_Log_Record r;
    EXPECT_EQ(object_bytes(r), hex("00000000 00000000 0000000000000000 00000000 01000000 00"));
    EXPECT_EQ(object_bytes(r), ace_bytes(r.record));
    EXPECT_STREQ(r.record.msg_data(), "");
}

TEST(ACELogRecord, AbcFormIsACEsOwn)
{
    ORV_ACE_Log_Record r;
    set(r, 8, 4242, ACE_Time_Value(1273671930, 123456), "abc");
    const Bytes bytes = object_bytes(r);
    EXPECT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes, fixture_bytes("objects/ace_log_record_abc.bin"));
    EXPECT_EQ(bytes, ace_bytes(r.record));

    ORV_ACE_Log_Record back;
    read_object(back, bytes);
    EXPECT_EQ(back.record.type(), 8u);
    EXPECT_EQ(back.record.pid(), 4242);
    EXPECT_EQ(back.record.time_stamp(), ACE_Time_Value(1273671930, 123456));
    EXPECT_STREQ(back.record.msg_data(), "abc");

    // ACE's extractor reads our bytes alike.
    ACE_Log_Record ace;
    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    in >> ace;
    EXPECT_STREQ(ace.msg_data(), "abc");
    EXPECT_EQ(ace.pid(), 4242);
}

TEST(ACELogRecord, AfterTheTimeStampOfAPayloadTheRecordStartsAtEight)
{
    ORV_ACE_Log_Record r;
    set(r, 128, -3, ACE_Time_Value(5, 6), "x");
    ORV_Output_CDR out;
    ::marshal(out, Timestamp(1, 2));
    r.marshal(out);
    const Bytes bytes = orv_test::cdr_bytes(out);
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.end()),
              hex("80000000 fdffffff 0500000000000000 06000000 02000000 7800"));
    const Bytes ace = ace_bytes(r.record, 8);
    EXPECT_EQ(Bytes(ace.begin() + 8, ace.end()), Bytes(bytes.begin() + 8, bytes.end()));

    // Packed and unpacked, with the object's own time stamp beside the record's.
    orv_test::set_base_fields(r, Timestamp(1000, 0), "logs/r", {});
    const ORV_Packed_Object packed(r, true);
    ORV_ACE_Log_Record back;
    back.unpack(packed, false);
    EXPECT_TRUE(same_time(back.timestamp(), Timestamp(1000, 0)));
    EXPECT_EQ(back.record.time_stamp(), ACE_Time_Value(5, 6));
    EXPECT_STREQ(back.record.msg_data(), "x");
}

TEST(ACELogRecord, ShortOrLyingStreamsLeaveTheRecordAsItWas)
{
    const Bytes abc = fixture_bytes("objects/ace_log_record_abc.bin");
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes lying = abc;
    lying[20] = 0xff; // length 255 with 4 bytes left
    for (const Case& c : {Case{"ends after the process id", Bytes(abc.begin(), abc.begin() + 8)},
                          Case{"ends inside the text", Bytes(abc.begin(), abc.end() - 1)},
                          Case{"length beyond the stream", lying}}) {
        SCOPED_TRACE(c.what);
        ORV_ACE_Log_Record r;
        set(r, 2, 7, ACE_Time_Value(9, 9), "kept");
        ORV_Input_CDR in(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        r.demarshal(in, 25);
        EXPECT_FALSE(in.good_bit());
        EXPECT_EQ(r.record.type(), 2u);
        EXPECT_EQ(r.record.pid(), 7);
        EXPECT_EQ(r.record.time_stamp(), ACE_Time_Value(9, 9));
        EXPECT_STREQ(r.record.msg_data(), "kept");
    }
}

TEST(ACELogRecord, CloneOwnsItsText)
{
    const std::string long_text(5000, 'q');
    auto source = std::make_unique<ORV_ACE_Log_Record>();
    set(*source, 64, 11, ACE_Time_Value(3, 4), long_text.c_str());
    source->set_path("p/r");
    const std::unique_ptr<ORV_ACE_Log_Record> copy = source->copy();
    EXPECT_NE(copy->record.msg_data(), source->record.msg_data());
    EXPECT_EQ(object_bytes(*copy), object_bytes(*source));
    EXPECT_EQ(copy->path(), "p/r");
    source->record.msg_data("changed");
    EXPECT_EQ(std::string(copy->record.msg_data()), long_text);
    source.reset();
    EXPECT_EQ(std::string(copy->record.msg_data()), long_text);
    EXPECT_EQ(copy->class_name(), "ace_log_record");
}

} // namespace

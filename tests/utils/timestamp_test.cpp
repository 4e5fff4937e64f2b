#include "utils/timestamp.h"

#include "tz_guard.h"
#include "utils/convert.h"

#include <gtest/gtest.h>

#include <ace/CDR_Stream.h>
#include <ace/Message_Block.h>

#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

int64_t sec_of(const Timestamp& ts)
{
    return static_cast<int64_t>(ts.time_value().sec());
}

TEST(Timestamp, DefaultIsEpoch)
{
    const Timestamp ts;
    EXPECT_EQ(sec_of(ts), 0);
    EXPECT_EQ(ts.usec(), 0);
    EXPECT_EQ(ts.date_time_string("-", true), "1970-01-01-00-00-00-000");
}

TEST(Timestamp, NormalisesSecondsAndMicroseconds)
{
    struct Case {
        int64_t sec, usec, want_sec, want_usec;
    };
    const Case cases[] = {
        {5, 1500000, 6, 500000},     {5, -200000, 4, 800000},    {0, -200000, 0, -200000},
        {-5, 200000, -4, -800000},   {0, 2500000, 2, 500000},    {-1, -1500000, -2, -500000},
        {1, -1000000, 0, 0},         {10, 999999, 10, 999999},   {3, -3500000, 0, -500000},
    };
    for (const Case& c : cases) {
        Timestamp ts(c.sec, c.usec);
        EXPECT_EQ(sec_of(ts), c.want_sec) << c.sec << " " << c.usec;
        EXPECT_EQ(ts.usec(), c.want_usec) << c.sec << " " << c.usec;
        Timestamp set_later;
        set_later.set(c.sec, c.usec);
        EXPECT_EQ(sec_of(set_later), c.want_sec);
        EXPECT_EQ(set_later.usec(), c.want_usec);
    }
}

TEST(Timestamp, SubtractionNormalises)
{
    Timestamp a(10, 100000);
    a -= Timestamp(3, 600000);
    EXPECT_EQ(sec_of(a), 6);
    EXPECT_EQ(a.usec(), 500000);
    Timestamp b(3, 0);
    b -= Timestamp(5, 250000);
    EXPECT_EQ(sec_of(b), -2);
    EXPECT_EQ(b.usec(), -250000);
}

// The calendar breakdown agrees with the C library's gmtime over a wide span of days,
// leap years and the years after 2038 included.
TEST(Timestamp, TextFormsAgreeWithGmtime)
{
    for (int64_t s = -86400LL * 400; s < 86400LL * 366 * 140; s += 86400LL * 13 + 3607) {
        const Timestamp ts(s, 0);
        const std::time_t t = static_cast<std::time_t>(s);
        std::tm tm{};
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        char want[64];
        std::strftime(want, sizeof want, "%Y/%m/%d %H.%M.%S", &tm);
        ASSERT_EQ(ts.date_time_string("/", " ", ".", false, ""), want) << s;
        ASSERT_EQ(ts.second(), static_cast<unsigned>(tm.tm_sec));
    }
}

TEST(Timestamp, TextFormsAroundMidnightAndLeapDays)
{
    struct Case {
        int64_t sec, usec;
        const char* stem; // date_time_string("-", true)
    };
    const Case cases[] = {
        {1273671930, 123456, "2010-05-12-13-45-30-123"},
        {1330559999, 999999, "2012-02-29-23-59-59-999"},   // last microsecond of a leap day
        {1330560000, 0, "2012-03-01-00-00-00-000"},
        {1262217600 + 86399, 999999, "2009-12-31-23-59-59-999"},
        {1262217600 + 86400, 0, "2010-01-01-00-00-00-000"},
        {951782400, 500, "2000-02-29-00-00-00-000"},       // 2000 is a leap year
        {4107542400 - 1, 1000, "2100-02-28-23-59-59-001"}, // 2100 is not
        {2147483648LL, 0, "2038-01-19-03-14-08-000"},      // past 31-bit seconds
        {4294967295LL, 0, "2106-02-07-06-28-15-000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Timestamp(c.sec, c.usec).date_time_string("-", true), c.stem) << c.sec;
}

TEST(Timestamp, SeparatorsAndFieldForms)
{
    const Timestamp ts(1273671930, 123456); // 2010-05-12 13:45:30.123456
    EXPECT_EQ(ts.date_string("-"), "2010-05-12");
    EXPECT_EQ(ts.date_string(""), "20100512");
    EXPECT_EQ(ts.time_string("-"), "13-45-30");
    EXPECT_EQ(ts.time_string(":", true, "."), "13:45:30.123");
    EXPECT_EQ(ts.time_string("::", true, ""), "13::45::30123");
    EXPECT_EQ(ts.date_time_string("-", " ", ":", true, "."), "2010-05-12 13:45:30.123");
    EXPECT_EQ(ts.date_time_string("_", false), "2010_05_12_13_45_30");
    EXPECT_EQ(ts.year_string(), "2010");
    EXPECT_EQ(ts.year_string(true), "10");
    EXPECT_EQ(ts.month_string(), "05");
    EXPECT_EQ(ts.month_string(true), "04");
    EXPECT_EQ(ts.day_string(), "12");
    EXPECT_EQ(ts.hour_string(), "13");
    EXPECT_EQ(ts.minute_string(), "45");
    EXPECT_EQ(ts.second_string(), "30");
    EXPECT_EQ(ts.millisecond_string(), "123");
    EXPECT_EQ(ts.second(), 30u);
    EXPECT_EQ(ts.millisecond(), 123);
    EXPECT_EQ(ts.usec(), 123456);
    EXPECT_DOUBLE_EQ(static_cast<double>(ts.as_double()), 1273671930.123456);
    EXPECT_EQ(Timestamp(1273671930, 7000).millisecond_string(), "007");
    EXPECT_EQ(Timestamp(1273671930, 999).millisecond_string(), "000");
    EXPECT_EQ(Convert::make_time(2003, 1, 1, 0, 0, 0).year_string(true), "03");
    EXPECT_EQ(Convert::make_time(1999, 12, 31, 0, 0, 0).year_string(true), "99");
}

TEST(Timestamp, SeparatorsTooLongForTheTextBufferThrowBadAlloc)
{
    const Timestamp ts(1273671930, 0);
    const std::string fits(1019, '-');  // 2 * 1019 + 9 = 2047
    const std::string longer(1020, '-'); // 2 * 1020 + 9 = 2049
    EXPECT_NO_THROW(ts.date_string(fits));
    EXPECT_THROW(ts.date_string(longer), std::bad_alloc);
    EXPECT_NO_THROW(ts.time_string(std::string(1020, ':')));       // 2047
    EXPECT_THROW(ts.time_string(std::string(1021, ':')), std::bad_alloc);
    EXPECT_NO_THROW(ts.time_string(std::string(1019, ':'), true, "")); // 2048
    EXPECT_THROW(ts.time_string(std::string(1019, ':'), true, "."), std::bad_alloc);
}

TEST(Timestamp, ParsesThreeFourSixAndSevenFields)
{
    struct Case {
        const char* text;
        const char* separators;
        int64_t sec, usec;
    };
    const Case cases[] = {
        {"2010-05-12", "-", 1273622400, 0},
        {"2010--05--12", "-", 1273622400, 0},
        {"-2010-05-12-", "-", 1273622400, 0},
        {"2010-05-12-13-45-30", "-", 1273671930, 0},
        {"2010-05-12-13-45-30-123", "-", 1273671930, 123000},
        {"2010-05-12-13-45-30-5", "-", 1273671930, 500000},
        {"2010-05-12-13-45-30-0005", "-", 1273671930, 500},
        {"2010-05-12-13-45-30-000123", "-", 1273671930, 123},
        {"2010-05-12-13-45-30-1234567", "-", 1273671930, 123456},
        {"2010-05-12-13-45-30-999999", "-", 1273671930, 999999},
        {"2010-05-12-13-45-30-+5", "-", 1273671930, 50000},
        {"2010/05/12 13:45:30.123", "/ :.", 1273671930, 123000},
        {"13:45:30.25", ":.", 13 * 3600 + 45 * 60 + 30, 250000},
        // more than nine digits wrap in str2long (to -539222987), then scale to -5392 us
        {"2010-05-12-13-45-30-12345678901", "-", 1273671929, 994608},
    };
    for (const Case& c : cases) {
        const Timestamp ts(c.text, c.separators);
        EXPECT_EQ(sec_of(ts), c.sec) << c.text;
        EXPECT_EQ(ts.usec(), c.usec) << c.text;
    }
    EXPECT_EQ(Timestamp("2010-05-12", "-").date_time_string("-", true), "2010-05-12-00-00-00-000");
    EXPECT_EQ(Timestamp("2010-05-12-13-45-30-0005", "-").millisecond_string(), "000");
}

TEST(Timestamp, ParseFailuresCarryTheirTexts)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const char* const fields = "Timestamp::Timestamp(const std::string&, const std::string&)";
    const Case cases[] = {
        {"2010-05-12-13-45", fields},
        {"2010", fields},
        {"", fields},
        {"1-2-3-4-5-6-7-8", fields},
        {"2010-05-1x", "unsigned Convert::str2unsigned(const std::string&)"},
        {"2010-05-12-13-45-+3", "unsigned Convert::str2unsigned(const std::string&)"},
        {"2010-05-12-13-45-30-1a", "long Convert::str2long(const std::string&)"},
    };
    for (const Case& c : cases) {
        try {
            Timestamp ts(c.text, "-");
            ADD_FAILURE() << c.text << " parsed";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(Timestamp, MakeTimeCountsFieldsAsUtcAndCarries)
{
    TzGuard zone("CET-1CEST,M3.5.0,M10.5.0/3"); // a zone with daylight saving must not matter
    struct Case {
        unsigned y, mo, d, h, mi, s;
        int64_t want;
    };
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {2010, 5, 12, 13, 45, 30, 1273671930},
        {2010, 7, 1, 12, 0, 0, 1277985600},               // summer date
        {2009, 13, 1, 0, 0, 0, 1262304000},               // month 13: January of 2010
        {2009, 12, 31, 24, 0, 0, 1262304000},             // hour 24: next midnight
        {2010, 5, 12, 13, 45, 60, 1273671930 + 30},       // second 60: next minute
        {2011, 2, 29, 0, 0, 0, 1298937600},               // 2011-03-01
        {2010, 1, 0, 0, 0, 0, 1262217600},                // day 0: 2009-12-31
        {2010, 0, 1, 0, 0, 0, 1259625600},                // month 0: 2009-12-01
        {2106, 2, 7, 6, 28, 15, 4294967295LL},
    };
    for (const Case& c : cases) {
        const Timestamp ts = Convert::make_time(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(sec_of(ts), c.want) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(ts.usec(), 0);
    }
    EXPECT_EQ(sec_of(Convert::make_time("2010", "05", "12", "13", "45", "30")), 1273671930);
    EXPECT_THROW(Convert::make_time("2010", "5", "12", "13", "45", "-1"), std::invalid_argument);
}

TEST(Timestamp, OrdersAtMillisecondResolution)
{
    const Timestamp a(100, 123100);
    const Timestamp b(100, 123500); // 0.4 ms later, same millisecond
    const Timestamp c(100, 124100); // 1 ms later
    const Timestamp d(101, 0);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a.same_millisecond(b));
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(c < a);
    EXPECT_FALSE(a.same_millisecond(c));
    EXPECT_TRUE(c < d);
    EXPECT_FALSE(Timestamp(100, 999999).same_millisecond(d));
    EXPECT_TRUE(Timestamp(4294967296LL, 0) < Timestamp(4294967296LL, 1000)); // beyond 32 bits
    EXPECT_TRUE(Timestamp(-1, -500000) < Timestamp(0, -100000));
}

std::vector<unsigned char> bytes_of(const ACE_OutputCDR& out)
{
    std::vector<unsigned char> bytes;
    for (const ACE_Message_Block* mb = out.begin(); mb != nullptr; mb = mb->cont())
        bytes.insert(bytes.end(), mb->rd_ptr(), mb->wr_ptr());
    return bytes;
}

TEST(Timestamp, StreamFormIsTwoLittleEndianWords)
{
    ACE_OutputCDR out;
    ASSERT_TRUE(marshal(out, Timestamp(0x01020304, 999999)));
    const std::vector<unsigned char> want = {0x04, 0x03, 0x02, 0x01, 0x3F, 0x42, 0x0F, 0x00};
    EXPECT_EQ(bytes_of(out), want);
}

TEST(Timestamp, StreamRoundTrip)
{
    const Timestamp values[] = {
        Timestamp(), Timestamp(1273671930, 123456), Timestamp(1330559999, 999999),
        Timestamp(3000000000LL, 1), // after 2038
        Timestamp(4294967295LL, 0),
    };
    ACE_OutputCDR out;
    for (const Timestamp& ts : values)
        ASSERT_TRUE(marshal(out, ts));
    const std::vector<unsigned char> bytes = bytes_of(out);
    ACE_Message_Block block(bytes.size() + ACE_CDR::MAX_ALIGNMENT);
    ACE_CDR::mb_align(&block);
    std::memcpy(block.wr_ptr(), bytes.data(), bytes.size());
    block.wr_ptr(bytes.size());
    ACE_InputCDR in(&block);
    for (const Timestamp& want : values) {
        Timestamp got(7, 7);
        ASSERT_TRUE(demarshal(in, got));
        EXPECT_EQ(sec_of(got), sec_of(want));
        EXPECT_EQ(got.usec(), want.usec());
    }
}

TEST(Timestamp, ShortStreamFailsAndLeavesTheValue)
{
    ACE_Message_Block block(16 + ACE_CDR::MAX_ALIGNMENT);
    ACE_CDR::mb_align(&block);
    std::memset(block.wr_ptr(), 1, 6);
    block.wr_ptr(6);
    ACE_InputCDR in(&block);
    Timestamp ts(42, 42);
    EXPECT_FALSE(demarshal(in, ts));
    EXPECT_FALSE(in.good_bit());
    EXPECT_EQ(sec_of(ts), 42);
    EXPECT_EQ(ts.usec(), 42);
}

TEST(Timestamp, ZoneBiasFollowsTheZoneAndItsDaylightSaving)
{
    struct Case {
        const char* zone;
        int32_t bias;
    };
    const Case cases[] = {
        {"UTC0", 0},
        {"XST-1", -3600},
        {"XST-1XDT-2,0/0,J365/25", -7200}, // daylight saving all year round
        {"XST5", 18000},
        {"XST-5:30", -19800},
    };
    for (const Case& c : cases) {
        TzGuard zone(c.zone);
        EXPECT_EQ(Timestamp::utc_offset(), c.bias) << c.zone;
    }
}

TEST(Timestamp, NowIsLocalWallClockTime)
{
    TzGuard zone("XST-1XDT-2,0/0,J365/25");
    // std::time reads the coarse clock, which may lag the precise one by a tick
    const auto precise_seconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<std::time_t>(ts.tv_sec);
    };
    const std::time_t before = precise_seconds();
    const Timestamp now = Timestamp::now();
    const std::time_t after = precise_seconds();
    EXPECT_GE(sec_of(now), static_cast<int64_t>(before) + 7200);
    EXPECT_LE(sec_of(now), static_cast<int64_t>(after) + 7200);
    EXPECT_GE(now.usec(), 0);
    EXPECT_LT(now.usec(), 1000000);

    std::tm local{};
    ASSERT_NE(localtime_r(&before, &local), nullptr);
    char want[32];
    std::strftime(want, sizeof want, "%Y-%m-%d %H:%M", &local);
    if (before / 60 == after / 60) { // the minute did not change while we looked
        EXPECT_EQ(now.date_time_string("-", " ", ":", false, "").substr(0, 16), want);
    }
}

} // namespace

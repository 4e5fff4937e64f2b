#include "utils/timestamp.h"

#include "platform/timezone.h"
#include "utils/convert.h"
#include "utils/inflating_cdr.h"
#include "utils/parseline.h"
#include "utils/throw.h"

#include <ace/OS_NS_sys_time.h>

#include <new>
#include <stdexcept>

namespace {

constexpr int64_t usec_per_second = 1000000;
constexpr int64_t seconds_per_day = 86400;

// Sums that cannot overflow into undefined behaviour, whatever a caller passes.
int64_t wrapping_add(const int64_t a, const int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t floor_div(const int64_t a, const int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, const int64_t month, const int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = floor_div(year, 400);
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct calendar_time {
    int64_t year;
    unsigned month; // 1-12
    unsigned day;   // 1-31
    unsigned hour;
    unsigned minute;
    unsigned second;
};

// The UTC breakdown of a seconds count (what gmtime gives, for every 64-bit count).
calendar_time breakdown(const int64_t seconds)
{
    const int64_t days = floor_div(seconds, seconds_per_day);
    const int64_t of_day = seconds - days * seconds_per_day;
    const int64_t z = days + 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    calendar_time t;
    t.year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    t.month = static_cast<unsigned>(month);
    t.day = static_cast<unsigned>(day);
    t.hour = static_cast<unsigned>(of_day / 3600);
    t.minute = static_cast<unsigned>(of_day / 60 % 60);
    t.second = static_cast<unsigned>(of_day % 60);
    return t;
}

// printf's "%.<digits>u": at least that many digits, zeros in front.
void append_number(std::string& out, const uint32_t value, const size_t digits)
{
    char buf[16];
    size_t n = 0;
    uint32_t v = value;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (size_t i = n; i < digits; ++i)
        out.push_back('0');
    while (n > 0)
        out.push_back(buf[--n]);
}

std::string number_text(const uint32_t value, const size_t digits)
{
    std::string out;
    append_number(out, value, digits);
    return out;
}

// The texts are built as if in a buffer of 2048 bytes; separators too long for it throw.
constexpr size_t text_buffer_size = 2048;

void check_fits(const size_t needed)
{
    if (needed > text_buffer_size)
        orv::throw_at<std::bad_alloc>(__FILE__, __LINE__);
}

// Microseconds from a fraction field: its value scaled by its number of characters
// (6 characters are microseconds), truncated toward zero.
int64_t fraction_usec(const std::string& field)
{
    int64_t value = Convert::str2long(field);
    const size_t length = field.size();
    if (length <= 6) {
        for (size_t i = length; i < 6; ++i)
            value *= 10;
    } else {
        for (size_t i = 6; i < length && value != 0; ++i)
            value /= 10;
    }
    return value;
}

} // namespace

Timestamp::Timestamp() : value_(0, 0) {}

Timestamp::Timestamp(const int64_t& sec, const int64_t& usec)
{
    set(sec, usec);
}

Timestamp::Timestamp(const std::string& text, const std::string& separators)
{
    const ParseLine fields(text, separators, 0, true);
    const std::vector<std::string>& f = fields.tokens();
    int64_t usec = 0;
    Timestamp seconds;
    switch (f.size()) {
    case 3:
        seconds = Convert::make_time(f[0], f[1], f[2], "0", "0", "0");
        break;
    case 4:
        // A time of day without a date counts on 1970-01-01.
        usec = fraction_usec(f[3]);
        seconds = Convert::make_time("1970", "1", "1", f[0], f[1], f[2]);
        break;
    case 6:
        seconds = Convert::make_time(f[0], f[1], f[2], f[3], f[4], f[5]);
        break;
    case 7:
        usec = fraction_usec(f[6]);
        seconds = Convert::make_time(f[0], f[1], f[2], f[3], f[4], f[5]);
        break;
    default:
        ORV_THROW(std::invalid_argument, "Timestamp::Timestamp(const std::string&, const std::string&)");
    }
    set(seconds.value_.sec(), usec);
}

Timestamp Timestamp::now()
{
    Timestamp ts;
    ts.value_ = ACE_OS::gettimeofday();
    ts.value_.sec(ts.value_.sec() - utc_offset());
    return ts;
}

int32_t Timestamp::utc_offset()
{
    return platform::zone_bias();
}

void Timestamp::set(const int64_t& sec, const int64_t& usec)
{
    int64_t s = wrapping_add(sec, usec / usec_per_second);
    int64_t u = usec % usec_per_second;
    if (s >= 1 && u < 0) {
        s -= 1;
        u += usec_per_second;
    } else if (s < 0 && u > 0) {
        s += 1;
        u -= usec_per_second;
    }
    value_.set(static_cast<time_t>(s), static_cast<suseconds_t>(u));
}

long double Timestamp::as_double() const
{
    return static_cast<long double>(value_.sec()) + static_cast<long double>(value_.usec()) * 0.000001L;
}

unsigned Timestamp::second() const
{
    return breakdown(value_.sec()).second;
}

int32_t Timestamp::millisecond() const
{
    return static_cast<int32_t>(value_.usec() / 1000);
}

int32_t Timestamp::usec() const
{
    return static_cast<int32_t>(value_.usec());
}

Timestamp& Timestamp::operator-=(const Timestamp& other)
{
    set(wrapping_add(value_.sec(), -static_cast<int64_t>(other.value_.sec())),
        static_cast<int64_t>(value_.usec()) - static_cast<int64_t>(other.value_.usec()));
    return *this;
}

bool Timestamp::operator<(const Timestamp& other) const
{
    // seconds + whole milliseconds, compared exactly.
    __extension__ typedef __int128 wide;
    const wide mine = static_cast<wide>(value_.sec()) * 1000 + value_.usec() / 1000;
    const wide theirs = static_cast<wide>(other.value_.sec()) * 1000 + other.value_.usec() / 1000;
    return mine < theirs;
}

bool Timestamp::same_millisecond(const Timestamp& other) const
{
    return value_.sec() == other.value_.sec() && value_.usec() / 1000 == other.value_.usec() / 1000;
}

std::string Timestamp::date_string(const std::string& separator) const
{
    check_fits(2 * separator.size() + 9);
    const calendar_time t = breakdown(value_.sec());
    std::string out;
    out.reserve(10 + 2 * separator.size());
    append_number(out, static_cast<uint32_t>(t.year), 4);
    out += separator;
    append_number(out, t.month, 2);
    out += separator;
    append_number(out, t.day, 2);
    return out;
}

std::string Timestamp::time_string(const std::string& separator, const bool& milliseconds,
                                   const std::string& millisecond_separator) const
{
    if (milliseconds)
        check_fits(2 * separator.size() + millisecond_separator.size() + 10);
    else
        check_fits(2 * separator.size() + 7);
    const calendar_time t = breakdown(value_.sec());
    std::string out;
    out.reserve(12 + 2 * separator.size() + millisecond_separator.size());
    append_number(out, t.hour, 2);
    out += separator;
    append_number(out, t.minute, 2);
    out += separator;
    append_number(out, t.second, 2);
    if (milliseconds) {
        out += millisecond_separator;
        append_number(out, static_cast<uint32_t>(millisecond()), 3);
    }
    return out;
}

std::string Timestamp::date_time_string(const std::string& separator, const bool& milliseconds) const
{
    return date_time_string(separator, separator, separator, milliseconds, separator);
}

std::string Timestamp::date_time_string(const std::string& date_separator, const std::string& between,
                                        const std::string& time_separator, const bool& milliseconds,
                                        const std::string& millisecond_separator) const
{
    return date_string(date_separator) + between + time_string(time_separator, milliseconds, millisecond_separator);
}

std::string Timestamp::year_string(const bool& two_digits) const
{
    const int64_t year = breakdown(value_.sec()).year;
    if (!two_digits)
        return number_text(static_cast<uint32_t>(year), 4);
    // Years before 2000 show their last two digits.
    const int64_t short_year = year >= 2000 ? year - 2000 : (year >= 0 ? year % 100 : year);
    return number_text(static_cast<uint32_t>(short_year), 2);
}

std::string Timestamp::month_string(const bool& zero_based) const
{
    const unsigned month = breakdown(value_.sec()).month;
    return number_text(zero_based ? month - 1 : month, 2);
}

std::string Timestamp::day_string() const
{
    return number_text(breakdown(value_.sec()).day, 2);
}

std::string Timestamp::hour_string() const
{
    return number_text(breakdown(value_.sec()).hour, 2);
}

std::string Timestamp::minute_string() const
{
    return number_text(breakdown(value_.sec()).minute, 2);
}

std::string Timestamp::second_string() const
{
    return number_text(second(), 2);
}

std::string Timestamp::millisecond_string() const
{
    return number_text(static_cast<uint32_t>(millisecond()), 3);
}

bool marshal(ACE_OutputCDR& cdr, const Timestamp& ts)
{
    const ACE_Time_Value& v = ts.time_value();
    cdr.write_ulong(static_cast<ACE_CDR::ULong>(static_cast<uint64_t>(v.sec())));
    cdr.write_ulong(static_cast<ACE_CDR::ULong>(static_cast<int64_t>(v.usec())));
    return cdr.good_bit();
}

bool demarshal(ACE_InputCDR& cdr, Timestamp& ts)
{
    ACE_CDR::ULong sec = 0;
    ACE_CDR::ULong usec = 0;
    orv_cdr::need(cdr, 8);
    if (!cdr.read_ulong(sec) || !cdr.read_ulong(usec))
        return false;
    ts.set(static_cast<int64_t>(sec), static_cast<int64_t>(static_cast<int32_t>(usec)));
    return true;
}

namespace Convert {

Timestamp make_time(const unsigned& year, const unsigned& month, const unsigned& day, const unsigned& hour,
                    const unsigned& minute, const unsigned& second)
{
    const int64_t months = static_cast<int64_t>(year) * 12 + static_cast<int64_t>(month) - 1;
    const int64_t y = floor_div(months, 12);
    const int64_t m = months - y * 12 + 1;
    const int64_t days = days_from_civil(y, m, 1) + static_cast<int64_t>(day) - 1;
    const int64_t seconds = days * seconds_per_day + static_cast<int64_t>(hour) * 3600 +
                            static_cast<int64_t>(minute) * 60 + static_cast<int64_t>(second);
    return Timestamp(seconds, 0);
}

Timestamp make_time(const std::string& year, const std::string& month, const std::string& day,
                    const std::string& hour, const std::string& minute, const std::string& second)
{
    return make_time(str2unsigned(year), str2unsigned(month), str2unsigned(day), str2unsigned(hour),
                     str2unsigned(minute), str2unsigned(second));
}

} // namespace Convert

// A point in time: local wall-clock time counted as if it were UTC, in seconds and
// microseconds. Text forms break the seconds down as a UTC calendar time, and parsed
// calendar fields count as UTC, so a time stamp taken at 13:45:30 local time reads
// 13:45:30 everywhere.
//
// Seconds are held in 64 bits; the stream form keeps 32 bits of them (see marshal).
#pragma once

#include <ace/CDR_Stream.h>
#include <ace/Time_Value.h>

#include <cstdint>
#include <string>

class Timestamp {
public:
    // 1970-01-01 00:00:00.000000.
    Timestamp();
    // Normalised: whole seconds are carried out of the microseconds, then a positive
    // seconds value with negative microseconds borrows a second and a negative seconds
    // value with positive microseconds gives one back.
    Timestamp(const int64_t& sec, const int64_t& usec);
    // Calendar text split at any of the separator characters (runs count as one):
    // 3 fields year, month, day; 4 fields hour, minute, second, fraction (on 1970-01-01);
    // 6 fields date and time; 7 fields date, time and fraction. The fraction's digits
    // scale it: "5" is 500000 us, "0005" 500 us, "1234567" 123456 us.
    Timestamp(const std::string& text, const std::string& separators);

    // The system's UTC time less the zone bias in force: local wall-clock time.
    static Timestamp now();
    // Seconds to add to local time to get UTC (the zone's bias with daylight saving in
    // force now); read anew on every call.
    static int32_t utc_offset();

    void set(const int64_t& sec, const int64_t& usec);
    const ACE_Time_Value& time_value() const { return value_; }
    long double as_double() const;

    // Seconds of the minute of the UTC breakdown.
    unsigned second() const;
    // Microseconds / 1000, truncated toward zero.
    int32_t millisecond() const;
    int32_t usec() const;

    Timestamp& operator-=(const Timestamp& other);
    // Ordering at millisecond resolution: stamps within one millisecond are equivalent.
    bool operator<(const Timestamp& other) const;
    // Same seconds and same whole milliseconds.
    bool same_millisecond(const Timestamp& other) const;

    // Text forms. Separators may be empty or longer than one character.
    std::string date_string(const std::string& separator) const;
    std::string time_string(const std::string& separator, const bool& milliseconds = false,
                            const std::string& millisecond_separator = ".") const;
    // date + separator + time, the separator also before the milliseconds:
    // 2010-05-12-13-45-30-123 with "-" and milliseconds.
    std::string date_time_string(const std::string& separator, const bool& milliseconds) const;
    std::string date_time_string(const std::string& date_separator, const std::string& between,
                                 const std::string& time_separator, const bool& milliseconds,
                                 const std::string& millisecond_separator) const;
    // Four digits, or year - 2000 with at least two digits.
    std::string year_string(const bool& two_digits = false) const;
    std::string month_string(const bool& zero_based = false) const;
    std::string day_string() const;
    std::string hour_string() const;
    std::string minute_string() const;
    std::string second_string() const;
    std::string millisecond_string() const;

private:
    ACE_Time_Value value_;
};

// Stream form: the low 32 bits of the seconds, then the microseconds, each as a CDR
// unsigned long. Returns whether the stream is still good.
bool marshal(ACE_OutputCDR& cdr, const Timestamp& ts);
// Reads the two words: the seconds as an unsigned 32-bit count (dates to 2106), the
// microseconds as a signed 32-bit value; sets the time stamp normalised. A stream that
// runs short leaves the time stamp unchanged and keeps its own failure state.
bool demarshal(ACE_InputCDR& cdr, Timestamp& ts);

namespace Convert {

// Calendar fields counted as UTC to a time stamp (microseconds 0). Fields above their
// range carry into the next larger one (month 13 is January of the next year, hour 24
// midnight of the next day); month 0 and day 0 count back (December of the year before,
// the last day of the month before).
Timestamp make_time(const unsigned& year, const unsigned& month, const unsigned& day, const unsigned& hour,
                    const unsigned& minute, const unsigned& second);
// The same with each field given as a text of decimal digits (Convert::str2unsigned).
Timestamp make_time(const std::string& year, const std::string& month, const std::string& day,
                    const std::string& hour, const std::string& minute, const std::string& second);

} // namespace Convert

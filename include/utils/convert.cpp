#include "utils/convert.h"
#include "utils/intervals.h"

#include "platform/seh.h"
#include "utils/parseline.h"
#include "utils/regex_once.h"
#include "utils/throw.h"
#include "utils/unit_tables.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace Convert {

namespace {

bool is_digit(const char c)
{
    return c >= '0' && c <= '9';
}

bool all_digits(const char* p, const char* end)
{
    for (; p != end; ++p)
        if (!is_digit(*p))
            return false;
    return true;
}

// Decimal digits accumulated modulo 2^32, as the 32-bit runtime conversion did.
uint32_t accumulate_digits(const char* p, const char* end)
{
    uint32_t value = 0;
    for (; p != end; ++p)
        value = value * 10u + static_cast<uint32_t>(*p - '0');
    return value;
}

// A validated optionally signed run of digits; "+" and "-" alone give 0.
uint32_t signed_digits_value(const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    const uint32_t magnitude = accumulate_digits(p, end);
    return negative ? 0u - magnitude : magnitude;
}

// The C locale, so that a locale the program sets does not change the decimal point.
locale_t c_locale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// A text already accepted by is_float, converted as the runtime's atof does.
double parse_float_text(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+')
        ++first;
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == last)
        return value;
    // Out of the range of a double: the runtime's answer (infinity or a rounded zero).
    return ::strtod_l(text.c_str(), nullptr, c_locale());
}

std::string pad_zeros(std::string text, const unsigned& width)
{
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

template <class T>
std::string format_integer(const T value, const int base)
{
    char buf[40];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, base);
    return std::string(buf, r.ptr);
}

// printf's %.<precision>g or %.<precision>f of a double in the "C" locale.
std::string format_double(const double value, const std::chars_format format, const unsigned& precision)
{
    char buf[64];
    const int digits = precision > 1000000000u ? 1000000000 : static_cast<int>(precision);
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, format, digits);
    if (r.ec == std::errc())
        return std::string(buf, r.ptr);
    // Longer than the usual buffer (a large value in fixed notation, a large precision).
    std::string text(static_cast<size_t>(digits) + 400u, '\0');
    r = std::to_chars(text.data(), text.data() + text.size(), value, format, digits);
    text.resize(r.ec == std::errc() ? static_cast<size_t>(r.ptr - text.data()) : 0u);
    return text;
}

} // namespace

bool is_int(const std::string& text)
{
    if (text.empty())
        return false;
    const char first = text[0];
    if (!is_digit(first) && first != '+' && first != '-')
        return false;
    return all_digits(text.data() + 1, text.data() + text.size());
}

bool is_long(const std::string& text)
{
    return is_int(text);
}

bool is_unsigned(const std::string& text)
{
    return !text.empty() && all_digits(text.data(), text.data() + text.size());
}

bool is_float(const std::string& text)
{
    // ^[+-]?(\d+\.?\d*|\d*\.?\d+)([eE][+-]?\d+)?$ over the whole text, with no line end
    // allowed after the number.
    const size_t n = text.size();
    size_t p = 0;
    if (p < n && (text[p] == '+' || text[p] == '-'))
        ++p;
    size_t digits = 0;
    while (p < n && is_digit(text[p])) {
        ++p;
        ++digits;
    }
    if (p < n && text[p] == '.') {
        ++p;
        while (p < n && is_digit(text[p])) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (p < n && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        if (p < n && (text[p] == '+' || text[p] == '-'))
            ++p;
        const size_t exponent_start = p;
        while (p < n && is_digit(text[p]))
            ++p;
        if (p == exponent_start)
            return false;
    }
    return p == n;
}

bool is_bool(const std::string& text)
{
    const std::string lower = lowercase(text);
    return lower == "true" || lower == "false";
}

int str2int(const std::string& text)
{
    if (!is_int(text))
        ORV_THROW(std::invalid_argument, "int Convert::str2int(const std::string&)");
    return static_cast<int32_t>(signed_digits_value(text));
}

unsigned str2unsigned(const std::string& text)
{
    if (!is_unsigned(text))
        ORV_THROW(std::invalid_argument, "unsigned Convert::str2unsigned(const std::string&)");
    return accumulate_digits(text.data(), text.data() + text.size());
}

int32_t str2long(const std::string& text)
{
    if (!is_long(text))
        ORV_THROW(std::invalid_argument, "long Convert::str2long(const std::string&)");
    return static_cast<int32_t>(signed_digits_value(text));
}

float str2float(const std::string& text)
{
    if (!is_float(text))
        ORV_THROW(std::invalid_argument, "float Convert::str2float(const std::string&)");
    return static_cast<float>(parse_float_text(text));
}

double str2double(const std::string& text)
{
    if (!is_float(text))
        ORV_THROW(std::invalid_argument, "double Convert::str2double(const std::string&)");
    return parse_float_text(text);
}

uint32_t hexstr2unsignedlong(const std::string& text)
{
    const char* const failure = "unsigned long Convert::hexstr2unsignedlong(const std::string&)";
    const ParseLine fields(text, "xX", 0, true);
    if (fields.size() == 0)
        ORV_THROW(std::invalid_argument, failure);
    const std::string& field = fields.tokens()[fields.size() == 2 ? 1 : 0];

    // As a stream set to hexadecimal reads an unsigned number: white space skipped, an
    // optional sign, then the digits as far as they go; too large a value gives the
    // largest one.
    size_t p = 0;
    const size_t n = field.size();
    while (p < n && (field[p] == ' ' || (field[p] >= '\t' && field[p] <= '\r')))
        ++p;
    bool negative = false;
    if (p < n && (field[p] == '+' || field[p] == '-')) {
        negative = field[p] == '-';
        ++p;
    }
    uint64_t value = 0;
    bool overflow = false;
    size_t digits = 0;
    for (; p < n; ++p, ++digits) {
        const char c = field[p];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        value = value * 16u + d;
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (digits == 0)
        ORV_THROW(std::invalid_argument, failure);
    if (overflow)
        return 0xFFFFFFFFu;
    const uint32_t result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

std::string int2str(const int& value)
{
    return format_integer(value, 10);
}

std::string unsigned2str(const unsigned& value, const unsigned& width)
{
    return pad_zeros(format_integer(value, 10), width);
}

std::string hex2str(const unsigned& value, const unsigned& width)
{
    return pad_zeros(format_integer(value, 16), width);
}

std::string float2str_g(const float& value, const unsigned& precision)
{
    return format_double(static_cast<double>(value), std::chars_format::general, precision);
}

std::string float2str_f(const float& value, const unsigned& precision)
{
    return format_double(static_cast<double>(value), std::chars_format::fixed, precision);
}

std::string double2str(const double& value, const unsigned& precision)
{
    return format_double(value, std::chars_format::general, precision);
}

std::string lowercase(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

namespace {

// Position of the last path separator: the last "/", else the last backslash.
size_t last_separator(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash != std::string::npos ? slash : path.rfind('\\');
}

} // namespace

std::string dirname(const std::string& path, const bool& strip_drive)
{
    std::string_view rest(path);
    if (strip_drive) {
        const size_t colon = rest.find(':');
        if (colon != std::string_view::npos)
            rest.remove_prefix(colon + 1);
    }
    const std::string text(rest);
    const size_t pos = last_separator(text);
    return pos == std::string::npos ? std::string() : text.substr(0, pos);
}

std::string basename(const std::string& path)
{
    const size_t pos = last_separator(path);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string extension(const std::string& path)
{
    const size_t pos = path.rfind('.');
    return pos == std::string::npos ? std::string() : path.substr(pos + 1);
}

std::string strip_extension(const std::string& path)
{
    const size_t pos = path.rfind('.');
    return pos == std::string::npos ? path : path.substr(0, pos);
}

std::string strip_colon_suffix(const std::string& text)
{
    const size_t pos = text.rfind(':');
    return pos == std::string::npos ? text : text.substr(0, pos);
}

std::string forward_slashes(const std::string& path)
{
    std::string result(path);
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

bool regex_match(const std::string& text, const std::string& pattern)
{
    return orv::regex_once::match(text, pattern);
}

bool regex_groups(const std::string& text, const std::string& pattern, std::vector<std::string>& groups)
{
    return orv::regex_once::match(text, pattern, &groups);
}

std::string regex_quote(const std::string& text)
{
    // Between \Q and \E every character stands for itself; only "\E" must be cut out.
    std::string quoted = "\\Q";
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'E') {
            quoted += "\\E\\\\E\\Q";
            ++i;
            continue;
        }
        quoted += text[i];
    }
    return quoted + "\\E";
}

std::string spf(const char* fmt, ...)
{
    char buf[256];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (n < 0 || n >= static_cast<int>(sizeof buf))
        ORV_THROW(std::invalid_argument, "std::string Convert::spf(const char* fmt, ...)");
    return std::string(buf, static_cast<size_t>(n));
}

std::string os_exception_text(const uint32_t& code)
{
    return std::string("OS exception occured: ") + platform::os_exception_name(code);
}

std::string zlib_error_text(const int& code)
{
    switch (code) {
    case -3:
        return "Z_DATA_ERROR";
    case -4:
        return "Z_MEM_ERROR";
    case -5:
        return "Z_BUF_ERROR";
    default:
        return "Unknown zlib error " + int2str(code);
    }
}

float to_bounded(const float& x, const Intrvl<float>& range)
{
    const long double l = range.l();
    const long double r = range.r();
    return static_cast<float>(l + (r - l) * (std::atan(static_cast<long double>(x)) + 1.570796327L) *
                                      (1.0L / 3.141592654L));
}

float to_unbounded(const float& y, const Intrvl<float>& range)
{
    const long double l = range.l();
    const long double r = range.r();
    return static_cast<float>(std::tan(((y - l) / (r - l)) * 3.141592654L - 1.570796327L));
}

} // namespace Convert

// ---- units ----------------------------------------------------------------------

double Convert::convert_units(const double& value, const std::string& from, const std::string& to)
{
    const std::optional<double> converted = orv::units::convert(value, from, to);
    if (!converted)
        ORV_THROW(std::invalid_argument, "Unknown units");
    return *converted;
}

std::string float2str(const float& value, const std::string& units)
{
    const std::optional<unsigned> decimals = orv::units::decimals_of(units);
    if (!decimals)
        ORV_THROW(std::invalid_argument, "std::string float2str(const float& _value, const std::string& _units)");
    std::string text = Convert::float2str_f(value, *decimals);
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.'))
        text.pop_back();
    return text;
}

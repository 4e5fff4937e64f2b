#include "components/utils.h"

#include "utils/regex_once.h"
#include "utils/throw.h"
#include "utils/unit_tables.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace ComponentUtils {

namespace {

constexpr unsigned max_precision = 1000;

// Fixed notation with the given digits after the point, in the C locale.
std::string fixed(const double value, const unsigned precision)
{
    const unsigned digits = std::min(precision, max_precision);
    // A double has at most 309 digits before the point.
    std::string text(320 + digits, '\0');
    const std::to_chars_result r =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, static_cast<int>(digits));
    text.resize(r.ec == std::errc() ? static_cast<size_t>(r.ptr - text.data()) : 0u);
    return text;
}

// A whole number of any size, as digits.
std::string whole_digits(const double whole)
{
    return fixed(whole, 0);
}

locale_t c_locale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool is_digit(const char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool is_float(const std::string& text)
{
    return !text.empty() && regex_match(text, R"(^[+-]?(\d+\.?\d*|\d*\.?\d+)([eE][+-]?\d+)?$)");
}

float str2float(const std::string& text)
{
    if (!is_float(text))
        ORV_THROW(std::invalid_argument, "float ComponentUtils::str2float(const std::string&)");
    const double d = ::strtod_l(text.c_str(), nullptr, c_locale());
    if (d > FLT_MAX)
        return INFINITY;
    if (d < -FLT_MAX)
        return -INFINITY;
    return static_cast<float>(d);
}

bool is_int(const std::string& text)
{
    if (text.empty())
        return false;
    if (!is_digit(text[0]) && text[0] != '+' && text[0] != '-')
        return false;
    return std::all_of(text.begin() + 1, text.end(), is_digit);
}

int str2int(const std::string& text)
{
    if (!is_int(text))
        ORV_THROW(std::invalid_argument, "int ComponentUtils::str2int(const std::string&)");
    const bool negative = text[0] == '-';
    long long v = 0;
    for (const char c : std::string_view(text).substr(is_digit(text[0]) ? 0 : 1)) {
        v = v * 10 + (c - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (negative)
        v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

std::string int2str(const int& value)
{
    return std::to_string(value);
}

std::string float2str_f(const float& value, const unsigned& precision)
{
    return fixed(value, precision);
}

std::string float2str(const float& value, const std::string& units)
{
    const std::optional<unsigned> decimals = orv::units::decimals_of(units);
    if (!decimals)
        ORV_THROW(std::invalid_argument, "std::string float2str(const float& _value, const std::string& _units)");
    std::string text = fixed(value, *decimals);
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::string value2str(const double& value, const std::string& units)
{
    const std::string sign = value < 0 ? "-" : "";
    const double magnitude = std::fabs(value);
    if (units == "in") {
        double whole = std::trunc(magnitude);
        const float frac = static_cast<float>(magnitude - whole);
        // Eighths: the nearer of the two around frac, the lower one when exactly halfway.
        int eighths = 0;
        for (int k = 0; k < 8; ++k) {
            if (k / 8.0f < frac && frac <= (k + 1) / 8.0f) {
                eighths = frac > (2 * k + 1) / 16.0f ? k + 1 : k;
                break;
            }
        }
        if (eighths == 8) {
            whole += 1;
            eighths = 0;
        }
        std::string text = sign + whole_digits(whole) + '"';
        if (eighths != 0) {
            int numerator = eighths;
            int denominator = 8;
            for (const int d : {4, 2}) {
                if (numerator % d == 0) {
                    numerator /= d;
                    denominator /= d;
                    break;
                }
            }
            text += ' ' + std::to_string(numerator) + '/' + std::to_string(denominator);
        }
        return text;
    }
    if (units == "ft") {
        const double feet = std::trunc(magnitude);
        const double inches = std::isfinite(magnitude) ? std::trunc((magnitude - feet) * 12) : 0;
        std::string text = sign + whole_digits(feet) + '\'';
        if (inches != 0)
            text += ' ' + whole_digits(inches) + '"';
        return text;
    }
    return float2str(static_cast<float>(value), units);
}

double convert_units(const double& value, const std::string& from, const std::string& to)
{
    const std::optional<double> converted = orv::units::convert(value, from, to);
    if (!converted)
        ORV_THROW(std::invalid_argument, "Unknown units");
    return *converted;
}

bool regex_match(const std::string& text, const std::string& pattern)
{
    return orv::regex_once::match(text, pattern);
}

bool regex_groups(const std::string& text, const std::string& pattern, std::vector<std::string>& groups)
{
    return orv::regex_once::match(text, pattern, &groups);
}

} // namespace ComponentUtils

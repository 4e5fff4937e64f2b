// Text and number helpers of the package's edit boxes. Free functions on narrow texts
// that keep no state between calls. Every failure throws std::invalid_argument with
// the text named below, recording the file and line of the throw.
//
// Numbers are read and written with the C locale's decimal point, whatever the
// process locale is.
//
// Units are short, case-sensitive names:
//   length  m, cm, km, in, ft, mile
//   speed   m/s, km/h, ft/s, mph
//   force and mass (one table, with g = 9.81 m/s^2)  kN, kg, t, t' (short ton), lb, kip
//   temperature  C, F
#pragma once

#include <string>
#include <vector>

namespace ComponentUtils {

// false for an empty text, else whether the text matches
// ^[+-]?(\d+\.?\d*|\d*\.?\d+)([eE][+-]?\d+)?$ (no blanks, no comma).
bool is_float(const std::string& text);
// The decimal value of a text that is_float accepts, narrowed to float (beyond the
// float range: an infinity). Otherwise throws
// "float ComponentUtils::str2float(const std::string&)".
float str2float(const std::string& text);

// false for an empty text; the first character may be '+', '-' or a digit, every other
// character must be a digit (so a lone sign passes).
bool is_int(const std::string& text);
// The value of a text that is_int accepts (a lone sign gives 0; a value beyond the int
// range gives the nearest end of it). Otherwise throws
// "int ComponentUtils::str2int(const std::string&)".
int str2int(const std::string& text);

std::string int2str(const int& value);
// Fixed notation with precision digits after the point, nothing stripped (3.1 with
// precision 2 gives "3.10"). Precisions above 1000 are written with 1000 digits.
std::string float2str_f(const float& value, const unsigned& precision);
// Fixed notation with the unit's number of digits after the point, then trailing zeros
// and a trailing point removed ("1.5", "3", "-0"). The digits by unit: m 2, cm 0,
// km 3, in 0, ft 1, mile 3, m/s 0, km/h 0, ft/s 0, mph 0, kN 0, kg 0, t 2, t' 2, lb 0,
// kip 2, F 1, C 1, V 2, % 1. Any other unit throws
// "std::string float2str(const float& _value, const std::string& _units)".
std::string float2str(const float& value, const std::string& units);
// The text a box shows for a value:
//   "in": whole inches and the fraction rounded to eighths, reduced, a fraction exactly
//         between two eighths going down and a full inch carried (5.75 -> 5" 3/4,
//         0.96 -> 1", -0.5 -> -0" 1/2);
//   "ft": whole feet and whole inches, the inches truncated (5.5 -> 5' 6", 5.0 -> 5',
//         5.999 -> 5' 11");
//   any other unit: float2str of the value.
std::string value2str(const double& value, const std::string& units);

// The value in another unit of the same quantity. A unit argument may carry a prefix
// ending in "__" (span__ft names ft). Equal units return the value as it is, known or
// not; temperatures convert by formula; anything else throws "Unknown units".
double convert_units(const double& value, const std::string& from, const std::string& to);

// Whether the pattern matches the text (see include/utils/regex_once.h); a pattern that
// does not compile matches nothing. Never throws.
bool regex_match(const std::string& text, const std::string& pattern);
// As regex_match; on a match appends the capture groups that took part in it, so the
// number of entries tells which alternative of a pattern matched.
bool regex_groups(const std::string& text, const std::string& pattern, std::vector<std::string>& groups);

} // namespace ComponentUtils

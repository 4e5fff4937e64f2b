// Conversions between texts and numbers, path helpers, regular expressions, formatting
// into a fixed buffer, bounded optimisation variables and error names.
//
// Every failure throws std::invalid_argument whose text is the signature of the throwing
// function. Nothing is kept between calls.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

template <class T>
class Intrvl;

namespace Convert {

// Number texts to numbers. The integer parsers accept an optional sign (not for
// str2unsigned) and decimal digits only, no white space; digits accumulate modulo 2^32.
int str2int(const std::string& text);
unsigned str2unsigned(const std::string& text);
int32_t str2long(const std::string& text);
// An optional sign, digits with an optional point, an optional exponent.
float str2float(const std::string& text);
double str2double(const std::string& text);
// Hexadecimal digits, after an optional "0x" or "0X" prefix.
uint32_t hexstr2unsignedlong(const std::string& text);

bool is_int(const std::string& text);
bool is_long(const std::string& text);
bool is_unsigned(const std::string& text);
bool is_float(const std::string& text);
// "true" or "false" in any case.
bool is_bool(const std::string& text);

// Numbers to texts, as printf writes them in the "C" locale.
std::string int2str(const int& value);                                  // %i
std::string unsigned2str(const unsigned& value, const unsigned& width); // %u, "0"-padded to width
std::string hex2str(const unsigned& value, const unsigned& width);      // %x, "0"-padded to width
std::string float2str_g(const float& value, const unsigned& precision); // %.<precision>g
std::string float2str_f(const float& value, const unsigned& precision); // %.<precision>f
std::string double2str(const double& value, const unsigned& precision); // %.<precision>g

// Copy with A to Z turned into a to z.
std::string lowercase(const std::string& text);

// Paths: "/" and backslash both separate; "/" wins when both occur.
std::string dirname(const std::string& path, const bool& strip_drive);
std::string basename(const std::string& path);
std::string extension(const std::string& path);
std::string strip_extension(const std::string& path);
std::string strip_colon_suffix(const std::string& text);
std::string forward_slashes(const std::string& path);

// True when the pattern matches somewhere in the text (bytes, no options). A pattern that
// does not compile, and any failure of the matching engine, counts as no match.
bool regex_match(const std::string& text, const std::string& pattern);
// As regex_match; on a match appends the captured groups that took part in it to groups.
bool regex_groups(const std::string& text, const std::string& pattern, std::vector<std::string>& groups);
// The text as a pattern that matches exactly that text (names put into patterns).
std::string regex_quote(const std::string& text);

// printf into a 256-byte buffer; a text of 256 characters or more throws.
std::string spf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Maps an unbounded optimisation variable into the open range (l, r) of an interval
// along the arctangent, and back.
float to_bounded(const float& x, const Intrvl<float>& range);
float to_unbounded(const float& y, const Intrvl<float>& range);

// "OS exception occured: " and the name of an operating-system exception code.
std::string os_exception_text(const uint32_t& code);
// Name of a zlib result code.
std::string zlib_error_text(const int& code);

// Unit conversion between units of one kind (lengths, speeds, forces and weights, and the
// temperatures "C" and "F"). A unit argument may be a configuration key: only the text
// after its last "__" counts.
double convert_units(const double& value, const std::string& from, const std::string& to);

} // namespace Convert

// The value with the number of decimals suited to its unit, trailing zeros removed.
std::string float2str(const float& value, const std::string& units);

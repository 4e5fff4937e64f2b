// The grammars of the package's number edit boxes and the numbers their texts give.
// Plain text functions, without controls, so that they can be checked on any text.
//
//   decimal  an optional "-", at most one blank, digits, and optionally "." or ","
//            and digits: 5, -5, "- 5", " 5", "5,3", "4.3"
//   int      an optional "-", at most one blank, digits: 5, -3, "- 3"
//   inches   whole inches with an optional inch sign, optionally a blank and a
//            fraction n/d with single digits, or a fraction alone: 5, 5", 5 3/4,
//            5" 3/4, 3/4, -1/2; the fraction must be below one
//   feet     feet with an optional foot sign, inches with the inch sign, or feet with
//            the foot sign, an optional blank or "-" and inches with an optional inch
//            sign: 5, 5', 34", 5' 4", 7'-2"; the inches of a feet-and-inches text must
//            be below 12. The empty text and a lone "-" also match; they give no number.
//
// A sign group that begins with "-" negates the number; every number is read with the
// C locale. Digits beyond the float range read as an infinity, beyond the int range as
// the nearest end of it.
#pragma once

#include <optional>
#include <string>

namespace NumberGrammar {

inline constexpr const char* decimal_pattern = R"re(^(-?) ?(\d+)$|^(-?) ?(\d+)[.,](\d+)$)re";
inline constexpr const char* int_pattern = R"re(^(-?) ?(\d+)$)re";
inline constexpr const char* inch_pattern = R"re(^(-?) ?(\d+)"?$|^(-?) ?(\d+)"? (\d)\/([1-9])$|^(-?) ?(\d)\/([1-9])$)re";
inline constexpr const char* feet_pattern = R"re(^(-?) ?(\d+)'?$|^(-?) ?(\d+")?$|^(-?) ?(\d+)'[ -]?(\d+)"?$)re";

// The number of a decimal text; none when the text does not match.
std::optional<float> read_decimal(const std::string& text);
// The number of an int text; none when the text does not match.
std::optional<int> read_int(const std::string& text);

// Whether the text is fractional inches with a fraction below one.
bool inches_valid(const std::string& text);
// The inches of a text that matches the inch pattern (the fraction unchecked); none
// when it does not match.
std::optional<float> read_inches(const std::string& text);

// Whether the text matches the feet pattern, with inches below 12 after feet.
bool feet_valid(const std::string& text);
// The feet of a text that matches the feet pattern (the inches unchecked); none when it
// does not match or gives no number (the empty text, a lone "-").
std::optional<float> read_feet(const std::string& text);

} // namespace NumberGrammar

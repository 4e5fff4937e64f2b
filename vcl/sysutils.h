// Exceptions of the layer and the number <-> text conversions.
//
// Numbers are written and read with FormatSettings' separators, which start as the
// C locale's ('.' for the decimal point, ',' between thousands) whatever the process
// locale is.
#pragma once

#include "vcl/system.h"

#include <stdexcept>
#include <string>

namespace vcl {

// Base of the layer's own exceptions; catches as std::exception.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    explicit Exception(const char* message) : std::runtime_error(message) {}
    explicit Exception(const String& message) : std::runtime_error(message.toStdString()) {}
    String Message() const { return String::fromUtf8(what()); }
};

// A text that is not a number of the asked kind.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An operation that the object's state does not allow.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// A bitmap or other resource that could not be had.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
};

// The separators used by every conversion below.
extern TFormatSettings FormatSettings;

// Picture formatting: up to three sections "positive;negative;zero", with '0' and '#'
// digit placeholders, '.' for the decimal point, ',' for thousands separators,
// "E+" "E-" "e+" "e-" for scientific notation, and quoted literal text. Halves are
// rounded away from zero. An empty format gives FloatToStr.
String FormatFloat(const String& format, long double value);

// The shortest general form with up to 15 significant digits; scientific notation
// ("1.5E-7", "1E20") only for very small or very large values.
String FloatToStr(long double value);

// A decimal number with optional sign, fraction and exponent; blanks around it are
// allowed. Anything else throws EConvertError.
long double StrToFloat(const String& text);

// A 32-bit decimal integer (or hexadecimal after "$" or "0x"), optional sign, leading
// blanks allowed. Anything else, or a value out of range, throws EConvertError.
int StrToInt(const String& text);

String IntToStr(long long value);

} // namespace vcl

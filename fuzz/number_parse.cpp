// Number parsers and validators: a validator accepts exactly the texts its parser
// converts, and the conversions agree with the C library where the C library is exact.
#include "utils/convert.h"
#include "utils/parseline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <locale.h>
#include <stdexcept>
#include <string>

namespace {

template <class F>
bool converts(F f)
{
    try {
        f();
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

void check(const bool condition)
{
    if (!condition)
        __builtin_trap();
}

locale_t c_locale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    int i = 0;
    check(converts([&] { i = Convert::str2int(text); }) == Convert::is_int(text));
    check(converts([&] { Convert::str2long(text); }) == Convert::is_long(text));
    unsigned u = 0;
    check(converts([&] { u = Convert::str2unsigned(text); }) == Convert::is_unsigned(text));
    double d = 0;
    check(converts([&] { d = Convert::str2double(text); }) == Convert::is_float(text));
    check(converts([&] { Convert::str2float(text); }) == Convert::is_float(text));
    (void)Convert::is_bool(text);
    try {
        (void)Convert::hexstr2unsignedlong(text);
    } catch (const std::invalid_argument&) {
    }

    // Short numbers do not wrap: the C library's reading is the reference.
    if (Convert::is_int(text) && text.size() <= 9 && text.size() >= 2)
        check(static_cast<long long>(i) == std::strtoll(text.c_str(), nullptr, 10));
    if (Convert::is_unsigned(text) && text.size() <= 9)
        check(static_cast<unsigned long long>(u) == std::strtoull(text.c_str(), nullptr, 10));
    if (Convert::is_float(text))
        check(d == ::strtod_l(text.c_str(), nullptr, c_locale()));

    // Formatting never fails for any value read.
    (void)Convert::float2str_g(static_cast<float>(d), 6);
    (void)Convert::float2str_f(static_cast<float>(d), 3);
    (void)Convert::double2str(d, 17);

    // The same text as a list of numbers.
    const ParseLine line(text, ",; \t", 0, true);
    try {
        (void)line.getFloatVector();
        (void)line.getUnsignedSet(true);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}

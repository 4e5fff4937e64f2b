// The number grammars of the component package's edit boxes on arbitrary text: a text
// a grammar accepts gives a number, and the text a box shows for that number is
// accepted again and reads back to it, within the rounding of the display.
#include "components/numbergrammar.h"
#include "components/utils.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

void check(const bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The shown text of v reads back within step (and float rounding) of v.
template <class Read>
void round_trip(const float v, const char* unit, const double step, bool (*valid)(const std::string&), Read read)
{
    if (!std::isfinite(v))
        return;
    const std::string shown = ComponentUtils::value2str(v, unit);
    check(valid(shown));
    const std::optional<float> back = read(shown);
    check(back.has_value());
    if (std::fabs(v) < 1e6f)
        check(std::fabs(*back - v) <= step + 1e-6 * std::fabs(v) + 1e-6);
}

bool decimal_valid(const std::string& text)
{
    return ComponentUtils::regex_match(text, NumberGrammar::decimal_pattern);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::optional<float> decimal = NumberGrammar::read_decimal(text);
    check(decimal.has_value() == decimal_valid(text));
    if (decimal)
        round_trip(*decimal, "m", 0.005, decimal_valid, NumberGrammar::read_decimal);

    if (const std::optional<int> i = NumberGrammar::read_int(text)) {
        check(decimal.has_value());
        check(NumberGrammar::read_int(ComponentUtils::int2str(*i)) == i);
    }

    const std::optional<float> inches = NumberGrammar::read_inches(text);
    if (NumberGrammar::inches_valid(text)) {
        check(inches.has_value());
        round_trip(*inches, "in", 1.0 / 16, NumberGrammar::inches_valid, NumberGrammar::read_inches);
    }

    const std::optional<float> feet = NumberGrammar::read_feet(text);
    if (NumberGrammar::feet_valid(text) && feet)
        round_trip(*feet, "ft", 1.0 / 12, NumberGrammar::feet_valid, NumberGrammar::read_feet);
    return 0;
}

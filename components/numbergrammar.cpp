#include "components/numbergrammar.h"

#include "components/utils.h"

#include <vector>

namespace NumberGrammar {

namespace {

using ComponentUtils::regex_groups;
using ComponentUtils::str2float;
using ComponentUtils::str2int;

using Groups = std::vector<std::string>;

// The capture groups of the alternative that matched; none when nothing matched.
std::optional<Groups> groups_of(const std::string& text, const char* pattern)
{
    Groups groups;
    if (!regex_groups(text, pattern, groups))
        return std::nullopt;
    return groups;
}

float whole(const std::string& digits)
{
    return str2float(digits + ".0");
}

float signed_by(const std::string& sign, const float value)
{
    return sign.starts_with('-') ? -value : value;
}

} // namespace

std::optional<float> read_decimal(const std::string& text)
{
    const auto g = groups_of(text, decimal_pattern);
    if (!g || g->size() < 2)
        return std::nullopt;
    float value = whole((*g)[1]);
    if (g->size() >= 3)
        value += str2float("0." + (*g)[2]);
    return signed_by((*g)[0], value);
}

std::optional<int> read_int(const std::string& text)
{
    const auto g = groups_of(text, int_pattern);
    if (!g || g->size() != 2)
        return std::nullopt;
    const int value = str2int((*g)[1]);
    return (*g)[0] == "-" ? -value : value;
}

bool inches_valid(const std::string& text)
{
    const auto g = groups_of(text, inch_pattern);
    if (!g)
        return false;
    // A fraction alone (sign, numerator, denominator) or after whole inches.
    if (g->size() == 3 || g->size() == 4)
        return str2int(g->back()) > str2int((*g)[g->size() - 2]);
    return true;
}

std::optional<float> read_inches(const std::string& text)
{
    const auto g = groups_of(text, inch_pattern);
    if (!g)
        return std::nullopt;
    float value = 0;
    switch (g->size()) {
    case 2: value = whole((*g)[1]); break;
    case 3: value = whole((*g)[1]) / whole((*g)[2]); break;
    case 4: value = whole((*g)[1]) + whole((*g)[2]) / whole((*g)[3]); break;
    default: return std::nullopt;
    }
    return signed_by((*g)[0], value);
}

bool feet_valid(const std::string& text)
{
    const auto g = groups_of(text, feet_pattern);
    if (!g)
        return false;
    if (g->size() == 3)
        return whole((*g)[2]) < 12;
    return true;
}

std::optional<float> read_feet(const std::string& text)
{
    const auto g = groups_of(text, feet_pattern);
    if (!g)
        return std::nullopt;
    float value = 0;
    if (g->size() == 2) {
        std::string number = (*g)[1];
        if (number.size() > 1 && number.back() == '"') {
            number.pop_back();
            value = whole(number) / 12;
        } else {
            value = whole(number);
        }
    } else if (g->size() == 3) {
        value = whole((*g)[1]) + whole((*g)[2]) / 12;
    } else {
        return std::nullopt;
    }
    return signed_by((*g)[0], value);
}

} // namespace NumberGrammar

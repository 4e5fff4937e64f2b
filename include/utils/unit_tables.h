// The units a value can be converted between and the number of decimals each is shown
// with. Header-only, so that code outside the library can share it.
//
//   length (per metre)       m, cm, km, in, ft, mile
//   speed (per m/s)          m/s, km/h, ft/s, mph
//   force and mass (per kN)  kN, kg, t, t' (short ton), lb, kip; gravity is 9.81 m/s^2
//   temperature              C, F, by formula
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::units {

struct unit_factor {
    std::string_view unit;
    long double factor; // how many of the unit make one base unit
};

inline constexpr unit_factor length_units[] = {
    {"m", 1.0L},
    {"cm", 100.0L},
    {"km", 0.001L},
    {"in", 39.37007874015748L},
    {"ft", 3.2808398950131235L},
    {"mile", 0.000621371192237334L},
};

inline constexpr unit_factor speed_units[] = {
    {"m/s", 1.0L},
    {"km/h", 3.6L},
    {"ft/s", 3.2808398950131235L},
    {"mph", 2.2369362920544025L},
};

inline constexpr unit_factor force_units[] = {
    {"kN", 1.0L},
    {"kg", 101.9367991845056L},
    {"t", 0.1019367991845056L},
    {"t'", 0.11236608674050844L},
    {"lb", 224.73217348101687L},
    {"kip", 0.22473217348101687L},
};

struct unit_decimals {
    std::string_view unit;
    unsigned decimals;
};

inline constexpr unit_decimals display_decimals[] = {
    {"m", 2},   {"cm", 0},  {"km", 3},  {"in", 0},   {"ft", 1},   {"mile", 3}, {"m/s", 0},
    {"km/h", 0}, {"ft/s", 0}, {"mph", 0}, {"kN", 0},   {"kg", 0},   {"t", 2},    {"t'", 2},
    {"lb", 0},  {"kip", 2}, {"F", 1},   {"C", 1},    {"V", 2},    {"%", 1},
};

// The decimals a value in the unit is shown with; none for a unit not in the table.
inline std::optional<unsigned> decimals_of(const std::string_view unit)
{
    for (const unit_decimals& entry : display_decimals)
        if (entry.unit == unit)
            return entry.decimals;
    return std::nullopt;
}

// The unit named by a unit or a configuration key ("speed__km/h" names "km/h").
inline std::string_view unit_of(const std::string& argument)
{
    const size_t pos = argument.rfind("__");
    std::string_view unit(argument);
    if (pos != std::string::npos)
        unit.remove_prefix(pos + 2);
    return unit;
}

namespace detail {

template <size_t N>
std::optional<long double> convert_in(const unit_factor (&table)[N], const std::string_view from,
                                      const std::string_view to, const long double value)
{
    const unit_factor* f = nullptr;
    const unit_factor* t = nullptr;
    for (const unit_factor& entry : table) {
        if (entry.unit == from)
            f = &entry;
        if (entry.unit == to)
            t = &entry;
    }
    if (f == nullptr || t == nullptr)
        return std::nullopt;
    return (t->factor / f->factor) * value;
}

} // namespace detail

// The value converted between two units (or configuration keys, see unit_of) of one
// kind, computed in extended precision; equal units give the value as it is, known or
// not. None when no rule applies: units of different kinds, or a unit not known.
inline std::optional<double> convert(const double value, const std::string& from_argument,
                                     const std::string& to_argument)
{
    const std::string_view from = unit_of(from_argument);
    const std::string_view to = unit_of(to_argument);
    if (from == to)
        return value;
    const long double v = value;
    if (const auto r = detail::convert_in(length_units, from, to, v))
        return static_cast<double>(*r);
    if (const auto r = detail::convert_in(speed_units, from, to, v))
        return static_cast<double>(*r);
    if (const auto r = detail::convert_in(force_units, from, to, v))
        return static_cast<double>(*r);
    if (from == "C" && to == "F")
        return static_cast<double>(v * 9.0L * 0.2L + 32.0L);
    if (from == "F" && to == "C")
        return static_cast<double>((v - 32.0L) * 5.0L * (1.0L / 9.0L));
    return std::nullopt;
}

} // namespace orv::units

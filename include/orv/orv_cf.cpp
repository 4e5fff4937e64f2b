#include "orv/orv_cf.h"

#include <cmath>
#include <stdexcept>

#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_vehicle.h"
#include "utils/parseline.h"
#include "utils/throw.h"
#include "utils/vectorutils.h"

namespace keys = orv_keys::cf;

namespace {

const char* const conf_failure = "ORV_CF::conf(const ORV_Conf&, const std::string&";

// A number of the configuration that enters the weights must be finite: the text parser
// turns a number beyond a float (1e39) into an infinity, which would make every weight
// infinite or NaN.
float checked_finite(const float& value)
{
    if (!std::isfinite(value))
        ORV_THROW(std::runtime_error, conf_failure);
    return value;
}

// Reads both lists of a curve, refuses lists of different length when asked to,
// and lets the interpolation check the rest once at the curve's midpoint. The factors
// divide the weights, so each must be a positive finite number: a 0, a negative entry
// (a curve changing sign passes through 0 between its points) or an infinite one is
// refused as the curve's other faults are. The speeds or temperatures must be finite:
// an infinite end makes the interpolation NaN everywhere.
ORV_CF::Curve read_curve(const ORV_Conf& conf, const std::string& section, const std::string& x_key,
                         const std::string& f_key, const bool& equal_lengths)
{
    ORV_CF::Curve curve{conf.getFloatVector(section, x_key), conf.getFloatVector(section, f_key)};
    if (equal_lengths && curve.first.size() != curve.second.size())
        ORV_THROW(std::runtime_error, conf_failure);
    const float mid = curve.first.empty() ? 0.0f : (curve.first.front() + curve.first.back()) * 0.5f;
    (void)vu::irregular_interpolation(mid, curve.first, curve.second);
    const auto refuse = [&] {
        if (equal_lengths)
            ORV_THROW(std::runtime_error, conf_failure);
        ORV_THROW(std::invalid_argument, "vu::irregular_interpolation()");
    };
    for (const float x : curve.first)
        if (!std::isfinite(x))
            refuse();
    for (const float f : curve.second)
        if (!(f > 0.0f && std::isfinite(f)))
            refuse();
    return curve;
}

float interpolate(const float& x, const ORV_CF::Curve& curve)
{
    return vu::irregular_interpolation(x, curve.first, curve.second);
}

// Consecutive runs of axles, one per character of the group string, as (first
// axle, axle count); empty when a character is not '1' to '9' or the groups run
// past the last axle.
std::vector<std::pair<size_t, size_t>> axle_groups(const std::string& groups, const size_t& axles)
{
    std::vector<std::pair<size_t, size_t>> result;
    size_t first = 0;
    for (const char c : groups) {
        if (c < '1' || c > '9')
            return {};
        const size_t count = static_cast<size_t>(c - '0');
        if (count > axles - first)
            return {};
        result.emplace_back(first, count);
        first += count;
    }
    return result;
}

} // namespace

ORV_CF::ORV_CF() = default;

ORV_CF::ORV_CF(const ORV_Conf& c, const std::string& section)
{
    conf(c, section);
}

ORV_CF::~ORV_CF() = default;

void ORV_CF::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, cf);
    ::marshal(cdr, adjust_w1);
    ::marshal(cdr, adjust_w1_pct);
    ::marshal(cdr, adjust_w1_across_all_axles);
    ::marshal(cdr, speed_comp);
    ::marshal(cdr, speed_curve);
    ::marshal(cdr, temp_comp);
    ::marshal(cdr, temp_curve);
    ::marshal(cdr, adjust_w1_speed_comp);
    ::marshal(cdr, adjust_w1_speed_curve);
    ::marshal(cdr, axle_factors);
}

void ORV_CF::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, cf, version);
    ::demarshal(cdr, adjust_w1, version);
    ::demarshal(cdr, adjust_w1_pct, version);
    ::demarshal(cdr, adjust_w1_across_all_axles, version);
    if (version >= 10) {
        ::demarshal(cdr, speed_comp, version);
        ::demarshal(cdr, speed_curve, version);
        ::demarshal(cdr, temp_comp, version);
        ::demarshal(cdr, temp_curve, version);
        ::demarshal(cdr, adjust_w1_speed_comp, version);
        ::demarshal(cdr, adjust_w1_speed_curve, version);
    }
    if (version >= 23)
        ::demarshal(cdr, axle_factors, version);
}

void ORV_CF::conf(const ORV_Conf& c, const std::string& section)
{
    cf = checked_finite(c.getFloat(section, keys::cf));

    speed_comp = c.getBool(section, keys::cf_speed_comp_enabled, false);
    if (speed_comp)
        speed_curve = read_curve(c, section, keys::cf_speed_comp_speed_m_s, keys::cf_speed_comp_f, true);

    temp_comp = c.getBool(section, keys::cf_temp_comp_enabled, false);
    if (temp_comp)
        temp_curve = read_curve(c, section, keys::cf_temp_comp_temp_C, keys::cf_temp_comp_f, false);

    adjust_w1 = c.getBool(section, keys::adjust_W1, false);
    if (adjust_w1) {
        adjust_w1_pct = checked_finite(c.getFloat(section, keys::adjust_W1_pct, 0.0f));
        adjust_w1_across_all_axles = c.getBool(section, keys::adjust_W1_across_all_axles, false);
    }

    adjust_w1_speed_comp = c.getBool(section, keys::adjust_W1_speed_comp_enabled, false);
    if (adjust_w1_speed_comp)
        adjust_w1_speed_curve = read_curve(c, section, keys::adjust_W1_speed_comp_speed_m_s,
                                           keys::adjust_W1_speed_comp_f, true);

    if (c.exists(section, keys::axle_factor)) {
        const ParseLine tokens(c.getString(section, keys::axle_factor), ";", 0, true);
        for (const std::string& token : tokens.tokens()) {
            const ParseLine fields(token, ",", 0, true);
            const unsigned axle = fields.getUnsigned(0);
            axle_factors[axle - 1] = checked_finite(fields.getFloat(1));
        }
    }
}

bool ORV_CF::apply(ORV_Vehicle& vehicle) const
{
    float f = cf;
    bool temperature_missing = false;
    if (speed_comp)
        f = f / interpolate(vehicle.v(), speed_curve);
    if (temp_comp) {
        if (vehicle.temp == -273.0f)
            temperature_missing = true;
        else
            f = f / interpolate(vehicle.temp, temp_curve);
    }

    std::vector<ORV_Axle>& axles = vehicle.axles;
    for (size_t i = 0; i < axles.size(); ++i) {
        axles[i].cw = axles[i].bw * f;
        const auto factor = axle_factors.find(static_cast<unsigned>(i));
        if (factor != axle_factors.end())
            axles[i].cw = factor->second * axles[i].cw;
    }
    const std::vector<ORV_Axle> calibrated = axles;

    if (adjust_w1 && axles.size() > 1 && vehicle.groups.size() > 1) {
        const auto groups = axle_groups(vehicle.groups, axles.size());
        if (groups.size() > 1) {
            float k = 0.01f * adjust_w1_pct + 1.0f;
            if (adjust_w1_speed_comp)
                k = k / interpolate(vehicle.v(), adjust_w1_speed_curve);

            const auto [first, first_count] = groups[0];
            float s1 = 0.0f;
            for (size_t a = first; a < first + first_count; ++a)
                s1 += axles[a].cw;
            const bool first_single = first_count == 1;

            const size_t rest_begin = groups[1].first;
            const size_t rest_end = adjust_w1_across_all_axles ? groups.back().first + groups.back().second
                                                               : groups[1].first + groups[1].second;
            float s2 = 0.0f;
            for (size_t a = rest_begin; a < rest_end; ++a)
                s2 += axles[a].cw;
            const bool rest_single = rest_end - rest_begin == 1;

            const float delta = (k - 1.0f) * s1;
            if ((first_single || s1 > 0.0f) && (rest_single || s2 > 0.0f)) {
                if (first_single) {
                    axles[first].cw = axles[first].cw + delta;
                } else {
                    const float scale = (1.0f / s1) * delta + 1.0f;
                    for (size_t a = first; a < first + first_count; ++a)
                        axles[a].cw = scale * axles[a].cw;
                }
                if (rest_single) {
                    axles[rest_begin].cw = axles[rest_begin].cw - delta;
                } else {
                    const float scale = 1.0f - (1.0f / s2) * delta;
                    for (size_t a = rest_begin; a < rest_end; ++a)
                        axles[a].cw = scale * axles[a].cw;
                }
            }
        }
    }

    for (const ORV_Axle& axle : axles)
        if (axle.cw < 0.0f) {
            axles = calibrated;
            vehicle.flags |= vehicle_flag::negative_adjustment;
            break;
        }
    return temperature_missing;
}

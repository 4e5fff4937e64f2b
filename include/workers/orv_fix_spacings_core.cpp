#include "workers/orv_fix_spacings_core.h"

#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "orv/orv_txt.h"
#include "orv/orv_vehicle_classes.h"
#include "utils/convert.h"
#include "utils/vectorutils.h"

#include <cfloat>
#include <cmath>
#include <exception>

namespace keys = orv_keys::fix_spacings_core;

namespace {

const char* const load_conf_signature = "ORV_Fix_Spacings_Core::load_conf()";
const char* const process_event_signature = "ORV_Fix_Spacings_Core::process_event()";
const char* const fix_speed_signature = "ORV_Fix_Spacings_Core::fix_speed()";
const char* const fix_axle_spacings_signature = "ORV_Fix_Spacings_Core::fix_axle_spacings()";

// Spacings per group of table columns: axles 2 to 8.
constexpr size_t group_cells = 7;

std::string number(const size_t& value)
{
    return Convert::unsigned2str(static_cast<unsigned>(value), 0);
}

// The vehicle's time stamp as YYYY-MM-DD-hh-mm-ss-mmm.
std::string vehicle_time(const ORV_Vehicle& vehicle)
{
    return vehicle.vehicle_timestamp.date_time_string("-", true);
}

float sum_of(const std::vector<float>& values)
{
    float sum = 0.0f;
    for (const float value : values)
        sum += value;
    return sum;
}

// One group of table cells: a tab, the values joined by tabs, and one more tab for each
// value the group has fewer than its cells (an empty group gives one cell too many, a
// group of more values than cells makes the row longer).
std::string spacing_group(const std::vector<float>& values)
{
    std::string group = std::string("\t").append(vu::join(values, "\t"));
    if (values.size() < group_cells)
        group.append(group_cells - values.size(), '\t');
    return group;
}

} // namespace

ORV_Fix_Spacings_Core::ORV_Fix_Spacings_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Fix_Spacings_Core::~ORV_Fix_Spacings_Core() = default;

ORV_Core_Base::Entry ORV_Fix_Spacings_Core::entry()
{
    return {.class_name = "ORV_Fix_Spacings_Core",
            .passes = {conf_and_classes_pass([this](const ORV_Conf& c) { load_conf(c); },
                                             [this](const ORV_Conf& c) { load_vehicle_classes(c); })},
            .needs = Needs::event,
            .requirements = {{[this] { return conf != nullptr && vehicle_classes != nullptr; },
                              "Conf or vehicle classes not loaded"}},
            .requirements_first = true};
}

int ORV_Fix_Spacings_Core::work(ORV_Object*)
{
    return process_event();
}

int ORV_Fix_Spacings_Core::load_vehicle_classes(const ORV_Conf& c)
{
    return load_vehicle_classes_owned(c, vehicle_classes);
}

int ORV_Fix_Spacings_Core::load_conf(const ORV_Conf& c)
{
    references.clear();
    return load_conf_frame(conf, c, load_conf_signature, [this, &c](Conf_Reader& r) {
        const std::string global(keys::global);
        spacing_correction_enabled = c.getBool(global, keys::spacing_correction_enabled, false);
        if (spacing_correction_enabled)
            max_spacing_correction = r.get_float(global, keys::max_spacing_correction_m);
        speed_correction_enabled = c.getBool(global, keys::speed_correction_enabled, false);
        if (speed_correction_enabled)
            max_speed_correction = r.get_float(global, keys::max_speed_correction_pct) * 0.01f;

        const std::string section(keys::spacings);
        for (const std::string& key : c.keys(section)) {
            std::vector<std::string> digits;
            if (!Convert::regex_groups(key, keys::spacing_regex, digits) || digits.empty())
                continue;
            unsigned n = 0;
            std::vector<float> spacings;
            try {
                n = Convert::str2unsigned(digits.front());
                spacings = c.getFloatVector(section, key);
            } catch (const std::exception&) {
                r.refuse(missing_value(section, key));
            }
            references[n - 1u] = std::move(spacings);
        }
        write_diags = c.getBool(global, keys::write_diags, false);
    });
}

std::pair<float, std::vector<float>> ORV_Fix_Spacings_Core::best_reference(const ORV_Vehicle& vehicle) const
{
    const std::vector<float>& d = vehicle.axle_distance;
    // By the sum of deviations; of equal sums the later pattern (larger key) stays.
    std::map<float, std::pair<float, std::vector<float>>> by_sum;
    for (const auto& [key, r] : references) {
        if (r.size() != d.size())
            continue;
        float sum = 0.0f;
        float largest = -FLT_MAX;
        for (size_t i = 0; i < r.size(); ++i) {
            const float e = std::fabs(r[i] - d[i]);
            sum += e;
            if (e > largest)
                largest = e;
        }
        // An unreadable spacing gives no sum to order by.
        if (std::isnan(sum))
            continue;
        by_sum.insert_or_assign(sum, std::make_pair(largest, r));
    }
    if (by_sum.empty())
        return {0.0f, {}};
    return by_sum.begin()->second;
}

ORV_Fix_Spacings_Core::Correction ORV_Fix_Spacings_Core::fix_speed(const ORV_Vehicle& vehicle, const unsigned& rate)
{
    const std::vector<float> r = best_reference(vehicle).second;
    if (r.empty())
        return {false, ORV_Vehicle()};
    const float measured = sum_of(vehicle.axle_distance);
    if (measured == 0.0f) {
        // The ratio would be infinite or undefined.
        log(orv_log::info, fix_speed_signature,
            "Vehicle " + vehicle_time(vehicle) + " has axle spacings summing to 0, speed not fixed", false);
        return {false, ORV_Vehicle()};
    }
    const float ratio = sum_of(r) / measured;
    if (std::fabs(ratio - 1.0f) > max_speed_correction)
        return {false, ORV_Vehicle()};
    ORV_Vehicle fixed = vehicle;
    fixed.set_v(vehicle.v() * ratio, rate);
    fixed.calc_axle_distances();
    return {true, std::move(fixed)};
}

ORV_Fix_Spacings_Core::Correction ORV_Fix_Spacings_Core::fix_axle_spacings(const ORV_Vehicle& vehicle)
{
    const auto [largest, r] = best_reference(vehicle);
    if (r.empty() || largest > max_spacing_correction)
        return {false, ORV_Vehicle()};
    const std::string T = vehicle_time(vehicle);
    if (vehicle.axles.size() != r.size() + 1) {
        log(orv_log::info, fix_axle_spacings_signature,
            "Vehicle " + T + " has " + number(vehicle.axles.size()) + " axles for " + number(r.size()) +
                " axle spacings, axle spacings not fixed",
            false);
        return {false, ORV_Vehicle()};
    }

    ORV_Vehicle fixed = vehicle;
    std::vector<ORV_Axle>& axles = fixed.axles;
    for (size_t i = 0; i + 1 < axles.size(); ++i) {
        const long double speed = std::fabs(static_cast<long double>(axles[i].v + axles[i + 1].v) * 0.5L);
        const float t0 = static_cast<float>(axles[i].t0 + static_cast<long double>(r[i]) / speed);
        // Axles without speed cannot be placed: the times would be infinite.
        if (!std::isfinite(t0)) {
            log(orv_log::info, fix_axle_spacings_signature,
                "Vehicle " + T + " has no axle speed, axle spacings not fixed", false);
            return {false, ORV_Vehicle()};
        }
        axles[i + 1].t0 = t0;
    }
    float moved = 0.0f;
    for (size_t i = 0; i < axles.size(); ++i)
        moved += axles[i].t0 - vehicle.axles[i].t0;
    const float shift = moved / static_cast<float>(axles.size());
    for (ORV_Axle& axle : axles)
        axle.t0 -= shift;
    fixed.axle_distance = r;
    return {true, std::move(fixed)};
}

std::string ORV_Fix_Spacings_Core::diagnostics_header()
{
    std::string header = "vehicle\ttimestamp\tv_orig\tv_calc\tv_chng";
    for (const char* suffix : {"_orig", "_calc", "_chng"})
        for (size_t k = 2; k <= group_cells + 1; ++k)
            header += "\tA" + number(k) + suffix;
    return header;
}

std::string ORV_Fix_Spacings_Core::diagnostics_row(const ORV_Vehicle& before, const ORV_Vehicle& after)
{
    const float vb = std::fabs(before.v());
    const float va = std::fabs(after.v());
    std::string row = Convert::float2str_g(vb, 6) + "\t" + Convert::float2str_g(va, 6) + "\t" +
                      Convert::float2str_g((va - vb) / vb, 6);
    std::vector<float> change = vu::lagged_difference(after.axle_distance, before.axle_distance, 0);
    for (size_t i = 0; i < change.size(); ++i)
        change[i] = change[i] / before.axle_distance[i];
    return row + spacing_group(before.axle_distance) + spacing_group(after.axle_distance) + spacing_group(change);
}

int ORV_Fix_Spacings_Core::process_event()
{
    ORV_Event& event = *event_data();
    const unsigned rate = event.acq_data.sampling_rate();
    std::vector<std::string> rows = {diagnostics_header()};
    size_t k = 0;
    for (ORV_Vehicle& vehicle : event.vehicles) {
        ++k;
        ORV_Vehicle current = vehicle;
        if (speed_correction_enabled) {
            auto [changed, fixed] = fix_speed(current, rate);
            if (changed) {
                current = std::move(fixed);
                log(orv_log::info, process_event_signature,
                    "Vehicle " + vehicle_time(vehicle) + " had speed fixed", false);
            }
        }
        if (spacing_correction_enabled) {
            auto [changed, fixed] = fix_axle_spacings(current);
            if (changed) {
                current = std::move(fixed);
                log(orv_log::info, process_event_signature,
                    "Vehicle " + vehicle_time(vehicle) + " had axle spacings fixed", false);
            }
        }
        rows.push_back(number(k) + "\t" + vehicle.vehicle_timestamp.time_string("", true, ".") + "\t" +
                       diagnostics_row(vehicle, current));
        vehicle = std::move(current);
    }
    if (write_diags) {
        auto text = std::make_unique<ORV_TXT>(vu::join(rows, "\n"));
        text->set_filename(oru()->filename());
        oru()->put(oru_tag::save, std::move(text));
    }
    return 0;
}

#include "workers/orv_daf_core.h"

#include "math/Powell.h"
#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_fft.h"
#include "orv/orv_oru.h"
#include "orv/orv_txt.h"
#include "utils/convert.h"
#include "utils/throw.h"
#include "utils/timestamp.h"
#include "utils/vectorutils.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace keys = orv_keys::daf_core;

namespace {

const char* const load_conf_signature = "ORV_Daf_Core::load_conf()";
const char* const load_vehicle_classes_signature = "ORV_Daf_Core::load_vehicle_classes()";
const char* const process_event_signature = "ORV_Daf_Core::process_event()";

// The diagnostics block of the weighing module the factors are computed from.
const char* const weigh_block = "weigh";

// Intervals are processed when they carry a vehicle of this subclass or above.
constexpr uint32_t first_processed_subclass = 40;

// A fitted cut-off above this (Hz) makes the fit skip its interval.
constexpr float highest_fitted_cutoff = 50.0f;

// Half the span (Hz) of the cut-offs scanned around the configured one.
constexpr float cutoff_scan_half_span = 4.0f;

std::string g6(const float& value)
{
    return Convert::float2str_g(value, 6);
}

std::string cannot_proceed(const std::string& what)
{
    return "No " + what + " in 'weigh' diagnostics, cannot proceed";
}

// The first analogue channel labelled `label`, or null.
const ORV_ACQ_Analogue_Data* find_analogue(const ORV_ACQ_Data& block, const std::string& label)
{
    for (uint32_t i = 0; i < block.number_of_analogue_channels(); ++i)
        if (block.a(i).name() == label)
            return &block.a(i);
    return nullptr;
}

// The signal through fft, the filter and ifft, at the given rate.
template <class Filter>
std::vector<float> filtered(const std::vector<float>& signal, const uint32_t& rate, Filter filter)
{
    ORV_FFT_Filter fft;
    fft.fft(signal, rate, 0.0f, ORV_FFT_Filter::kNoWindow, ORV_FFT_Filter::kNoWindow);
    filter(fft);
    return fft.ifft();
}

// peak / reference, 0 for a reference of 0.
float factor(const float& peak, const float& reference)
{
    return reference != 0.0f ? peak / reference : 0.0f;
}

std::vector<std::vector<float>> identity(const size_t& n)
{
    std::vector<std::vector<float>> m(n, std::vector<float>(n, 0.0f));
    for (size_t i = 0; i < n; ++i)
        m[i][i] = 1.0f;
    return m;
}

// The misfit of the daf3 low-pass of one interval: the squared distance between the
// signal low-passed with the absolute values of the variables and the target (the
// interval's influence-line sum). By variables: [width] at the fixed cut-off,
// [cut-off, width] or [cut-off, width, height].
struct Low_Pass_Fit {
    const std::vector<float>& signal;
    const std::vector<float>& target;
    uint32_t rate;
    uint32_t variables;
    float cutoff = 0.0f;
    // The spectrum's bin width (Hz), known after the first evaluation.
    float frequency_step = 0.0f;

    float operator()(const std::vector<float>& p, const int& /*changed*/)
    {
        const std::vector<float> y = filtered(signal, rate, [&](ORV_FFT_Filter& fft) {
            switch (variables) {
            case 1:
                fft.low_pass(cutoff, std::fabs(p.at(0)), 0.0f);
                break;
            case 2:
                fft.low_pass(std::fabs(p.at(0)), std::fabs(p.at(1)), 0.0f);
                break;
            case 3:
                fft.low_pass(std::fabs(p.at(0)), std::fabs(p.at(1)), std::fabs(p.at(2)));
                break;
            default:
                break;
            }
            frequency_step = fft.df();
        });
        float chi2 = 0.0f;
        for (size_t i = 0; i < y.size(); ++i) {
            const float d = y[i] - target[i];
            chi2 += d * d;
        }
        return chi2;
    }
};

// What the text lines tell of one vehicle.
struct Vehicle_Record {
    Timestamp timestamp;
    uint32_t flags;
    uint32_t subclass;
    float gvw;
    float rcs;
};

// Lines handed on to the unit under `tag` in one text object.
void hand_on(ORV_ORU& oru, const std::string& tag, const std::string& stem, const std::vector<std::string>& lines,
             const std::string& extension = "")
{
    auto text = std::make_unique<ORV_TXT>(lines);
    text->set_filename(stem);
    if (!extension.empty())
        text->set_extension(extension);
    oru.put(tag, std::move(text));
}

} // namespace

ORV_Daf_Core::ORV_Daf_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Daf_Core::~ORV_Daf_Core() = default;

ORV_Core_Base::Entry ORV_Daf_Core::entry()
{
    return {.class_name = "ORV_Daf_Core",
            .passes = {conf_and_classes_pass([this](const ORV_Conf& c) { load_conf(c); },
                                             [this](const ORV_Conf& c) { load_vehicle_classes(c); })},
            .requirements = {{[this] { return vehicle_classes_conf != nullptr; },
                              std::string("'").append(orv_keys::fs::vehicle_classes_conf).append("' not loaded")}},
            .after_scan =
                [this] {
                    if (!(*oru())[oru_tag::conf].empty())
                        conf_time = Timestamp::now().date_time_string("-", false);
                }};
}

int ORV_Daf_Core::work(ORV_Object*)
{
    return process_event();
}

int ORV_Daf_Core::load_vehicle_classes(const ORV_Conf& c)
{
    return load_vehicle_classes_marked(c, vehicle_classes, vehicle_classes_conf, load_vehicle_classes_signature);
}

int ORV_Daf_Core::load_conf(const ORV_Conf& c)
{
    const std::string global(keys::global);
    const std::string daf3(keys::daf3);
    const std::string daf4(keys::daf4);
    const auto refuse = [this](const std::string& message) {
        log(orv_log::error, load_conf_signature, message, true);
        return -1;
    };

    short_name = c.getBool(global, keys::short_name, false);
    daf2_cutoff = c.getFloat(keys::daf2, keys::daf2_cutoff_frequency_Hz, 0.0f);
    daf3_cutoff = c.getFloat(daf3, keys::daf3_cutoff_frequency_Hz, 0.0f);
    daf3_width = c.getFloat(daf3, keys::width_Hz, 0.0f);
    daf3_height = c.getFloat(daf3, keys::height, 0.0f);
    optimise = c.getBool(daf3, keys::optimise, false);
    // The fit knows three sets of variables; any other count would leave it nothing
    // sound to vary.
    const uint32_t variables = c.getUnsigned(daf3, keys::optimised_variables, 1u);
    if (variables < 1 || variables > 3)
        return refuse(missing_value(daf3, keys::optimised_variables));
    optimised_variables = variables;
    chisqr_ftol = c.getFloat(daf3, keys::chisqr_ftol, 0.01f);
    linmin_ftol = c.getFloat(daf3, keys::linmin_ftol, 0.01f);
    daf4_enabled = c.getBool(global, keys::daf4_enabled, false);
    if (daf4_enabled) {
        try {
            inverse_resolution = c.getUnsigned(daf4, keys::inverse_resolution_1_Hz);
        } catch (...) {
            return refuse(missing_value(daf4, keys::inverse_resolution_1_Hz));
        }
        try {
            coefficients = c.getFloatVector(daf4, keys::coefficients);
        } catch (...) {
            return refuse(missing_value(daf4, keys::coefficients));
        }
    }
    use_commas_for_timestamp = c.getBool(global, keys::use_commas_for_timestamp, false);
    iso_timestamp = c.getBool(global, keys::iso_timestamp, false);
    if (use_commas_for_timestamp && iso_timestamp)
        return refuse("Incompatible timestamp options in conf");
    write_sig_sum = c.getBool(global, keys::write_sig_sum, false);
    return 0;
}

bool ORV_Daf_Core::fit_daf3(const std::vector<float>& signal, const std::vector<float>& target, const uint32_t& rate,
                            Low_Pass& fitted)
{
    // The objective compares sample by sample.
    if (target.size() < signal.size())
        ORV_THROW(std::invalid_argument, "ORV_Daf_Core::fit_daf3(): influence-line sum shorter than the signal");
    Low_Pass_Fit objective{signal, target, rate, optimised_variables};
    Powell<Low_Pass_Fit> minimiser;
    int iterations = 0;
    float chi2 = 0.0f;

    if (optimised_variables == 1) {
        // One fit of the width per cut-off, the cut-offs a spectrum bin apart around the
        // configured one.
        objective({0.0f}, -1);
        const float df = objective.frequency_step;
        std::map<float, std::pair<float, float>> results;
        for (int64_t k = static_cast<int64_t>(-cutoff_scan_half_span / df);
             static_cast<float>(k) <= cutoff_scan_half_span / df; ++k) {
            objective.cutoff = static_cast<float>(k) * df + daf3_cutoff;
            std::vector<float> p{daf3_width};
            minimiser.powell(objective, p, identity(1), chisqr_ftol, linmin_ftol, iterations, chi2, false);
            results.insert_or_assign(chi2, std::make_pair(objective.cutoff, p[0]));
        }
        const std::pair<float, float>& best = results.begin()->second;
        fitted = {best.first, std::fabs(best.second), daf3_height};
        return true;
    }

    const size_t n = optimised_variables;
    std::vector<float> p(n, 0.0f);
    p[0] = daf3_cutoff;
    p[1] = daf3_width;
    if (n == 3)
        p[2] = daf3_height;
    minimiser.powell(objective, p, identity(n), chisqr_ftol, linmin_ftol, iterations, chi2, false);
    if (std::fabs(p[0]) > highest_fitted_cutoff) {
        log(orv_log::notice, process_event_signature, "Frequency " + g6(std::fabs(p[0])) + " too high, skipping",
            false);
        return false;
    }
    fitted = {std::fabs(p[0]), std::fabs(p[1]), n == 3 ? std::fabs(p[2]) : daf3_height};
    return true;
}

int ORV_Daf_Core::process_event()
{
    ORV_Event* const event = event_data();
    if (!event)
        return 0;
    ORV_ORU& unit = *oru();
    const auto fail = [this](const std::string& message) {
        log(orv_log::error, process_event_signature, message, true);
        return 0;
    };

    const auto found = event->diagnostics.find(weigh_block);
    if (found == event->diagnostics.end())
        return fail("No 'weigh' diagnostics in event, cannot proceed");
    const ORV_ACQ_Data& weigh = found->second;
    if (!weigh.has_d("on", false))
        return fail(cannot_proceed("'on' digital channel"));
    const Intervals<float> on = weigh.d("on", false).intervals();
    if (!weigh.has_d("ax", false))
        return fail(cannot_proceed("'ax' digital channel"));
    if (!find_analogue(weigh, "sig"))
        return fail(cannot_proceed("'sig' analogue channel"));

    const uint32_t rate = weigh.sampling_rate();
    ORV_ACQ_Data block(rate, 1, 2, weigh.number_of_samples(), ORV_ACQ_Data::no_block_number);
    block.set_timestamps(weigh.timestamps());
    block.a(0) = weigh.a(0);
    block.d(0) = weigh.d(0);
    block.d(1) = weigh.d(1);
    const auto add_row = [&block](const ORV_ACQ_Analogue_Data& channel) -> ORV_ACQ_Analogue_Data& {
        ORV_ACQ_Analogue_Data& row = block.a(block.add_a(1));
        row = channel;
        return row;
    };
    const auto add_filtered_row = [&block](const std::string& label, const float& daf, const std::vector<float>& y) {
        ORV_ACQ_Analogue_Data& row = block.a(block.add_a(1));
        row.set_label(label);
        row.set_description("FFT, DAF=" + g6(daf));
        row.v(y);
    };

    // Time stamp, flag, subclass and gross weight of a record, each followed by a tab.
    const auto line_head = [this](const Vehicle_Record& r) {
        std::string stamp;
        if (use_commas_for_timestamp)
            stamp = r.timestamp.date_time_string(",", true);
        else if (iso_timestamp)
            stamp = r.timestamp.date_time_string("-", "T", ":", true, ".") + "Z";
        else
            stamp = r.timestamp.date_time_string("-", true);
        return stamp + "\t" + std::to_string(r.flags & vehicle_flag::multiple_presence) + "\t" + Convert::unsigned2str(r.subclass, 0) + "\t" +
               g6(r.gvw) + "\t";
    };
    const std::string conf_suffix = short_name ? std::string() : "_" + conf_time;
    const std::string factor_stem = std::string("daf") + (optimise ? "_opt" : "") + conf_suffix;
    const std::string fit_stem = short_name ? "opt" : "opt_" + conf_time;

    const std::vector<ORV_Vehicle>& vehicles =
        event->weighed_vehicles.empty() ? event->vehicles : event->weighed_vehicles;
    bool none_processed = true;
    for (size_t i = 0; i < on.size(); ++i) {
        const Intrvl<float> interval = on[i];
        std::map<Timestamp, Vehicle_Record> records;
        bool heavy = false;
        for (const ORV_Vehicle& vehicle : vehicles) {
            // A vehicle without axles has no time at which it entered an interval.
            if (vehicle.axles.empty() || !interval.contains(vehicle.axles.front().t()))
                continue;
            records.insert_or_assign(vehicle.vehicle_timestamp,
                                     Vehicle_Record{vehicle.vehicle_timestamp, vehicle.flags, vehicle.subclass,
                                                    vehicle.gvw(), vehicle.rcs()});
            heavy = heavy || vehicle.subclass >= first_processed_subclass;
        }
        if (!heavy)
            continue;
        none_processed = false;

        const std::string n = Convert::unsigned2str(static_cast<unsigned>(i + 1), 0);
        const ORV_ACQ_Analogue_Data* sig = find_analogue(weigh, n + "sig");
        if (!sig)
            sig = find_analogue(weigh, n + "sig'");
        if (!sig)
            return fail("No '" + n + "sig' or '" + n + "sig'' analogue channel in 'weigh' diagnostics, cannot proceed");
        add_row(*sig);
        const ORV_ACQ_Analogue_Data* sum = find_analogue(weigh, n + "sum");
        if (!sum)
            return fail(cannot_proceed("'" + n + "sum' analogue channel"));
        ORV_ACQ_Analogue_Data& sum_row = add_row(*sum);

        const std::vector<float> signal = sig->v(false);
        if (write_sig_sum) {
            hand_on(unit, oru_tag::save,
                    records.begin()->second.timestamp.date_time_string("-", true) + "_" +
                        Convert::unsigned2str(static_cast<unsigned>(i), 0),
                    {vu::join(signal, "\t"), vu::join(sum->v(false), "\t")}, "sigsum");
            continue;
        }

        const float peak = sig->max(true);
        const float static_peak = sum->max(true);
        const float daf1 = static_peak > 0.0f ? peak / static_peak : 0.0f;
        sum_row.set_label(n + "daf1");
        sum_row.set_description("IL, DAF=" + g6(daf1));

        const std::vector<float> y2 =
            filtered(signal, rate, [this](ORV_FFT_Filter& fft) { fft.low_pass(daf2_cutoff, 0.0f, 0.0f); });
        const float daf2 = factor(peak, vu::max(y2));
        add_filtered_row(n + "daf2", daf2, y2);

        Low_Pass low_pass{daf3_cutoff, daf3_width, daf3_height};
        if (optimise) {
            if (!fit_daf3(signal, sum->v(false), rate, low_pass))
                continue;
            std::vector<std::string> lines;
            for (const auto& [stamp, r] : records)
                lines.push_back(line_head(r) + g6(r.rcs) + "\t" + g6(peak) + "\t" + g6(low_pass.cutoff) + "\t" +
                                g6(low_pass.width) + "\t" + g6(low_pass.height));
            hand_on(unit, oru_tag::append_lines, fit_stem, lines);
        }
        const std::vector<float> y3 = filtered(signal, rate, [&low_pass](ORV_FFT_Filter& fft) {
            fft.low_pass(low_pass.cutoff, low_pass.width, low_pass.height);
        });
        const float daf3 = factor(peak, vu::max(y3));
        add_filtered_row(n + "daf3", daf3, y3);

        std::string factors = g6(daf1) + "\t" + g6(daf2) + "\t" + g6(daf3);
        if (daf4_enabled) {
            const std::vector<float> y4 = filtered(signal, rate, [this](ORV_FFT_Filter& fft) {
                fft.transfer_function(inverse_resolution, coefficients);
            });
            const float daf4 = factor(peak, vu::max(y4));
            add_filtered_row(n + "daf4", daf4, y4);
            factors += "\t" + g6(daf4);
        }
        std::vector<std::string> lines;
        for (const auto& [stamp, r] : records)
            lines.push_back(line_head(r) + g6(peak) + "\t" + factors);
        hand_on(unit, oru_tag::append_lines, factor_stem, lines);
    }

    event->diagnostics.insert_or_assign(base_name(), std::move(block));
    // An event without a vehicle worth the factors leaves the chain here.
    if (none_processed)
        unit.clear(oru_tag::data);
    return 0;
}

#include "workers/orv_hxil_core.h"

#include "math/Powell.h"
#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_il.h"
#include "orv/orv_oru.h"
#include "orv/orv_temp_and_volt.h"
#include "orv/orv_txt.h"
#include "orv/orv_vehicle_classes.h"
#include "utils/convert.h"
#include "workers/orv_weigh_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

namespace {

// Bits of the model options word set by the switches of "numerical".
const std::pair<const char*, uint32_t> option_switches[] = {
    {"model_peak", ORV_IL::kModelPeak},
    {"model_peak_edge", ORV_IL::kModelPeakEdge},
    {"model_support_width", ORV_IL::kModelSupportWidth},
    {"multiple_splines", ORV_IL::kMultipleSplines},
    {"optimise_left_boundary_position", ORV_IL::kOptimiseLeftBoundary},
    {"optimise_left_support_positions", ORV_IL::kOptimiseLeftSupports},
    {"optimise_peak_position", ORV_IL::kOptimisePeakPosition},
    {"optimise_peak_width", ORV_IL::kOptimisePeakWidth},
    {"optimise_peak_height", ORV_IL::kOptimisePeakHeight},
    {"optimise_right_support_positions", ORV_IL::kOptimiseRightSupports},
    {"optimise_right_boundary_position", ORV_IL::kOptimiseRightBoundary},
};

const Intrvl<float> ratio_range(0.0f, 1.0f);
const Intrvl<float> stretch_range(-2.0f, 2.0f);

// The sample a position falls in.
unsigned trunc_u(const double& x)
{
    return x <= 0.0 ? 0u : static_cast<unsigned>(x);
}

// The trends are the library's vectors, evaluated in double (see weigh_steps::Trend_Line).
ORV_Interpolating_Vector trend_line(const Intrvl<unsigned>& span, const std::pair<float, float>& levels)
{
    return weigh_steps::Trend_Line(span, levels).grid();
}

} // namespace

ORV_HxIl_Core::ORV_HxIl_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Weigh_Core_Base(module_name, chain_name, "ORV_HxIl_Core", {})
{
}

ORV_HxIl_Core::~ORV_HxIl_Core() = default;

ORV_Core_Base::Entry ORV_HxIl_Core::entry()
{
    return {.class_name = "ORV_HxIl_Core",
            .passes = {{own_conf_kind([this](const ORV_Conf& c) { load_conf(c); })},
                       {vehicle_classes_kind([this](const ORV_Conf& c) { load_vehicle_classes(c); }),
                        Conf_Kind{ORV_Conf::static_class_name(), "mp_factors.conf",
                                  [this](ORV_Object& object) {
                                      if (const auto* c = dynamic_cast<const ORV_Conf*>(&object))
                                          load_mp_factors(*c);
                                  }}}},
            .needs = Needs::event,
            .requirements = {conf_required([this] { return configured(); })}};
}

int ORV_HxIl_Core::work(ORV_Object* data)
{
    int stored = 0;
    try {
        stored = process_event();
    } catch (const std::exception& e) {
        log(orv_log::error, signature(weigh_log::process_oru), e.what(), true);
        return 0;
    }
    if (stored == 0) {
        const std::string name = data->filename();
        if (dump_unused_events) {
            log(orv_log::info, signature(weigh_log::process_oru), "Dumping " + name, true);
        } else {
            log(orv_log::info, signature(weigh_log::process_oru), "Discarding " + name, false);
            oru()->set_filename(name);
            oru()->clear(oru_tag::data);
        }
    }
    return stored;
}

int ORV_HxIl_Core::read_default_il_section(Conf_Reader& r, const std::string& section)
{
    const ORV_Conf& c = r.conf;
    ORV_HxIl_Core_Parameters p;
    p.left_boundary = r.get_float(section, "left_boundary__m");
    const auto support_set = [&](const std::string& key) {
        try {
            return c.exists(section, key) ? c.getFloatSet(section, key) : std::set<float>{};
        } catch (const std::exception&) {
            return std::set<float>{};
        }
    };
    p.left_support_positions = support_set("left_support_positions__m");
    p.peak_position = c.getFloat(section, "peak_position__m", 0.0f);
    p.right_support_positions = support_set("right_support_positions__m");
    p.right_boundary = r.get_float(section, "right_boundary__m");
    try {
        p.opt_points = c.getFloatVector(section, "opt_points");
    } catch (const std::exception&) {
        p.opt_points.clear();
    }
    if (p.opt_points.empty())
        r.refuse(missing_value(section, "opt_points"));
    const float inf = std::numeric_limits<float>::infinity();
    p.left_derivative = c.getFloat(section, "left_derivative", inf);
    p.right_derivative = c.getFloat(section, "right_derivative", inf);
    const std::string digits = section.substr(std::string("default_il_lane").size());
    unsigned number = 0;
    try {
        number = Convert::str2unsigned(digits);
    } catch (const std::exception&) {
        r.refuse("Invalid section name '" + section + "' in conf");
    }
    default_il_parameters[number - 1] = p;
    return 0;
}

int ORV_HxIl_Core::load_conf(const ORV_Conf& c)
{
    return load_conf_frame(conf, c, signature(weigh_log::load_conf), [&](Conf_Reader& r) {
        // Without a channel the signal would be a mean of nothing.
        read_channels_and_autogroup(r);
        if (c.getUnsigned("numerical", "calc_method", 2) != 2)
            r.refuse("Equidistant calculation method is not supported since Engine v5.21.21");
        options = ORV_IL::kModel;
        interp_method = 1;
        for (const std::string& section : c.sections())
            if (Convert::regex_match(section, "^default_il_lane\\d+$"))
                read_default_il_section(r, section);
        for (const auto& [key, bit] : option_switches)
            if (c.getBool("numerical", key, false))
                options |= bit;
        min_amplitude = r.get_float("global", "min_amplitude__V");
        try {
            const std::vector<std::string> listed =
                c.exists("global", "axle_groups") ? c.getStringVector("global", "axle_groups")
                                                  : std::vector<std::string>{};
            axle_groups = std::set<std::string>(listed.begin(), listed.end());
        } catch (const std::exception&) {
            axle_groups.clear();
        }
        thickness = c.getFloat("bridge", "thickness__m", 0.0f);
        allow_cars = c.getBool("global", "allow_cars", false);
        iteration_diags = c.getBool("numerical", "iteration_diags", false);
        read_trends(r);
        dump_unused_events = c.getBool("global", "dump_unused_events", false);
        lane = static_cast<int32_t>(c.getUnsigned("global", "lane", 0) - 1u);
        allow_MP = c.getBool("global", "allow_MP", false);
        chisqr_ftol = c.getFloat("numerical", "chisqr_ftol", 0.01f);
        linmin_ftol = c.getFloat("numerical", "linmin_ftol", 0.01f);
        optimise_axle_distance = c.getBool("numerical", "optimise_axle_distance", false);
        if (optimise_axle_distance && allow_MP) {
            r.note(orv_log::notice, "Cannot optimise axle distance in MP events, will switch off 'allow_MP'", false);
            allow_MP = false;
        }
        fixed_axle_weight_ratio = c.getBool("global", "fixed_axle_weight_ratio", false);
        if (fixed_axle_weight_ratio) {
            bool readable = true;
            try {
                axle_weight_ratio = c.exists("global", "axle_weight_ratio")
                                        ? c.getFloatVector("global", "axle_weight_ratio")
                                        : std::vector<float>{};
            } catch (const std::exception&) {
                readable = false;
            }
            float sum = 0.0f;
            for (const float w : axle_weight_ratio)
                sum += w;
            if (!readable || sum == 0.0f) {
                const std::string text = missing_value("global", "axle_weight_ratio");
                r.note(orv_log::notice, text.substr(0, text.size() - std::string("' in conf").size()) +
                                            "' in conf, will not fix axle weight ratio",
                       false);
                fixed_axle_weight_ratio = false;
            }
        }
        if (fixed_axle_weight_ratio && allow_MP) {
            r.note(orv_log::notice, "Cannot use fixed axle weight ratio in MP events, will switch off 'allow_MP'",
                   false);
            allow_MP = false;
        }
        write_text_file = c.getBool("global", "write_text_file", false);
    });
}

// ---- one event ----------------------------------------------------------------------

// The working state of one event: the vehicle list worked on, the channels' weights, the
// signal s(i), its range and global trend, and the intervals met so far.
struct ORV_HxIl_Core::Run {
    explicit Run(ORV_Event& e) : event(e), list(e.weighed_vehicles.empty() ? e.vehicles : e.weighed_vehicles) {}

    const ORV_Vehicle& vehicle_of(const Axle_Ref& a) const { return list[a.first]; }
    float axle_t(const Axle_Ref& a) const { return list[a.first].axles[a.second].t(); }
    float& axle_bw(const Axle_Ref& a) { return list[a.first].axles[a.second].bw; }

    ORV_Event& event;
    std::vector<ORV_Vehicle>& list;
    std::vector<float> channel_weights;
    // s(i) for every sample of the event.
    std::vector<float> signal;
    float range = 0.0f;
    ORV_Interpolating_Vector global_trend;
    // A trend level was set to 0 by the max-delta test.
    bool exceeded = false;
    unsigned interval_index = 0;
    // The final evaluation of the first fitted interval has stored the event's block.
    bool block_stored = false;
};

// The objective of one interval: the sum of squared differences between the fit signal
// and the model that p describes (total load, group ratios or fixed ratios, line
// parameters, optional axle-distance stretch), which it leaves in the axles and the
// line under fit. With iteration_diags every evaluation during the minimisation stores a
// block of its own (base.interval.counter:direction + 1). The final evaluation
// (record) of the first fitted interval of an event stores the block under the base
// name, and the final evaluations of later intervals add their channels to it.
struct ORV_HxIl_Core::Interval_Fit {
    Interval_Fit(const ORV_HxIl_Core& c, Run& r) : core(c), run(r), index(r.interval_index) {}

    float operator()(const std::vector<float>& p, const int& direction) { return evaluate(p, direction, false); }
    void record(const std::vector<float>& p) { evaluate(p, -1, true); }

    float evaluate(const std::vector<float>& p, const int& direction, const bool& final_fit);
    bool fixed_ratio_mode() const;
    // A diagnostics block of the event's size with "sig" (and "sig'") filled and the
    // channels of the final or of the iteration layout named.
    ORV_ACQ_Data new_diag_block(const bool& final_layout) const;
    // The fitted line's model points laid over the signal as the axle passes: sample
    // position and value times the axle's load.
    std::vector<std::pair<float, float>> overlay(const Axle_Ref& a) const;
    // base.interval.counter (at least four digits):direction + 1
    std::string iteration_key(const int& direction) const;

    const ORV_HxIl_Core& core;
    Run& run;
    const unsigned index;
    std::unique_ptr<ORV_IL> il;
    std::vector<std::vector<Axle_Ref>> groups;
    // The samples fitted: their positions and the signal less the trends.
    std::vector<float> positions;
    std::vector<float> values;
    // The axle groups of the interval's (last) vehicle, for the text line.
    std::string vehicle_groups;
    int evaluations = 0;
};

bool ORV_HxIl_Core::Interval_Fit::fixed_ratio_mode() const
{
    return core.fixed_axle_weight_ratio && !groups.empty() &&
           core.axle_weight_ratio.size() == run.vehicle_of(groups.front().front()).axles.size();
}

float ORV_HxIl_Core::channel_mean(const Run& run, const unsigned& i) const
{
    const ORV_ACQ_Data& data = run.event.acq_data;
    float sum = 0.0f;
    for (const unsigned k : channels) {
        const ORV_ACQ_Analogue_Data& a = data.a(k);
        sum += (a[i] - a.offset(0)) * run.channel_weights[k];
    }
    return sum / static_cast<float>(channels.size());
}

std::pair<float, float> ORV_HxIl_Core::trend_levels(Run& run, const weigh_steps::Trend_Windows& windows,
                                                    const ORV_Interpolating_Vector* baseline) const
{
    return weigh_steps::trend_levels(run.event.acq_data, channels, windows, run.channel_weights, nullptr, baseline,
                                     subtract_linear_trend_max_delta, run.range, run.exceeded);
}

int ORV_HxIl_Core::process_event()
{
    Run run(*event_data());
    ORV_Event* const event = &run.event;
    const std::string sig = signature(weigh_log::process_event);
    remove_own_blocks(*event);
    event->confs.insert_or_assign(base_name(), *conf);

    ORV_ACQ_Data& data = event->acq_data;
    for (const unsigned k : channels)
        if (k >= data.number_of_analogue_channels()) {
            log(orv_log::error, sig, "Invalid channel(s) specified in conf", true);
            return 0;
        }
    for (const unsigned k : channels)
        if (!data.a(k).is_valid(true)) {
            log(orv_log::notice, sig, "IL calculation not allowed with invalid data or missing offset", false);
            return 0;
        }

    const float f = static_cast<float>(data.sampling_rate());
    const unsigned n = data.number_of_samples();
    Intervals<float> candidates;
    for (const ORV_Vehicle& v : run.list) {
        const auto p = default_il_parameters.find(v.lane);
        if (p == default_il_parameters.end()) {
            log(orv_log::error, sig, "Missing default IL parameters for lane " + Convert::unsigned2str(v.lane + 1, 0),
                true);
            return 0;
        }
        // A standing vehicle has no window; its interval, if any, is rejected below.
        if (v.v() == 0.0f)
            continue;
        const long double m_l = (options & ORV_IL::kOptimiseLeftBoundary) ? 1.0L : 0.0L;
        const long double m_r = (options & ORV_IL::kOptimiseRightBoundary) ? 1.0L : 0.0L;
        const float lo = static_cast<float>((p->second.left_boundary - m_l) / v.v() * f);
        const float hi = static_cast<float>((p->second.right_boundary + m_r) / v.v() * f);
        for (const ORV_Axle& a : v.axles)
            candidates.add(Intrvl<float>(a.t() + std::min(lo, hi), a.t() + std::max(lo, hi)));
    }
    candidates.clip(Intrvl<float>(0.0f, float(n)));

    const unsigned highest = channels.empty() ? 0u : *channels.rbegin();
    run.channel_weights.assign(highest + 1, 1.0f);
    const Timestamp t0 = mp_time_factors.factors().empty() ? Timestamp() : data.timestamp(0, false);
    for (const unsigned k : channels)
        run.channel_weights[k] = mp_factors.factor(k) * mp_time_factors.factor(k, t0);

    float highest_s = 0.0f;
    float lowest_s = 0.0f;
    run.signal.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        const float s = run.signal[i] = channel_mean(run, i);
        highest_s = std::max(highest_s, s);
        lowest_s = std::min(lowest_s, s);
    }
    run.range = highest_s - lowest_s;

    const Intrvl<unsigned> whole(0, n);
    run.global_trend = trend_line(whole, {0.0f, 0.0f});
    if (subtract_global_linear_trend_enabled && subtract_global_linear_trend > 0.0f) {
        const weigh_steps::Trend_Windows w =
            weigh_steps::global_trend_windows(double(f) * subtract_global_linear_trend, n);
        run.global_trend = trend_line(w.span, trend_levels(run, w, nullptr));
    }

    int stored = 0;
    for (size_t c = 0; c < candidates.size(); ++c, ++run.interval_index) {
        const int result = handle_interval(run, candidates[c]);
        // A failed fit ends the event with 0; lines stored before it stay stored.
        if (result == failed_fit)
            return 0;
        stored += result;
    }
    if (run.exceeded)
        log(orv_log::info, sig, "One or more subtract linear trend max deltas exceeded", false);
    return stored;
}

int ORV_HxIl_Core::handle_interval(Run& run, const Intrvl<float>& interval)
{
    const std::string number = Convert::unsigned2str(run.interval_index + 1, 0);
    Interval_Fit fit(*this, run);
    std::multimap<unsigned, Axle_Ref> axles;
    std::set<unsigned> lanes;
    if (!select_axles(run, interval, number, axles, lanes, fit))
        return 0;
    form_groups(run, axles, fit);
    take_fit_signal(run, interval, fit);
    if (!enough_signal(fit, number))
        return 0;
    // The model line of the smallest lane.
    const ORV_HxIl_Core_Parameters& P = default_il_parameters.at(*lanes.begin());
    std::vector<float> p = start_line(P, axles.size(), fit);
    if (!minimise(fit, p))
        return failed_fit;
    fit.record(p);
    float norm = 0.0f;
    if (!normalise(P, fit, norm))
        return failed_fit;
    store_line(run, fit, norm, number);
    return 1;
}

bool ORV_HxIl_Core::select_axles(const Run& run, const Intrvl<float>& interval, const std::string& number,
                                 std::multimap<unsigned, Axle_Ref>& axles, std::set<unsigned>& lanes,
                                 Interval_Fit& fit)
{
    const std::string oru_sig = signature(weigh_log::process_oru);
    const float l = interval.l();
    const float r = interval.r();
    const auto reject = [&](const std::string& text) { log(orv_log::info, oru_sig, text + number, false); };

    // Axles of the interval in time order; axles in one sample are all kept.
    std::set<size_t> vehicles;
    bool rejected = false;
    for (size_t vi = 0; vi < run.list.size(); ++vi) {
        const ORV_Vehicle& v = run.list[vi];
        for (size_t ai = 0; ai < v.axles.size(); ++ai) {
            const float t = v.axles[ai].t();
            if (!(l <= t && t <= r))
                continue;
            axles.emplace(trunc_u(t), Axle_Ref{vi, ai});
            if (!axle_groups.empty() && axle_groups.count(v.groups) == 0) {
                reject("Invalid axle groups in interval ");
                rejected = true;
                break;
            }
            if (v.subclass == vehicle_classes->unclassified_vehicle_subclass()) {
                reject("Unclassified vehicle in interval ");
                rejected = true;
                break;
            }
            if (!allow_cars && v.subclass < 40) {
                reject("Cars not allowed in interval ");
                rejected = true;
            }
            if (lane >= 0 && int64_t(v.lane) != lane) {
                reject("Wrong lane in interval ");
                rejected = true;
            }
            if (v.v() == 0.0f) {
                reject("Vehicle without speed in interval ");
                rejected = true;
                break;
            }
            fit.vehicle_groups = v.groups;
            lanes.insert(v.lane);
            vehicles.insert(vi);
        }
    }
    if (rejected)
        return false;
    if (axles.empty()) {
        reject("No axles in interval ");
        return false;
    }
    if ((lanes.size() > 1 || vehicles.size() > 1) && !allow_MP) {
        reject("MP not allowed in interval ");
        return false;
    }
    for (auto it = axles.begin(); std::next(it) != axles.end(); ++it)
        if (std::next(it)->first == it->first) {
            log(orv_log::info, oru_sig, "Axles in one sample in interval " + number, false);
            break;
        }
    return true;
}

void ORV_HxIl_Core::form_groups(const Run& run, const std::multimap<unsigned, Axle_Ref>& axles,
                                Interval_Fit& fit) const
{
    const float f = static_cast<float>(run.event.acq_data.sampling_rate());
    std::vector<std::vector<Axle_Ref>>& groups = fit.groups;
    groups.clear();
    std::vector<Axle_Ref> current;
    unsigned previous = 0;
    for (const auto& [key, ref] : axles) {
        if (!current.empty()) {
            const float d = std::fabs(run.vehicle_of(ref).v()) * float(key - previous) / f;
            if (d > autogroup) {
                groups.push_back(current);
                current.clear();
            }
        }
        current.push_back(ref);
        previous = key;
    }
    groups.push_back(current);
}

void ORV_HxIl_Core::take_fit_signal(Run& run, const Intrvl<float>& interval, Interval_Fit& fit) const
{
    const ORV_ACQ_Data& data = run.event.acq_data;
    const float f = static_cast<float>(data.sampling_rate());
    const unsigned n = data.number_of_samples();
    const float l = interval.l();
    const float r = interval.r();

    // Local linear trend.
    ORV_Interpolating_Vector local = trend_line(Intrvl<unsigned>(0, n), {0.0f, 0.0f});
    if (subtract_local_linear_trend_enabled && subtract_local_linear_trend > 0.0f) {
        const weigh_steps::Trend_Windows w =
            weigh_steps::local_trend_windows(double(l), double(r), double(f) * subtract_local_linear_trend, n);
        local = trend_line(w.span, trend_levels(run, w, &run.global_trend));
    }

    fit.positions.clear();
    fit.values.clear();
    // Each step reads sample trunc(x): the trends and the line are taken at its time.
    for (float x = l; x < r; x += 1.0f) {
        const float t = static_cast<float>(trunc_u(x));
        fit.positions.push_back(t);
        fit.values.push_back(run.signal[trunc_u(x)] - (run.global_trend.y(t, true) + local.y(t, true)));
    }
}

bool ORV_HxIl_Core::enough_signal(const Interval_Fit& fit, const std::string& number)
{
    const std::vector<float>& values = fit.values;
    const float amplitude = values.empty() ? 0.0f : *std::max_element(values.begin(), values.end());
    if (amplitude >= min_amplitude)
        return true;
    log(orv_log::info, signature(weigh_log::process_oru),
        "Insufficient signal in interval " + number + ", " + Convert::float2str_g(amplitude, 6) + " < " +
            Convert::float2str_g(min_amplitude, 6),
        false);
    return false;
}

std::vector<float> ORV_HxIl_Core::start_line(const ORV_HxIl_Core_Parameters& P, const size_t& axle_count,
                                             Interval_Fit& fit) const
{
    fit.il = std::make_unique<ORV_IL>(P.left_boundary, P.left_support_positions, P.peak_position,
                                      P.right_support_positions, P.right_boundary, 0.01f, thickness, options,
                                      interp_method, P.left_derivative, P.right_derivative);
    const std::vector<ORV_IL::Parameter> variables = fit.il->init_parameters(options, P.opt_points);
    std::vector<float> p{1.0f};
    if (!fit.fixed_ratio_mode())
        for (size_t g = 0; g + 1 < fit.groups.size(); ++g)
            p.push_back(Convert::to_unbounded(1.0f / float(axle_count), ratio_range));
    for (const ORV_IL::Parameter& v : variables)
        p.push_back(v.first);
    if (optimise_axle_distance)
        p.push_back(Convert::to_unbounded(0.0f, stretch_range));
    return p;
}

bool ORV_HxIl_Core::minimise(Interval_Fit& fit, std::vector<float>& p)
{
    std::vector<std::vector<float>> directions(p.size(), std::vector<float>(p.size(), 0.0f));
    for (size_t i = 0; i < p.size(); ++i)
        directions[i][i] = 1.0f;
    fit.evaluations = 0;
    try {
        Powell<Interval_Fit> powell;
        int iterations = 0;
        float minimum = 0.0f;
        powell.powell(fit, p, directions, chisqr_ftol, linmin_ftol, iterations, minimum, false);
    } catch (const std::exception& e) {
        log(orv_log::error, signature(weigh_log::process_event), std::string("Error in calculation: ") + e.what(),
            true);
        return false;
    }
    return true;
}

bool ORV_HxIl_Core::normalise(const ORV_HxIl_Core_Parameters& P, Interval_Fit& fit, float& norm)
{
    ORV_IL& il = *fit.il;
    // Between the innermost supports.
    const float xa = P.left_support_positions.empty() ? P.left_boundary : *P.left_support_positions.rbegin();
    const float xb = P.right_support_positions.empty() ? P.right_boundary : *P.right_support_positions.begin();
    il.line.resample(static_cast<unsigned>((P.right_boundary - P.left_boundary) * 100.0f + 2.0f));
    norm = std::fabs(il.line.integral(true, Intrvl<float>(xa, xb)));
    if (!(norm > 0.0f) || !std::isfinite(norm)) {
        log(orv_log::notice, signature(weigh_log::process_event), "Negative IL norm, IL not normalised", false);
        return false;
    }
    il.line.scale_integral(1.0f, true, Intrvl<float>(xa, xb));
    if (norm >= 1e-30f)
        for (auto& [x, y] : il.model_point_map)
            y /= norm;
    return true;
}

void ORV_HxIl_Core::store_line(Run& run, Interval_Fit& fit, const float& norm, const std::string& number)
{
    ORV_Event& event = run.event;
    const ORV_ACQ_Data& data = event.acq_data;
    std::unique_ptr<ORV_IL>& il = fit.il;
    std::set<size_t> owners;
    for (const std::vector<Axle_Ref>& g : fit.groups)
        for (const Axle_Ref& a : g) {
            run.axle_bw(a) *= norm;
            owners.insert(a.first);
        }
    // Ordered as vehicles order (time stamp to the millisecond, then lane), once each.
    std::set<ORV_Vehicle> ordered;
    for (const size_t vi : owners)
        ordered.insert(run.list[vi]);
    const std::vector<ORV_Vehicle> copies(ordered.begin(), ordered.end());
    il->il_timestamp = event.timestamp();
    il->number = fit.index;
    il->vehicles = copies;
    std::set<unsigned> owner_lanes;
    for (const ORV_Vehicle& v : copies)
        owner_lanes.insert(v.lane);
    if (owner_lanes.size() == 1)
        il->lane = static_cast<int32_t>(*owner_lanes.begin());

    if (write_text_file) {
        std::string line = event.timestamp().date_time_string(",", true) + "," + number + "," +
                           std::to_string(il->lane + 1) + "," + fit.vehicle_groups + "\t";
        for (const std::string& name : ORV_Temp_And_Volt::temp_names())
            line += Convert::float2str_g(data.temp_and_volt().temp(name), 6) + "\t";
        std::ostringstream values;
        const std::vector<float> ys = il->values();
        for (size_t i = 0; i < ys.size(); ++i)
            values << (i ? "\t" : "") << ys[i];
        auto* txt = new ORV_TXT(line + values.str());
        txt->set_filename("IL");
        (*oru())[oru_tag::append_lines].push_back(txt);
    }
    (*oru())[oru_tag::save].push_back(il.release());
}

bool ORV_HxIl_Core::trend_channel() const
{
    return subtract_global_linear_trend_enabled && subtract_global_linear_trend > 0.0f;
}

ORV_ACQ_Data ORV_HxIl_Core::Interval_Fit::new_diag_block(const bool& final_layout) const
{
    const ORV_ACQ_Data& data = run.event.acq_data;
    const std::vector<float>& signal = run.signal;
    const unsigned T = core.trend_channel() ? 1u : 0u;
    const unsigned n = data.number_of_samples();
    ORV_ACQ_Data block(data.sampling_rate(), 4 + T + static_cast<unsigned>(groups.size()), 2, n,
                       ORV_ACQ_Data::no_block_number);
    block.set_timestamps(data.timestamps());
    block.a(0).v(signal);
    block.a(0).set_label("sig");
    block.a(0).set_description("signal");
    if (T == 1) {
        ORV_ACQ_Analogue_Data& detrended = block.a(1);
        for (unsigned i = 0; i < n; ++i)
            detrended[i] = signal[i] - run.global_trend.y(float(i), true);
        detrended.set_label("sig'");
        detrended.set_description("Sum of all signals without global linear trend");
    }
    block.a(1 + T).set_label("diff");
    block.a(1 + T).set_description("difference between signal and ILs");
    if (final_layout) {
        block.a(2 + T).set_label("1sig");
        block.a(2 + T).set_description("signal for IL1");
        block.a(3 + T).set_label("1sum");
        block.a(3 + T).set_description("sum of ILs for IL1");
    } else {
        block.a(2 + T).set_label("fsig");
        block.a(2 + T).set_description("signal fitted");
        block.a(3 + T).set_label("sum");
        block.a(3 + T).set_description("sum of ILs");
    }
    block.d(0).set_label("on");
    block.d(0).set_description("on bridge");
    block.d(1).set_label("ax");
    block.d(1).set_description("axles used");
    return block;
}

std::vector<std::pair<float, float>> ORV_HxIl_Core::Interval_Fit::overlay(const Axle_Ref& a) const
{
    const float f = static_cast<float>(run.event.acq_data.sampling_rate());
    const float v = run.vehicle_of(a).v();
    const float t = run.axle_t(a);
    const float bw = run.vehicle_of(a).axles[a.second].bw;
    std::vector<std::pair<float, float>> points = il->model_points();
    for (auto& [x, y] : points) {
        x = t + x * f / v;
        y *= bw;
    }
    return points;
}

std::string ORV_HxIl_Core::Interval_Fit::iteration_key(const int& direction) const
{
    std::string zeros;
    for (const int threshold : {1000, 100, 10})
        if (evaluations < threshold)
            zeros += "0";
    return core.base_name() + "." + Convert::unsigned2str(index + 1, 0) + "." + zeros +
           Convert::int2str(evaluations) + ":" + Convert::int2str(direction + 1);
}

float ORV_HxIl_Core::Interval_Fit::evaluate(const std::vector<float>& p, const int& direction, const bool& final_fit)
{
    ORV_Event* const event = &run.event;
    const bool iteration_diags = core.iteration_diags;
    const size_t G = groups.size();
    const uint32_t T = core.trend_channel() ? 1u : 0u;
    const std::string number = Convert::unsigned2str(index + 1, 0);

    // The block written by this call: a new one (every evaluation when asked, and the
    // first final evaluation of the event), or the event's block grown by the channels
    // of a later interval. S receives the fit signal, S + 1 the model, S + 2 + g the
    // contribution of group g.
    std::optional<ORV_ACQ_Data> fresh;
    ORV_ACQ_Data* block = nullptr;
    uint32_t S = 0;
    std::string label_prefix;
    const auto kept =
        final_fit && run.block_stored ? event->diagnostics.find(core.base_name()) : event->diagnostics.end();
    if ((iteration_diags && !final_fit) || (final_fit && kept == event->diagnostics.end())) {
        fresh.emplace(new_diag_block(final_fit));
        block = &*fresh;
        S = 2 + T;
    } else if (final_fit) {
        block = &kept->second;
        S = block->add_a(static_cast<unsigned>(G + 2));
        block->a(S).set_label(number + "sig");
        block->a(S).set_description("signal for IL" + number);
        block->a(S + 1).set_label(number + "sum");
        block->a(S + 1).set_description("sum of ILs for IL" + number);
    }
    if (final_fit)
        label_prefix = number;
    if (block)
        block->d(0).intervals().add(Intrvl<float>(positions.front(), positions.back()));

    const float W = p[0] * p[0];
    size_t b = 1;
    if (fixed_ratio_mode()) {
        float sum = 0.0f;
        for (const float w : core.axle_weight_ratio)
            sum += w;
        const size_t vi = groups.front().front().first;
        for (size_t k = 0; k < run.list[vi].axles.size(); ++k)
            run.list[vi].axles[k].bw = core.axle_weight_ratio[k] * W / sum;
    } else {
        float weighted = 0.0f;
        std::vector<float> ratios(G, 0.0f);
        for (size_t g = 0; g + 1 < G; ++g) {
            ratios[g] = Convert::to_bounded(p[1 + g], ratio_range);
            weighted += float(groups[g].size()) * ratios[g];
        }
        ratios[G - 1] = (1.0f - weighted) / float(groups[G - 1].size());
        for (size_t g = 0; g < G; ++g)
            for (const Axle_Ref& a : groups[g])
                run.axle_bw(a) = ratios[g] * W;
        b = G;
    }
    il->apply_parameters(std::vector<float>(p.begin() + static_cast<std::ptrdiff_t>(b),
                                            p.begin() + static_cast<std::ptrdiff_t>(b + il->n_parameters)));
    const float d = core.optimise_axle_distance ? Convert::to_bounded(p.back(), stretch_range) : 0.0f;

    const float f = static_cast<float>(event->acq_data.sampling_rate());
    const float t_first = run.axle_t(groups.front().front());
    const float t_last = run.axle_t(groups.back().back());
    float value = 0.0f;
    const float last_position = positions.back();
    for (size_t i = 0; i < positions.size(); ++i) {
        const float x = positions[i];
        if (!(positions.front() <= x && x < last_position))
            continue;
        const unsigned j = trunc_u(x);
        float model = 0.0f;
        for (size_t g = 0; g < G; ++g) {
            float c = 0.0f;
            for (const Axle_Ref& a : groups[g]) {
                const float t = run.axle_t(a);
                const float delta = t_last == t_first ? 0.0f : d * (t - t_first) / (t_last - t_first);
                c += il->y(run.vehicle_of(a).v() * (x - t) / f + delta) * run.axle_bw(a);
            }
            if (block) {
                ORV_ACQ_Analogue_Data& channel = block->a(S + 2 + g);
                channel[j] = c;
                if (i == 0)
                    channel.set_label(label_prefix + (groups[g].size() == 1 ? "ax" : "gr") +
                                      Convert::unsigned2str(static_cast<unsigned>(g + 1), 0));
                else
                    for (const Axle_Ref& a : groups[g])
                        block->d(1).intervals().add(Intrvl<float>(run.axle_t(a), run.axle_t(a) + 1.0f));
            }
            model += c;
        }
        const float e = values[i] - model;
        value += e * e;
        if (block) {
            block->a(S)[j] = values[i];
            block->a(1 + T)[j] = e;
            block->a(S + 1)[j] = model;
        }
    }

    if (final_fit) {
        block->a(S + 2).set_pairs(overlay(groups.front().front()));
        block->a(S + 1 + G).set_pairs(overlay(groups.back().back()));
        if (fresh)
            event->diagnostics.insert_or_assign(core.base_name(), std::move(*fresh));
    } else if (iteration_diags) {
        block->a(S + 2).set_pairs(overlay(groups.front().front()));
        event->diagnostics.insert_or_assign(iteration_key(direction), std::move(*fresh));
    }
    if (final_fit)
        run.block_stored = true;
    ++evaluations;
    return value;
}

#include "workers/orv_m1weigh_core.h"

#include "math/SVD.h"
#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_il.h"
#include "orv/orv_interpolating_vector.h"
#include "orv/orv_oru.h"
#include "orv/orv_reconstruct.h"
#include "orv/orv_txt.h"
#include "orv/orv_vehicle_classes.h"
#include "utils/convert.h"
#include "utils/intervals.h"
#include "workers/orv_weigh_steps.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <span>

namespace {

using Axle_Ref = weigh_steps::Axle_Ref;

using Trend_Line = weigh_steps::Trend_Line;

unsigned trunc_u(const float& x)
{
    return x <= 0.0f ? 0u : static_cast<unsigned>(x);
}

} // namespace

ORV_M1Weigh_Core::ORV_M1Weigh_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Weigh_Core_Base(module_name, chain_name, "ORV_M1Weigh_Core", {.lane_strip_ils = true, .mp_time_factors = true})
{
}

ORV_M1Weigh_Core::~ORV_M1Weigh_Core() = default;

int ORV_M1Weigh_Core::load_conf(const ORV_Conf& c)
{
    return load_conf_frame(conf, c, signature(weigh_log::load_conf), [&](Conf_Reader& r) {
        read_channels_and_autogroup(r);
        read_default_il(r);
        read_reconstruction(r);
        strips_enabled = c.getBool("strips", "enabled", false);
        if (c.getBool("strips", "use_only_for_MP", false))
            log(orv_log::info, signature(weigh_log::load_strip_conf),
                "Option '" + std::string("strips") + ":" + "use_only_for_MP" + "' is not available, ignoring", false);
        if (!strips_enabled)
            use_single_strip();
        read_trends(r);
        diags_only = c.getBool("global", "diags_only", false);
        no_diags = c.getBool("global", "no_diags", false);
        if (diags_only && no_diags)
            r.refuse("Cannot have both '" + std::string("global") + ":" + "diags_only" + "' and '" + "global" + ":" +
                     "no_diags" + "' in conf");
        auto_timestep_enabled = c.getBool("global", "auto_timestep_enabled", false);
        if (auto_timestep_enabled) {
            try {
                auto_timestep_length = c.getFloat("global", "auto_timestep_length__m");
            } catch (const std::exception&) {
                r.note(orv_log::error, missing_value("global", "auto_timestep_length__m") + ", disabling auto timestep",
                       true);
                auto_timestep_enabled = false;
            }
        }
        write_dists = c.getBool("global", "write_dists", false);
        write_average_dists = c.getBool("global", "write_average_dists", true);
        write_dists_txt = c.getBool("global", "write_dists_txt", false);
        iso_timestamp = c.getBool("global", "iso_timestamp", false);
        reweigh_vehicles = c.getBool("global", "reweigh_vehicles", false);
    });
}

void ORV_M1Weigh_Core::load_strip_conf()
{
    const std::string sig = signature(weigh_log::load_strip_conf);
    count_strips(sig);
    strip_factors_from_dists(sig);
}

void ORV_M1Weigh_Core::store_diags(ORV_Event& event, const std::string& name, Weighing& weighing, const bool& keep)
{
    if (!weighing.diags)
        return;
    if (keep)
        event.diagnostics.insert_or_assign(name, *weighing.diags);
    else
        event.diagnostics.insert_or_assign(name, std::move(*weighing.diags));
}

// ---- one event ----------------------------------------------------------------------

int ORV_M1Weigh_Core::process_event()
{
    ORV_Event& event = *event_data();
    const std::string sig = signature(weigh_log::process_event);
    const std::string base = base_name();
    sampling_rate = event.acq_data.sampling_rate();
    event.confs.insert_or_assign(base, *conf);

    const std::vector<ORV_Vehicle> incoming = event.weighed_vehicles;
    if (reweigh_vehicles) {
        event.vehicles = incoming;
        for (ORV_Vehicle& v : event.vehicles)
            v.flags &= ~(vehicle_flag::negative_load | vehicle_flag::multiple_presence | vehicle_flag::compensated);
    }
    event.weighed_vehicles.clear();
    remove_own_blocks(event);

    // Positions become metres through the sampling rate.
    if (sampling_rate == 0) {
        log(orv_log::error, sig, "Sampling rate 0, cannot weigh vehicles", true);
        return 0;
    }

    const ORV_ACQ_Data& data = event.acq_data;
    size_t count = channels.size();
    channel_mp_factors.assign(data.number_of_analogue_channels(), 1.0f);
    std::set<uint32_t> bad;
    // The time is read only for curves that need it.
    const Timestamp start = mp_time_factors.factors().empty() ? Timestamp() : data.timestamp(0, false);
    for (const unsigned ch : channels) {
        if (ch >= data.number_of_analogue_channels()) {
            log(orv_log::error, sig, "Mismatched channels in conf and data, cannot weigh vehicles", true);
            return 0;
        }
        if (!data.a(ch).is_valid(true)) {
            --count;
            bad.insert(ch + 1);
        }
        channel_mp_factors[ch] = mp_factors.factor(ch) * mp_time_factors.factor(ch, start);
        event.acq_data.a(ch).set_factor(channel_mp_factors[ch]);
    }
    if (count != channels.size()) {
        if (count == 0) {
            log(orv_log::notice, sig,
                "Invalid data or missing offset in too many channels (" + join_channel_numbers(bad, 0) +
                    "), cannot weigh vehicles",
                true);
            return 0;
        }
        log(orv_log::notice, sig,
            "Invalid data or missing offset in channel(s) " + join_channel_numbers(bad, 0) + ", will compensate",
            false);
    }

    if (strips_enabled) {
        if (!dists)
            log(orv_log::info, sig, "Missing " + base + ".dists, will not use strips", false);
        else
            load_strip_conf();
    }
    const bool reconstruction = reconstruction_enabled && reconstruct != nullptr;
    if (reconstruction_enabled && !reconstruct)
        log(orv_log::info, sig, "Missing reconstruct.conf, will not reconstruct", false);

    // The latest weighing run.
    Weighing w;
    if (diags_only) {
        event.weighed_vehicles = incoming;
        w = weigh_vehicles(false);
        store_diags(event, base, w, false);
    } else {
        event.weighed_vehicles = event.vehicles;
        w = weigh_vehicles(false);
        const float cs0 = w.cs;
        const bool negative0 = w.negative_loads;
        const std::vector<ORV_Vehicle> initial = event.weighed_vehicles;
        // With reconstruction the first trial's block is the initial run's too.
        store_diags(event, base, w, reconstruction);

        if (reconstruction) {
            const std::vector<ORV_Vehicle>& list_a = event.vehicles;
            std::vector<ORV_Vehicle> final_list;
            std::vector<ORV_Vehicle> trial_list;
            unsigned n = 0;
            float ref = cs0;
            const float m = reconstruction_min_cs_improvement;
            for (size_t vi = 0; vi < list_a.size(); ++vi) {
                const ORV_Reconstruct::Result result =
                    reconstruct->apply(list_a[vi], *vehicle_classes, sampling_rate, false);
                if (result.second.second) {
                    log(orv_log::error, sig,
                        "Illegal rule in one of reconstruction items or forced in more than one vehicle", true);
                    return -1;
                }
                const std::vector<ORV_Vehicle>& candidates = result.first;
                const bool forced = result.second.first;
                if (candidates.empty()) {
                    final_list.push_back(list_a[vi]);
                    continue;
                }
                if (n == 0) {
                    store_diags(event, run_name(0), w, false);
                    log(orv_log::info, sig,
                        "Reconstruction: initial,  grp " + groups_of(list_a) + ", cs " + Convert::float2str_g(cs0, 4),
                        false);
                }
                float best = FLT_MAX;
                ORV_Vehicle best_candidate;
                for (const ORV_Vehicle& c : candidates) {
                    trial_list = final_list;
                    trial_list.push_back(c);
                    trial_list.insert(trial_list.end(), list_a.begin() + static_cast<std::ptrdiff_t>(vi) + 1,
                                      list_a.end());
                    event.weighed_vehicles = trial_list;
                    w = weigh_vehicles(true);
                    const float trial_cs = w.cs;
                    const bool trial_negative = w.negative_loads;
                    ++n;
                    const bool blocked = trial_negative && !negative0;
                    const bool on_figure = trial_cs < best && m != 0.0f && trial_cs < (1.0f - m) * ref;
                    const bool adopted = forced || (on_figure && !blocked);
                    if (adopted) {
                        best = trial_cs;
                        best_candidate = c;
                    }
                    store_diags(event, run_name(n), w, false);
                    std::string ending;
                    if (adopted)
                        ending = forced ? ", forcing" : ", considering";
                    else if (on_figure && blocked)
                        ending = std::string(", discarding") + " (got negative loads)";
                    else
                        ending = std::string(", discarding") + " (need more than -" +
                                 std::to_string(static_cast<long long>(std::trunc(100.0 * m))) + "%)";
                    log(orv_log::info, sig,
                        "Reconstruction: trial " + std::to_string(n) + ", grp " + groups_of(event.weighed_vehicles) +
                            ", cs " + Convert::float2str_g(trial_cs, 4) + " = " +
                            std::to_string(percent_change(trial_cs, ref)) + "%" + ending,
                        false);
                }
                if (best == FLT_MAX) {
                    final_list.push_back(list_a[vi]);
                } else {
                    final_list.push_back(best_candidate);
                    ref = best;
                }
            }
            if (final_list == list_a) {
                event.weighed_vehicles = initial;
            } else {
                // When the last trial is the final list, its weighing is the last run and
                // its result is in place.
                if (final_list != trial_list) {
                    event.weighed_vehicles = final_list;
                    w = weigh_vehicles(true);
                    ref = w.cs;
                    store_diags(event, base, w, false);
                } else if (const auto last = event.diagnostics.find(run_name(n)); last != event.diagnostics.end()) {
                    event.diagnostics.insert_or_assign(base, last->second);
                }
                log(orv_log::info, sig,
                    "Reconstruction: final,   grp " + groups_of(event.weighed_vehicles) + ", cs " +
                        Convert::float2str_g(ref, 4) + " = " + std::to_string(percent_change(ref, cs0)) + "%",
                    false);
                event.set_axle_channels(true);
            }
        }
    }

    for (size_t i = 0; i < event.weighed_vehicles.size() && i < event.vehicles.size(); ++i)
        if (event.weighed_vehicles[i].groups != event.vehicles[i].groups && !diags_only)
            event.weighed_vehicles[i].flags |= vehicle_flag::reconstructed;
    if (count != channels.size())
        for (ORV_Vehicle& v : event.weighed_vehicles)
            v.flags |= vehicle_flag::compensated;
    if (w.trend_exceeded)
        log(orv_log::info, sig, "One or more subtract linear trend max deltas exceeded", false);
    return 0;
}

// ---- one weighing run -----------------------------------------------------------------

// The working state of one weighing run over the event's second vehicle list.
struct ORV_M1Weigh_Core::Run {
    Run(ORV_Event& e, const unsigned& sampling_rate)
        : event(e), data(e.acq_data), vehicles(e.weighed_vehicles), rate(static_cast<float>(sampling_rate)),
          n(e.acq_data.number_of_samples())
    {
    }

    ORV_Event& event;
    const ORV_ACQ_Data& data;
    std::vector<ORV_Vehicle>& vehicles;
    const float rate;
    const unsigned n;
    std::vector<bool> weighable;
    std::set<unsigned> lanes;
    unsigned highest = 0;
    bool single_strip = true;
    unsigned S = 1;
    // The line of each lane and strip, and each lane's extent over its strips.
    std::vector<std::vector<const ORV_IL*>> ils;
    std::vector<Intrvl<float>> extent;
    Intervals<float> on;
    // Per strip: the signal (mean of the usable channels, strip shares applied), the
    // channels' percentages and the signal's range.
    std::vector<std::vector<float>> y;
    std::vector<std::map<unsigned, unsigned>> percentages;
    std::vector<float> delta;
    unsigned usable = 0;
    std::vector<Trend_Line> global;
    bool local_on = false;
    std::vector<ORV_Interpolating_Vector> global_vectors;
    Weighing result;
};

// The interval being weighed: its ends, axles and load groups, its points, the fit's
// loads and, with diagnostics, its channels in the block, written in place.
struct ORV_M1Weigh_Core::Interval_Work {
    float l = 0.0f;
    float r = 0.0f;
    weigh_steps::Interval_Axles found;
    std::vector<std::vector<Axle_Ref>> groups;
    std::vector<Trend_Line> local_trend;
    // Every point of the interval, and those of the fit with their observations.
    std::vector<Point> points;
    std::vector<Point> fit_points;
    std::vector<float> observations;
    ORV_ACQ_Data* block = nullptr;
    uint32_t first_row = 0;
    size_t rows_per_strip = 0;
    // The contributions go into the rows while the lines are drawn.
    bool row_diags = false;
    // Sample i of strip s's row j: 0 signal, 1 sum, 2 diff, 3 + k contribution k.
    float& row(const unsigned& s, const size_t& j, const unsigned& i) const
    {
        return block->a(first_row + static_cast<uint32_t>(s * rows_per_strip + j))[i];
    }
    std::vector<float> loads;
    float cs = 0.0f;
    bool negative = false;
};

void ORV_M1Weigh_Core::influence_row(const Run& run, const Point& point, std::vector<float>& row,
                                     const Interval_Work& work) const
{
    const auto& [s, t] = point;
    const std::vector<ORV_Vehicle>& vehicles = run.vehicles;
    const std::vector<std::vector<const ORV_IL*>>& ils = run.ils;
    const float rate = run.rate;
    const bool single_strip = run.single_strip;
    const bool row_diags = work.row_diags;
    const size_t G = work.groups.size();
    for (size_t k = 0; k < G; ++k) {
        float r = 0.0f;
        for (const auto& [vi, ai] : work.groups[k]) {
            const ORV_Vehicle& vehicle = vehicles[vi];
            const float x = vehicle.v() * (t - vehicle.axles[ai].t()) / rate;
            const float f = single_strip ? 1.0f : strip_factors[vehicle.lane][s];
            r += f * ils[vehicle.lane][s]->y(x);
        }
        row[k] = r;
        if (row_diags)
            work.row(s, 3 + k, trunc_u(t)) = r;
    }
}

void ORV_M1Weigh_Core::svdfit(const Run& run, const Interval_Work& work, std::vector<float>& x, float& chisq) const
{
    const std::vector<Point>& points = work.fit_points;
    const std::vector<float>& y = work.observations;
    const size_t columns = work.groups.size();
    // Rows of zeros below the points change no least-squares solution and keep the
    // decomposition square or taller.
    const size_t rows = std::max(points.size(), columns);
    std::vector<std::vector<float>> u(rows, std::vector<float>(columns, 0.0f));
    std::vector<std::vector<float>> v(columns, std::vector<float>(columns, 0.0f));
    std::vector<float> w(columns, 0.0f);
    x.assign(columns, 0.0f);
    std::vector<float> b(rows, 0.0f);
    std::vector<float> row(columns);
    for (size_t i = 0; i < points.size(); ++i) {
        influence_row(run, points[i], row, work);
        for (size_t k = 0; k < columns; ++k)
            u[i][k] = row[k];
        b[i] = y[i];
    }
    svdcmp(u, static_cast<int32_t>(rows), static_cast<int32_t>(columns), w, v);
    float wmax = 0.0f;
    for (const float wk : w)
        wmax = std::max(wmax, wk);
    const float threshold = 1e-5f * wmax;
    for (float& wk : w)
        if (wk < threshold)
            wk = 0.0f;
    svbksb(u, w, v, static_cast<int32_t>(rows), static_cast<int32_t>(columns), b, x);
    chisq = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        influence_row(run, points[i], row, work);
        float model = 0.0f;
        for (size_t k = 0; k < columns; ++k)
            model += x[k] * row[k];
        const float d = y[i] - model;
        chisq += d * d;
    }
}

ORV_M1Weigh_Core::Weighing ORV_M1Weigh_Core::weigh_vehicles(const bool& reconstruction_trial)
{
    Run run(*event_data(), sampling_rate);
    start_diags(run);
    mark_standing_vehicles(run);
    choose_strips(run);
    take_lines(run);
    find_intervals(run);
    take_signals(run);
    global_trends(run);
    for (size_t i = 0; i < run.on.size(); ++i)
        weigh_interval(run, i, reconstruction_trial);
    weigh_steps::finish_rcs(run.vehicles);
    return std::move(run.result);
}

void ORV_M1Weigh_Core::start_diags(Run& run) const
{
    if (no_diags)
        return;
    run.result.diags = std::make_unique<ORV_ACQ_Data>(sampling_rate, 1, 0, run.n, ORV_ACQ_Data::no_block_number);
    run.result.diags->set_timestamps(run.data.timestamps());
}

void ORV_M1Weigh_Core::mark_standing_vehicles(Run& run)
{
    const std::string sig = signature(weigh_log::weigh_vehicles);
    run.weighable = weigh_steps::weighable(run.vehicles);
    for (size_t i = 0; i < run.vehicles.size(); ++i) {
        ORV_Vehicle& v = run.vehicles[i];
        run.lanes.insert(v.lane);
        run.highest = std::max(run.highest, v.lane);
        v.set_rcs(0.0f);
        if (!run.weighable[i])
            log(orv_log::info, sig, weigh_steps::standing_text(i, v), false);
    }
}

void ORV_M1Weigh_Core::choose_strips(Run& run)
{
    run.single_strip = number_of_strips == 1 || strips.strips.size() < number_of_strips;
    unsigned lane = 0;
    if (!run.single_strip &&
        weigh_steps::lane_without_strip_factors(run.lanes, dists.get(), strip_factors, number_of_strips, lane)) {
        run.single_strip = true;
        log(orv_log::info, signature(weigh_log::weigh_vehicles), weigh_steps::missing_strips_text(lane), false);
    }
    run.S = run.single_strip ? 1u : number_of_strips;
}

void ORV_M1Weigh_Core::take_lines(Run& run) const
{
    run.ils.assign(size_t(run.highest) + 1, {});
    run.extent.assign(size_t(run.highest) + 1, Intrvl<float>(FLT_MAX, FLT_MAX));
    for (unsigned lane = 0; lane <= run.highest; ++lane) {
        float xmin = FLT_MAX;
        float xmax = -FLT_MAX;
        for (unsigned s = 0; s < run.S; ++s) {
            const ORV_IL* line = il_for(lane, s);
            run.ils[lane].push_back(line);
            xmin = std::min(xmin, line->xL());
            xmax = std::max(xmax, line->xR());
        }
        run.extent[lane] = Intrvl<float>(xmin, xmax);
        if (lane == run.highest)
            break;
    }
}

void ORV_M1Weigh_Core::find_intervals(Run& run) const
{
    run.on = weigh_steps::on_bridge(run.vehicles, run.weighable, run.extent, run.rate, run.n);
    ORV_ACQ_Data* diags = run.result.diags.get();
    if (diags) {
        diags->add_d(2);
        diags->d(0).intervals() = run.on;
        diags->d(0).set_label("on");
        diags->d(0).set_description("On bridge");
        diags->d(1).set_label("ax");
        diags->d(1).set_description("Axles used");
        diags->a(0).set_label("sig");
        diags->a(0).set_description("Sum of all signals");
    }
}

void ORV_M1Weigh_Core::take_signals(Run& run) const
{
    const unsigned n = run.n;
    const unsigned S = run.S;
    const ORV_ACQ_Data& data = run.data;
    // Each usable channel's sample (less its offset, times its MP factor) goes straight
    // into the strip signals.
    const auto add = [&](std::vector<float>& ys, const unsigned& ch, const float* share) {
        const ORV_ACQ_Analogue_Data& a = data.a(ch);
        const std::span<const float> x = a.samples();
        const float o = a.offset(0);
        const float c = channel_mp_factors[ch];
        if (share)
            for (unsigned i = 0; i < n; ++i)
                ys[i] += *share * ((x[i] - o) * c);
        else
            for (unsigned i = 0; i < n; ++i)
                ys[i] += (x[i] - o) * c;
    };
    const std::set<uint32_t> invalid = weigh_steps::invalid_channels(data, channels);
    const auto usable = [&](const unsigned& ch) { return channels.count(ch) != 0 && invalid.count(ch + 1) == 0; };
    run.usable = static_cast<unsigned>(channels.size() - invalid.size());
    run.percentages.assign(S, {});
    run.y.assign(S, std::vector<float>(n, 0.0f));
    run.delta.assign(S, 0.0f);
    for (unsigned s = 0; s < S; ++s) {
        std::vector<float>& ys = run.y[s];
        if (run.single_strip) {
            for (const unsigned ch : channels)
                if (usable(ch))
                    add(ys, ch, nullptr);
        } else {
            for (const auto& [ch, pct] : strips.strips[s]) {
                run.percentages[s][ch] = pct;
                if (ch < data.number_of_analogue_channels() && usable(ch)) {
                    const float share = 0.01f * static_cast<float>(pct);
                    add(ys, ch, &share);
                }
            }
        }
        float hi = 0.0f;
        float lo = 0.0f;
        for (float& v : ys) {
            v /= static_cast<float>(run.usable);
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
        run.delta[s] = hi - lo;
    }
    if (run.result.diags) {
        std::vector<float> sum(n, 0.0f);
        for (unsigned s = 0; s < S; ++s)
            for (unsigned i = 0; i < n; ++i)
                sum[i] += run.y[s][i];
        run.result.diags->a(0).v(sum);
    }
}

std::pair<float, float> ORV_M1Weigh_Core::levels(Run& run, const unsigned& s, const weigh_steps::Trend_Windows& w,
                                                const ORV_Interpolating_Vector* baseline) const
{
    return weigh_steps::trend_levels(run.data, channels, w, channel_mp_factors,
                                     run.single_strip ? nullptr : &run.percentages[s], baseline,
                                     subtract_linear_trend_max_delta, run.delta[s], run.result.trend_exceeded);
}

void ORV_M1Weigh_Core::global_trends(Run& run) const
{
    const unsigned n = run.n;
    const unsigned S = run.S;
    run.global.assign(S, Trend_Line(Intrvl<unsigned>(0, n), {0.0f, 0.0f}));
    const bool global_on = subtract_global_linear_trend_enabled && subtract_global_linear_trend > 0.0f;
    if (global_on) {
        const weigh_steps::Trend_Windows w =
            weigh_steps::global_trend_windows(run.rate * subtract_global_linear_trend, n);
        for (unsigned s = 0; s < S; ++s)
            run.global[s] = Trend_Line(w.span, levels(run, s, w, nullptr));
        if (ORV_ACQ_Data* diags = run.result.diags.get()) {
            const uint32_t c = diags->add_a(1);
            diags->a(c).set_label("sig'");
            diags->a(c).set_description("Sum of all signals without global linear trend");
            std::vector<float> sum(n, 0.0f);
            for (unsigned s = 0; s < S; ++s)
                for (unsigned i = 0; i < n; ++i)
                    sum[i] += run.y[s][i] - run.global[s](static_cast<float>(i));
            diags->a(c).v(sum);
        }
    }
    run.local_on = subtract_local_linear_trend_enabled && subtract_local_linear_trend > 0.0f;
    if (run.local_on)
        for (unsigned s = 0; s < S; ++s)
            run.global_vectors.push_back(run.global[s].vector());
}

void ORV_M1Weigh_Core::weigh_interval(Run& run, const size_t& index, const bool& reconstruction_trial)
{
    const unsigned m = static_cast<unsigned>(index + 1);
    Interval_Work work;
    work.l = run.on[index].l();
    work.r = run.on[index].r();
    work.found = weigh_steps::interval_axles(run.vehicles, run.weighable, work.l, work.r, true);
    work.groups = weigh_steps::load_groups(work.found.axles, run.vehicles, run.rate,
                                           {autogroup, reconstruction_disables_autogroup && reconstruction_trial});
    const size_t G = work.groups.size();
    name_interval_rows(run, work, m, G);
    local_trends(run, work);
    interval_points(run, work, time_step(run, work.found.vmax));

    work.loads.assign(G, 0.0f);
    if (G == 0) {
        // Nothing to fit: the interval adds nothing to the figure.
        log(orv_log::info, signature(weigh_log::weigh_vehicles),
            "No axle in interval " + std::to_string(m) + ", nothing to weigh", false);
    } else if (!diags_only) {
        svdfit(run, work, work.loads, work.cs);
    }
    if (run.result.diags && G > 0) {
        std::vector<float> row(G, 0.0f);
        work.row_diags = true;
        for (const Point& p : work.points)
            influence_row(run, p, row, work);
        for (const auto& group : work.groups)
            for (const auto& [vi, ai] : group) {
                const float ta = run.vehicles[vi].axles[ai].t();
                run.result.diags->d(1).intervals().add(Intrvl<float>(ta, ta + 1.0f));
            }
    }
    run.result.cs += work.cs;
    apply_loads(run, work);
    weigh_steps::flag_multiple_presence(run.vehicles, work.found.vehicles);
    if (!diags_only)
        weigh_steps::share_rcs(run.vehicles, work.groups, work.cs);
    if (!diags_only && !reconstruction_trial && (write_dists || write_average_dists || write_dists_txt) &&
        run.usable == channels.size())
        write_distributions(run, work, m);
}

void ORV_M1Weigh_Core::name_interval_rows(Run& run, Interval_Work& work, const unsigned& m, const size_t& G) const
{
    ORV_ACQ_Data* diags = run.result.diags.get();
    if (!diags)
        return;
    const unsigned S = run.S;
    const uint32_t first_row = diags->add_a(static_cast<unsigned>(S * (G + 3)));
    const std::string ms = Convert::unsigned2str(m, 0);
    const std::string prime = run.local_on ? "'" : "";
    const std::string local = run.local_on ? " without local linear trend" : "";
    work.block = diags;
    work.first_row = first_row;
    work.rows_per_strip = G + 3;
    for (unsigned s = 0; s < S; ++s) {
        const std::string tag = run.single_strip ? "" : "." + Convert::unsigned2str(s + 1, 0);
        const std::string strip = run.single_strip ? "" : ", strip " + Convert::unsigned2str(s + 1, 0);
        const uint32_t first = first_row + static_cast<uint32_t>(s * (G + 3));
        const auto name = [&](const size_t& j, const std::string& label, const std::string& description) {
            diags->a(first + j).set_label(label);
            diags->a(first + j).set_description(description);
        };
        name(0, ms + tag + "sig" + prime, "Signal for interval " + ms + strip + local);
        name(1, ms + tag + "sum", "Sum of ILs for interval " + ms + strip);
        name(2, ms + tag + "diff", "Difference between sum of ILs and signal for interval " + ms + strip);
        for (size_t k = 0; k < G; ++k) {
            const bool group = work.groups[k].size() > 1;
            const std::string kk = Convert::unsigned2str(static_cast<unsigned>(k + 1), 0);
            name(3 + k, ms + tag + (group ? "gr" : "ax") + kk,
                 "Contribution of " + std::string(group ? "group" : "axle") + " " + kk + " for interval " + ms +
                     strip);
        }
    }
}

void ORV_M1Weigh_Core::local_trends(Run& run, Interval_Work& work) const
{
    const unsigned S = run.S;
    work.local_trend.assign(S, Trend_Line(Intrvl<unsigned>(0, run.n), {0.0f, 0.0f}));
    if (!run.local_on)
        return;
    const weigh_steps::Trend_Windows w =
        weigh_steps::local_trend_windows(work.l, work.r, run.rate * subtract_local_linear_trend, run.n);
    for (unsigned s = 0; s < S; ++s)
        work.local_trend[s] = Trend_Line(w.span, levels(run, s, w, &run.global_vectors[s]));
}

unsigned ORV_M1Weigh_Core::time_step(const Run& run, const float& vmax)
{
    if (!auto_timestep_enabled || !(vmax > 0.0f))
        return 1;
    unsigned step = static_cast<unsigned>(run.rate * auto_timestep_length / vmax);
    if (step == 0)
        step = 1;
    log(orv_log::info, signature(weigh_log::weigh_vehicles),
        "Auto timestep is " + Convert::float2str_g(1000.0f * auto_timestep_length / vmax, 6) + "ms (" +
            std::to_string(step) + " samples)",
        false);
    return step;
}

void ORV_M1Weigh_Core::interval_points(Run& run, Interval_Work& work, const unsigned& step) const
{
    for (unsigned k = 0;; ++k) {
        if (!(work.l + static_cast<float>(k) < work.r))
            break;
        // The step reads sample i: the trends and the lines are taken at its time,
        // not at the fraction of the interval's start that the step carries.
        const unsigned i = trunc_u(work.l + static_cast<float>(k));
        const float t = static_cast<float>(i);
        for (unsigned s = 0; s < run.S; ++s) {
            work.points.emplace_back(s, t);
            const float obs = run.y[s][i] - (run.global[s](t) + work.local_trend[s](t));
            if (work.block)
                work.row(s, 0, i) = obs;
            if (i % step == 0) {
                work.fit_points.emplace_back(s, t);
                work.observations.push_back(obs);
            }
        }
    }
}

void ORV_M1Weigh_Core::apply_loads(Run& run, Interval_Work& work) const
{
    std::vector<float>& x = work.loads;
    const size_t G = work.groups.size();
    for (size_t k = 0; k < G; ++k) {
        for (const auto& [vi, ai] : work.groups[k]) {
            ORV_Vehicle& vehicle = run.vehicles[vi];
            if (!diags_only)
                vehicle.axles[ai].bw = x[k];
            else
                x[k] = vehicle.axles[ai].bw;
            if (x[k] < 0.0f) {
                run.result.negative_loads = true;
                work.negative = true;
                vehicle.flags |= vehicle_flag::negative_load;
            }
        }
    }
    if (!work.block)
        return;
    const unsigned first_sample = trunc_u(work.l);
    const unsigned end_sample = std::min(run.n, trunc_u(work.r) + 1);
    for (unsigned s = 0; s < run.S; ++s)
        for (size_t k = 0; k < G; ++k)
            for (unsigned i = first_sample; i < end_sample; ++i)
                work.row(s, 3 + k, i) *= x[k];
    for (const auto& [s, t] : work.points) {
        const unsigned i = trunc_u(t);
        for (size_t j = 0; j < G; ++j)
            work.row(s, 1, i) += work.row(s, 3 + j, i);
        work.row(s, 2, i) = work.row(s, 0, i) - work.row(s, 1, i);
    }
}

void ORV_M1Weigh_Core::write_distributions(const Run& run, const Interval_Work& work, const unsigned& m)
{
    if (work.negative)
        return;
    const std::string sig = signature(weigh_log::weigh_vehicles);
    const ORV_ACQ_Data& data = run.data;
    const unsigned n = run.n;
    const float length = work.r - work.l;
    if (!(length > 0.0f) || n == 0) {
        log(orv_log::info, sig, "Interval " + std::to_string(m) + " has no length, no distribution", false);
        return;
    }
    const unsigned first = trunc_u(work.l);
    unsigned last = trunc_u(work.r);
    if (last >= n) {
        // An interval that ends with the event has no sample at its right end.
        log(orv_log::info, sig,
            "Interval " + std::to_string(m) + " ends with the event, distribution up to its last sample", false);
        last = n - 1;
    }
    const ORV_Distribution distribution = weigh_steps::interval_distribution(
        data, channels, first, last, run.rate, weigh_steps::Spread::time_average, length);

    ORV_ORU& unit = *oru();
    const std::set<unsigned>& lanes = work.found.lanes;
    const bool one_lane = lanes.size() == 1;
    if (one_lane && write_dists) {
        auto d = std::make_unique<ORV_Distributions>();
        d->distributions[*lanes.begin()] = distribution;
        d->set_filename(data.timestamp(first, false).date_time_string("-", true) + "." +
                        ORV_Distributions::static_class_name());
        unit.put(oru_tag::save, std::move(d));
    }
    if (one_lane && write_average_dists) {
        auto d = std::make_unique<ORV_Distributions>();
        d->distributions[*lanes.begin()] = distribution;
        d->set_filename("average." + ORV_Distributions::static_class_name());
        unit.put(oru_tag::add_to_average, std::move(d));
    }
    if (write_dists_txt) {
        for (const size_t vi : work.found.vehicles) {
            const ORV_Vehicle& vehicle = run.vehicles[vi];
            const Timestamp& t = vehicle.vehicle_timestamp;
            const std::string time =
                iso_timestamp ? t.date_time_string("-", "T", ":", true, ".") + "Z" : t.date_time_string(",", true);
            const std::string line = time + "\t" + std::to_string(lanes.size() - 1) + "\t" +
                                     std::to_string(vehicle.lane + 1) + "\t" +
                                     Convert::float2str_g(sum_values(distribution.values), 6) + "\t" +
                                     join_values(distribution.values, "\t");
            auto txt = std::make_unique<ORV_TXT>(line);
            txt->set_filename("dists");
            std::unique_ptr<ORV_TXT> lane_txt;
            if (one_lane) {
                lane_txt = std::make_unique<ORV_TXT>(*txt);
                lane_txt->set_filename("dists_lane" + std::to_string(vehicle.lane + 1));
            }
            unit.put(oru_tag::append_lines, std::move(txt));
            if (lane_txt)
                unit.put(oru_tag::append_lines, std::move(lane_txt));
        }
    }
}

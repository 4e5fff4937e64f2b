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

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

namespace {

// A straight line through two points, evaluated beyond them as well.
struct Trend_Line {
    float x0 = 0.0f;
    float x1 = 1.0f;
    float y0 = 0.0f;
    float y1 = 0.0f;
    float operator()(const float& x) const
    {
        if (x1 == x0)
            return 0.5f * (y0 + y1);
        return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
    // The same line for the library's baseline arguments.
    ORV_Interpolating_Vector vector() const
    {
        if (x1 == x0)
            return ORV_Interpolating_Vector({x0, x0 + 1.0f}, {operator()(x0), operator()(x0)},
                                            ORV_Interpolating_Vector::kLinear);
        return ORV_Interpolating_Vector({x0, x1}, {y0, y1}, ORV_Interpolating_Vector::kLinear);
    }
};

unsigned mid(const Intrvl<unsigned>& i)
{
    return static_cast<unsigned>((double(i.l()) + double(i.r())) * 0.5);
}

Intrvl<unsigned> intersected(const Intrvl<unsigned>& a, const Intrvl<unsigned>& b)
{
    return Intrvl<unsigned>(std::max(a.l(), b.l()), std::min(a.r(), b.r()));
}

unsigned trunc_u(const float& x)
{
    return x <= 0.0f ? 0u : static_cast<unsigned>(x);
}

} // namespace

// The interval being weighed: its ends and, with diagnostics, its channels in the
// block, written in place.
struct ORV_M1Weigh_Core::Interval_Work {
    float l = 0.0f;
    float r = 0.0f;
    ORV_ACQ_Data* block = nullptr;
    uint32_t first_row = 0;
    size_t rows_per_strip = 0;
    // Sample i of strip s's row j: 0 signal, 1 sum, 2 diff, 3 + k contribution k.
    float& row(const unsigned& s, const size_t& j, const unsigned& i) const
    {
        return block->a(first_row + static_cast<uint32_t>(s * rows_per_strip + j))[i];
    }
    std::vector<float> loads;
    bool negative = false;
};

ORV_M1Weigh_Core::ORV_M1Weigh_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Weigh_Core_Base(module_name, chain_name, "ORV_M1Weigh_Core", {.lane_strip_ils = true, .mp_time_factors = true})
{
}

ORV_M1Weigh_Core::~ORV_M1Weigh_Core() = default;

int ORV_M1Weigh_Core::load_conf(const ORV_Conf& c)
{
    return load_conf_frame(conf, c, signature("load_conf"), [&](Conf_Reader& r) {
        read_channels(r);
        autogroup = c.getFloat("global", "autogroup__m", 0.0f);
        read_default_il(r);
        read_reconstruction(r);
        strips_enabled = c.getBool("strips", "enabled", false);
        if (c.getBool("strips", "use_only_for_MP", false))
            log(orv_log::info, signature("load_strip_conf"),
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
    const std::string sig = signature("load_strip_conf");
    count_strips(sig);
    strip_factors_from_dists(sig);
}

void ORV_M1Weigh_Core::store_diags(ORV_Event& event, const std::string& name) const
{
    if (diags)
        event.diagnostics.insert_or_assign(name, *diags);
}

// ---- one event ----------------------------------------------------------------------

int ORV_M1Weigh_Core::process_event()
{
    ORV_Event& event = *event_data();
    const std::string sig = signature("process_event");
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

    bool trend_exceeded = false;
    bool negative = false;
    float cs = 0.0f;
    if (diags_only) {
        event.weighed_vehicles = incoming;
        weigh_vehicles(cs, trend_exceeded, negative, false);
        store_diags(event, base);
    } else {
        event.weighed_vehicles = event.vehicles;
        float cs0 = 0.0f;
        bool negative0 = false;
        weigh_vehicles(cs0, trend_exceeded, negative0, false);
        const std::vector<ORV_Vehicle> initial = event.weighed_vehicles;
        store_diags(event, base);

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
                    store_diags(event, run_name(0));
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
                    float trial_cs = 0.0f;
                    bool trial_negative = false;
                    weigh_vehicles(trial_cs, trend_exceeded, trial_negative, true);
                    ++n;
                    const bool blocked = trial_negative && !negative0;
                    const bool on_figure = trial_cs < best && m != 0.0f && trial_cs < (1.0f - m) * ref;
                    const bool adopted = forced || (on_figure && !blocked);
                    if (adopted) {
                        best = trial_cs;
                        best_candidate = c;
                    }
                    store_diags(event, run_name(n));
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
                    weigh_vehicles(ref, trend_exceeded, negative, true);
                }
                store_diags(event, base);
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
    if (trend_exceeded)
        log(orv_log::info, sig, "One or more subtract linear trend max deltas exceeded", false);
    return 0;
}

// ---- one weighing run -----------------------------------------------------------------

void ORV_M1Weigh_Core::influence_row(const Point& point, std::vector<float>& row, Interval_Work* work) const
{
    const auto& [s, t] = point;
    const float rate = static_cast<float>(sampling_rate);
    for (size_t k = 0; k < load_groups.size(); ++k) {
        float r = 0.0f;
        for (const auto& [vi, ai] : load_groups[k]) {
            const ORV_Vehicle& vehicle = (*list_b)[vi];
            const float x = vehicle.v() * (t - vehicle.axles[ai].t()) / rate;
            const float f = single_strip ? 1.0f : strip_factors[vehicle.lane][s];
            r += f * ils[vehicle.lane][s]->y(x);
        }
        row[k] = r;
        if (row_diags && work != nullptr)
            work->row(s, 3 + k, trunc_u(t)) = r;
    }
}

void ORV_M1Weigh_Core::svdfit(const std::vector<Point>& points, const std::vector<float>& y,
                              const std::vector<float>& sig, std::vector<float>& x, std::vector<std::vector<float>>& u,
                              std::vector<std::vector<float>>& v, std::vector<float>& w, float& chisq,
                              Interval_Work* work) const
{
    const size_t columns = load_groups.size();
    // Rows of zeros below the points change no least-squares solution and keep the
    // decomposition square or taller.
    const size_t rows = std::max(points.size(), columns);
    u.assign(rows, std::vector<float>(columns, 0.0f));
    v.assign(columns, std::vector<float>(columns, 0.0f));
    w.assign(columns, 0.0f);
    x.assign(columns, 0.0f);
    std::vector<float> b(rows, 0.0f);
    std::vector<float> row(columns);
    for (size_t i = 0; i < points.size(); ++i) {
        influence_row(points[i], row, work);
        for (size_t k = 0; k < columns; ++k)
            u[i][k] = row[k] / sig[i];
        b[i] = y[i] / sig[i];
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
        influence_row(points[i], row, work);
        float model = 0.0f;
        for (size_t k = 0; k < columns; ++k)
            model += x[k] * row[k];
        const float d = (y[i] - model) / sig[i];
        chisq += d * d;
    }
}

void ORV_M1Weigh_Core::weigh_vehicles(float& cs, bool& trend_exceeded, bool& negative_loads,
                                      const bool& reconstruction_trial)
{
    ORV_Event& event = *event_data();
    const std::string sig = signature("weigh_vehicles");
    trend_exceeded = false;
    negative_loads = false;
    const ORV_ACQ_Data& data = event.acq_data;
    const unsigned n = data.number_of_samples();
    const float rate = static_cast<float>(sampling_rate);
    std::vector<ORV_Vehicle>& vehicles = event.weighed_vehicles;
    list_b = &vehicles;

    diags.reset();
    if (!no_diags) {
        diags = std::make_unique<ORV_ACQ_Data>(sampling_rate, 1, 0, n, ORV_ACQ_Data::no_block_number);
        diags->set_timestamps(data.timestamps());
    }

    std::set<unsigned> lanes;
    unsigned highest = 0;
    std::vector<bool> weighable(vehicles.size(), true);
    for (size_t i = 0; i < vehicles.size(); ++i) {
        ORV_Vehicle& v = vehicles[i];
        lanes.insert(v.lane);
        highest = std::max(highest, v.lane);
        v.set_rcs(0.0f);
        // Positions on the bridge follow from the speed: a vehicle standing still has none.
        if (v.v() == 0.0f || !std::isfinite(v.v())) {
            weighable[i] = false;
            log(orv_log::info, sig,
                "Vehicle " + std::to_string(i + 1) + " in lane " + std::to_string(v.lane + 1) +
                    " has speed 0, not weighed",
                false);
        }
    }

    single_strip = number_of_strips == 1 || strips.strips.size() < number_of_strips;
    for (const unsigned lane : lanes) {
        if (single_strip)
            break;
        // A lane beyond the rows of the strip factors has no factors either.
        if (!dists || dists->distributions.count(lane) == 0 || lane >= strip_factors.size() ||
            strip_factors[lane].size() < number_of_strips) {
            single_strip = true;
            log(orv_log::info, sig,
                "Missing data for lane " + std::to_string(lane + 1) + " distribution, will not use strips", false);
        }
    }
    const unsigned S = strips_in_use();

    ils.assign(size_t(highest) + 1, {});
    std::vector<float> xmin(size_t(highest) + 1, FLT_MAX);
    std::vector<float> xmax(size_t(highest) + 1, -FLT_MAX);
    for (unsigned lane = 0; lane <= highest; ++lane) {
        for (unsigned s = 0; s < S; ++s) {
            const ORV_IL* line = il_for(lane, s);
            ils[lane].push_back(line);
            xmin[lane] = std::min(xmin[lane], line->xL());
            xmax[lane] = std::max(xmax[lane], line->xR());
        }
        if (lane == highest)
            break;
    }

    Intervals<float> on;
    for (size_t i = 0; i < vehicles.size(); ++i) {
        if (!weighable[i])
            continue;
        const ORV_Vehicle& v = vehicles[i];
        for (const ORV_Axle& axle : v.axles) {
            const float ta = axle.t();
            const float a = ta + xmin[v.lane] / v.v() * rate;
            const float b = ta + xmax[v.lane] / v.v() * rate;
            on.add(v.v() >= 0.0f ? Intrvl<float>(a, b) : Intrvl<float>(b, a));
        }
    }
    on.normalise();
    on.clip(Intrvl<float>(0.0f, static_cast<float>(n)));

    if (diags) {
        diags->add_d(2);
        diags->d(0).intervals() = on;
        diags->d(0).set_label("on");
        diags->d(0).set_description("On bridge");
        diags->d(1).set_label("ax");
        diags->d(1).set_description("Axles used");
        diags->a(0).set_label("sig");
        diags->a(0).set_description("Sum of all signals");
    }

    // Strip signals, each sample once.
    std::vector<std::vector<float>> values(data.number_of_analogue_channels());
    unsigned usable = 0;
    for (const unsigned ch : channels) {
        const ORV_ACQ_Analogue_Data& a = data.a(ch);
        if (!a.is_valid(true))
            continue;
        ++usable;
        std::vector<float> v = a.v(false);
        const float o = a.offset(0);
        const float c = channel_mp_factors[ch];
        for (float& x : v)
            x = (x - o) * c;
        values[ch] = std::move(v);
    }
    std::vector<std::map<unsigned, unsigned>> percentages(S);
    std::vector<std::vector<float>> y(S, std::vector<float>(n, 0.0f));
    std::vector<float> delta(S, 0.0f);
    for (unsigned s = 0; s < S; ++s) {
        std::vector<float>& ys = y[s];
        if (single_strip) {
            for (const unsigned ch : channels)
                if (!values[ch].empty())
                    for (unsigned i = 0; i < n; ++i)
                        ys[i] += values[ch][i];
        } else {
            for (const auto& [ch, pct] : strips.strips[s]) {
                percentages[s][ch] = pct;
                if (ch < values.size() && !values[ch].empty()) {
                    const float share = 0.01f * static_cast<float>(pct);
                    for (unsigned i = 0; i < n; ++i)
                        ys[i] += share * values[ch][i];
                }
            }
        }
        float hi = 0.0f;
        float lo = 0.0f;
        for (float& v : ys) {
            v /= static_cast<float>(usable);
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
        delta[s] = hi - lo;
    }
    if (diags) {
        std::vector<float> sum(n, 0.0f);
        for (unsigned s = 0; s < S; ++s)
            for (unsigned i = 0; i < n; ++i)
                sum[i] += y[s][i];
        diags->a(0).v(sum);
    }

    // The levels of two windows of each strip's signal (less a baseline), with the
    // max-delta test.
    const auto levels_of = [&](const unsigned& s, const Intrvl<unsigned>& w1, const Intrvl<unsigned>& w2,
                               const ORV_Interpolating_Vector* baseline) {
        std::pair<float, float> pp;
        std::vector<float> lv = data.weighted_levels(channels, w1, w2, channel_mp_factors, pp,
                                                     single_strip ? nullptr : &percentages[s], baseline);
        if (subtract_linear_trend_max_delta != 0.0f) {
            if (pp.first > subtract_linear_trend_max_delta * delta[s]) {
                lv[0] = 0.0f;
                trend_exceeded = true;
            }
            if (pp.second > subtract_linear_trend_max_delta * delta[s]) {
                lv[1] = 0.0f;
                trend_exceeded = true;
            }
        }
        return lv;
    };
    const Intrvl<unsigned> whole(0, n);

    std::vector<Trend_Line> global(S, Trend_Line{0.0f, static_cast<float>(n), 0.0f, 0.0f});
    const bool global_on = subtract_global_linear_trend_enabled && subtract_global_linear_trend > 0.0f;
    if (global_on) {
        const float g = rate * subtract_global_linear_trend;
        const Intrvl<unsigned> w1 = intersected(Intrvl<unsigned>(0, trunc_u(g)), whole);
        const Intrvl<unsigned> w2 =
            intersected(Intrvl<unsigned>(trunc_u(std::max(static_cast<float>(n) - g, 0.0f)), n), whole);
        const Intrvl<unsigned> I = intersected(whole, Intrvl<unsigned>(mid(w1), mid(w2)));
        for (unsigned s = 0; s < S; ++s) {
            const std::vector<float> lv = levels_of(s, w1, w2, nullptr);
            global[s] = {static_cast<float>(I.l()), static_cast<float>(I.l() + I.length()), lv[0], lv[1]};
        }
        if (diags) {
            const uint32_t c = diags->add_a(1);
            diags->a(c).set_label("sig'");
            diags->a(c).set_description("Sum of all signals without global linear trend");
            std::vector<float> sum(n, 0.0f);
            for (unsigned s = 0; s < S; ++s)
                for (unsigned i = 0; i < n; ++i)
                    sum[i] += y[s][i] - global[s](static_cast<float>(i));
            diags->a(c).v(sum);
        }
    }
    std::vector<ORV_Interpolating_Vector> global_vectors;
    const bool local_on = subtract_local_linear_trend_enabled && subtract_local_linear_trend > 0.0f;
    if (local_on)
        for (unsigned s = 0; s < S; ++s)
            global_vectors.push_back(global[s].vector());

    float total = 0.0f;
    std::vector<float> row;
    std::vector<std::vector<float>> u;
    std::vector<std::vector<float>> v;
    std::vector<float> w;
    for (size_t mi = 0; mi < on.size(); ++mi) {
        const unsigned m = static_cast<unsigned>(mi + 1);
        Interval_Work work;
        work.l = on[mi].l();
        work.r = on[mi].r();
        const float l = work.l;
        const float r = work.r;

        // Axles of the interval by lane and time.
        std::map<std::pair<unsigned, float>, Axle_Ref> index;
        std::set<unsigned> interval_lanes;
        std::set<size_t> interval_vehicles;
        float vmax = -FLT_MAX;
        for (size_t vi = 0; vi < vehicles.size(); ++vi) {
            if (!weighable[vi])
                continue;
            const ORV_Vehicle& vehicle = vehicles[vi];
            for (size_t ai = 0; ai < vehicle.axles.size(); ++ai) {
                const float ta = vehicle.axles[ai].t();
                if (ta < l || ta > r)
                    continue;
                index.insert_or_assign({vehicle.lane, ta}, Axle_Ref{vi, ai});
                interval_lanes.insert(vehicle.lane);
                interval_vehicles.insert(vi);
                vmax = std::max(vmax, std::fabs(vehicle.v()));
            }
        }

        load_groups.clear();
        for (const unsigned lane : interval_lanes) {
            std::vector<Axle_Ref> group;
            float t_prev = 0.0f;
            for (auto it = index.lower_bound({lane, -FLT_MAX}); it != index.end() && it->first.first == lane; ++it) {
                const float ta = it->first.second;
                if (!group.empty()) {
                    const ORV_Vehicle& vehicle = vehicles[it->second.first];
                    const float d = std::fabs(vehicle.v()) * (ta - t_prev) / rate;
                    if (d > autogroup || (reconstruction_disables_autogroup && reconstruction_trial)) {
                        load_groups.push_back(std::move(group));
                        group.clear();
                    }
                }
                group.push_back(it->second);
                t_prev = ta;
            }
            if (!group.empty())
                load_groups.push_back(std::move(group));
        }
        const size_t G = load_groups.size();

        if (diags) {
            diag_row_channel = diags->add_a(static_cast<unsigned>(S * (G + 3)));
            const std::string ms = Convert::unsigned2str(m, 0);
            const std::string prime = local_on ? "'" : "";
            const std::string local = local_on ? " without local linear trend" : "";
            work.block = diags.get();
            work.first_row = diag_row_channel;
            work.rows_per_strip = G + 3;
            for (unsigned s = 0; s < S; ++s) {
                const std::string tag = single_strip ? "" : "." + Convert::unsigned2str(s + 1, 0);
                const std::string strip = single_strip ? "" : ", strip " + Convert::unsigned2str(s + 1, 0);
                const uint32_t first = diag_row_channel + static_cast<uint32_t>(s * (G + 3));
                const auto name = [&](const size_t& j, const std::string& label, const std::string& description) {
                    diags->a(first + j).set_label(label);
                    diags->a(first + j).set_description(description);
                };
                name(0, ms + tag + "sig" + prime, "Signal for interval " + ms + strip + local);
                name(1, ms + tag + "sum", "Sum of ILs for interval " + ms + strip);
                name(2, ms + tag + "diff", "Difference between sum of ILs and signal for interval " + ms + strip);
                for (size_t k = 0; k < G; ++k) {
                    const bool group = load_groups[k].size() > 1;
                    const std::string kk = Convert::unsigned2str(static_cast<unsigned>(k + 1), 0);
                    name(3 + k, ms + tag + (group ? "gr" : "ax") + kk,
                         "Contribution of " + std::string(group ? "group" : "axle") + " " + kk + " for interval " +
                             ms + strip);
                }
            }
        }

        std::vector<Trend_Line> local_trend(S, Trend_Line{0.0f, static_cast<float>(n), 0.0f, 0.0f});
        if (local_on) {
            const float lambda = rate * subtract_local_linear_trend;
            const float nf = static_cast<float>(n);
            const Intrvl<unsigned> l1(trunc_u(std::max(l - lambda, 0.0f)), trunc_u(std::max(l, 0.0f)));
            const Intrvl<unsigned> l2(trunc_u(std::min(r, nf)), trunc_u(std::min(r + lambda, nf)));
            const Intrvl<unsigned> J = intersected(whole, Intrvl<unsigned>(mid(l1), mid(l2)));
            for (unsigned s = 0; s < S; ++s) {
                const std::vector<float> lv = levels_of(s, l1, l2, &global_vectors[s]);
                local_trend[s] = {static_cast<float>(J.l()), static_cast<float>(J.l() + J.length()), lv[0], lv[1]};
            }
        }

        unsigned step = 1;
        if (auto_timestep_enabled && vmax > 0.0f) {
            step = static_cast<unsigned>(rate * auto_timestep_length / vmax);
            if (step == 0)
                step = 1;
            log(orv_log::info, sig,
                "Auto timestep is " + Convert::float2str_g(1000.0f * auto_timestep_length / vmax, 6) + "ms (" +
                    std::to_string(step) + " samples)",
                false);
        }

        std::vector<Point> points;
        std::vector<Point> fit_points;
        std::vector<float> observations;
        std::vector<float> weights;
        for (unsigned k = 0;; ++k) {
            if (!(l + static_cast<float>(k) < r))
                break;
            // The step reads sample i: the trends and the lines are taken at its time,
            // not at the fraction of the interval's start that the step carries.
            const unsigned i = trunc_u(l + static_cast<float>(k));
            const float t = static_cast<float>(i);
            for (unsigned s = 0; s < S; ++s) {
                points.emplace_back(s, t);
                const float obs = y[s][i] - (global[s](t) + local_trend[s](t));
                if (diags)
                    work.row(s, 0, i) = obs;
                if (i % step == 0) {
                    fit_points.emplace_back(s, t);
                    observations.push_back(obs);
                    weights.push_back(1.0f);
                }
            }
        }

        row_diags = false;
        std::vector<float> x(G, 0.0f);
        float cs_m = 0.0f;
        if (G == 0) {
            // Nothing to fit: the interval adds nothing to the figure.
            log(orv_log::info, sig, "No axle in interval " + std::to_string(m) + ", nothing to weigh", false);
        } else if (!diags_only) {
            svdfit(fit_points, observations, weights, x, u, v, w, cs_m, nullptr);
        }
        row.assign(G, 0.0f);
        if (diags && G > 0) {
            row_diags = true;
            for (const Point& p : points)
                influence_row(p, row, &work);
            for (const auto& group : load_groups)
                for (const auto& [vi, ai] : group) {
                    const float ta = vehicles[vi].axles[ai].t();
                    diags->d(1).intervals().add(Intrvl<float>(ta, ta + 1.0f));
                }
        }
        total += cs_m;

        float inverse_speeds = 0.0f;
        for (size_t k = 0; k < G; ++k) {
            for (const auto& [vi, ai] : load_groups[k]) {
                ORV_Vehicle& vehicle = vehicles[vi];
                if (!diags_only) {
                    vehicle.axles[ai].bw = x[k];
                    inverse_speeds += 1.0f / std::fabs(vehicle.v());
                } else {
                    x[k] = vehicle.axles[ai].bw;
                }
                if (x[k] < 0.0f) {
                    negative_loads = true;
                    work.negative = true;
                    vehicle.flags |= vehicle_flag::negative_load;
                }
            }
        }
        const unsigned first_sample = trunc_u(l);
        const unsigned end_sample = std::min(n, trunc_u(r) + 1);
        if (diags)
            for (unsigned s = 0; s < S; ++s)
                for (size_t k = 0; k < G; ++k)
                    for (unsigned i = first_sample; i < end_sample; ++i)
                        work.row(s, 3 + k, i) *= x[k];

        if (interval_vehicles.size() > 1)
            for (const size_t vi : interval_vehicles)
                vehicles[vi].flags |= vehicle_flag::multiple_presence;

        if (diags) {
            for (const auto& [s, t] : points) {
                const unsigned i = trunc_u(t);
                for (size_t j = 0; j < G; ++j)
                    work.row(s, 1, i) += work.row(s, 3 + j, i);
                work.row(s, 2, i) = work.row(s, 0, i) - work.row(s, 1, i);
            }
        }

        if (!diags_only)
            for (const auto& group : load_groups)
                for (const auto& [vi, ai] : group)
                    vehicles[vi].axles[ai].rcs = cs_m / std::fabs(vehicles[vi].v()) / inverse_speeds;

        if (!diags_only && !reconstruction_trial && (write_dists || write_average_dists || write_dists_txt) &&
            usable == channels.size())
            write_distributions(work, event, std::vector<size_t>(interval_vehicles.begin(), interval_vehicles.end()),
                                interval_lanes, m);
    }

    for (ORV_Vehicle& vehicle : vehicles)
        vehicle.set_rcs(std::fabs(vehicle.v()) * vehicle.rcs());
    cs = total;
    list_b = nullptr;
}

void ORV_M1Weigh_Core::write_distributions(const Interval_Work& work, const ORV_Event& event,
                                           const std::vector<size_t>& vehicles, const std::set<unsigned>& lanes,
                                           const unsigned& m)
{
    if (work.negative)
        return;
    const std::string sig = signature("weigh_vehicles");
    const ORV_ACQ_Data& data = event.acq_data;
    const unsigned n = data.number_of_samples();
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
    const float rate = static_cast<float>(sampling_rate);
    ORV_Distribution distribution;
    for (const unsigned ch : channels) {
        const ORV_ACQ_Analogue_Data& a = data.a(ch);
        const float o = a.offset(0);
        std::vector<float> samples = a.slice(first, last).v(false);
        for (float& x : samples)
            x -= o;
        distribution.values[ch] = trapezoid_integral(vector_abs(samples), 1.0f / rate) / (length / rate);
    }

    ORV_ORU& unit = *oru();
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
        for (const size_t vi : vehicles) {
            const ORV_Vehicle& vehicle = event.weighed_vehicles[vi];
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

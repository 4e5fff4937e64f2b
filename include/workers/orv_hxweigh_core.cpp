#include "workers/orv_hxweigh_core.h"

#include "math/Powell.h"
#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_il.h"
#include "orv/orv_interpolating_vector.h"
#include "orv/orv_oru.h"
#include "orv/orv_reconstruct.h"
#include "orv/orv_vehicle_classes.h"
#include "utils/convert.h"
#include "utils/throw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <tuple>

namespace {

const Intrvl<float> strip_range(0.0f, 1.0f);
const Intrvl<float> stretch_range(-2.0f, 2.0f);

uint32_t sample_of(const float& x)
{
    return x <= 0.0f ? 0u : static_cast<uint32_t>(x);
}

std::string number(const size_t& n)
{
    return std::to_string(n);
}

} // namespace

ORV_HxWeigh_Core::ORV_HxWeigh_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Weigh_Core_Base(module_name, chain_name, "ORV_HxWeigh_Core", {})
{
}

ORV_HxWeigh_Core::~ORV_HxWeigh_Core() = default;

int ORV_HxWeigh_Core::load_conf(const ORV_Conf& c)
{
    return load_conf_frame(conf, c, signature("load_conf"), [&](Conf_Reader& r) {
        read_channels(r);
        autogroup = c.getFloat("global", "autogroup__m", 0.0f);
        read_default_il(r);
        iteration_diags = c.getBool("global", "iteration_diags", false);
        iteration_log = c.getBool("global", "iteration_log", false);
        read_reconstruction(r);
        reconstruction_diags = c.getBool("global", "reconstruction_diags", false);
        read_local_trend(r);
        strips_enabled = c.getBool("strips", "enabled", false);
        use_only_for_mp = c.getBool("strips", "use_only_for_MP", false);
        autostrips = c.getBool("strips", "autostrips", false);
        if (!strips_enabled)
            use_single_strip();
        chisqr_ftol = c.getFloat("global", "chisqr_ftol", 0.01f);
        linmin_ftol = c.getFloat("global", "linmin_ftol", 0.01f);
        optimise_axle_distance = c.getBool("global", "optimise_axle_distance", false);
    });
}

void ORV_HxWeigh_Core::load_strip_conf()
{
    const std::string sig = signature("load_strip_conf");
    count_strips(sig);
    autostrips_applied = false;
    if (autostrips) {
        if (number_of_strips != 2) {
            log(orv_log::info, sig, "Autostrips are implemented only for two strips, will not do autostrips", false);
        } else {
            strip_factors = {{0.75f, 0.25f}, {0.25f, 0.75f}};
            autostrips_applied = true;
        }
    }
    if (autostrips_applied)
        return;
    if (number_of_strips > 1 && !dists) {
        log(orv_log::info, sig, "Missing distribution for at least one lane, will not use strips", false);
        number_of_strips = 1;
    }
    strip_factors_from_dists(sig);
}

// ---- one event ----------------------------------------------------------------------

int ORV_HxWeigh_Core::process_event()
{
    ORV_Event& ev = *event_data();
    const std::string sig = signature("process_event");
    const std::string base = base_name();
    // A channel the data does not hold is refused before anything of the event changes.
    for (const unsigned ch : channels)
        if (ch >= ev.acq_data.number_of_analogue_channels())
            ORV_THROW(std::out_of_range, "invalid vector<T> subscript");

    sampling_rate = ev.acq_data.sampling_rate();
    ev.confs.insert_or_assign(base, *conf);
    ev.weighed_vehicles.clear();
    remove_own_blocks(ev);
    // Positions become metres through the sampling rate.
    if (sampling_rate == 0) {
        log(orv_log::error, sig, "Sampling rate 0, cannot weigh vehicles", true);
        return 0;
    }

    size_t count = channels.size();
    std::set<uint32_t> bad;
    for (const unsigned ch : channels) {
        ORV_ACQ_Analogue_Data& a = ev.acq_data.a(ch);
        if (!a.is_valid(true)) {
            --count;
            bad.insert(ch + 1);
        } else {
            a.set_factor(mp_factors.factor(ch));
        }
    }
    if (count != channels.size()) {
        if (count == 0) {
            log(orv_log::notice, sig, "Invalid data or missing offset in too many channels, cannot weigh vehicles",
                true);
            return 0;
        }
        log(orv_log::notice, sig,
            "Invalid data or missing offset in channel(s) " + join_channel_numbers(bad, 0) + ", will compensate",
            false);
    }

    autostrips_applied = false;
    if (strips_enabled) {
        if (!dists && !autostrips) {
            log(orv_log::info, sig, "Missing " + base + ".dists and autostrips not enabled, will not use strips",
                false);
            use_single_strip();
        } else {
            load_strip_conf();
        }
    }
    const bool reconstruction = reconstruction_enabled && reconstruct != nullptr;
    if (reconstruction_enabled && !reconstruct)
        log(orv_log::info, sig, "Missing reconstruct.conf, will not reconstruct", false);

    int result = 0;
    bool illegal = false;
    std::vector<std::vector<ORV_Vehicle>> combinations;
    if (reconstruction) {
        combinations = reconstruction_combinations(ev.vehicles, illegal);
        if (illegal) {
            // The detected vehicles are weighed as they are.
            log(orv_log::error, sig, "Illegal rule in one of reconstruction items or forced in more than one vehicle",
                true);
            result = -1;
        }
    }

    float cs = 0.0f;
    bool negative = false;
    if (!reconstruction || illegal) {
        iteration_diag_blocks.clear();
        ev.weighed_vehicles = ev.vehicles;
        weigh_vehicles(cs, negative, false);
        // The next weighing starts a block of its own: this one moves into the event.
        ev.diagnostics.insert_or_assign(base, std::move(diags));
        for (auto& [k, block] : iteration_diag_blocks)
            ev.diagnostics.insert_or_assign(base + "." + k, std::move(block));
        iteration_diag_blocks.clear();
    } else {
        const size_t K = combinations.size();
        const float m = reconstruction_min_cs_improvement;
        float cs1 = FLT_MAX;
        float csb = FLT_MAX;
        std::vector<ORV_Vehicle> best;
        ORV_ACQ_Data best_diags;
        std::map<std::string, ORV_ACQ_Data> best_blocks;
        unsigned n = 0;
        for (size_t i = 0; i < K; ++i) {
            iteration_diag_blocks.clear();
            ev.weighed_vehicles = combinations[i];
            weigh_vehicles(cs, negative, K > 1);
            // The first run is always adopted and sets the figure to improve on.
            if (cs1 == FLT_MAX)
                cs1 = cs;
            const bool adopt = K == 1 || i == 0 || (cs < csb && (m == 0.0f || cs < (1.0f - m) * cs1));
            const bool keep_trial = reconstruction_diags && K > 1;
            if (adopt) {
                csb = cs;
                best = ev.weighed_vehicles;
                best_diags = diags;
                if (keep_trial)
                    best_blocks = iteration_diag_blocks;
                else
                    best_blocks = std::move(iteration_diag_blocks);
            }
            if (keep_trial) {
                const std::string run = run_name(n);
                ev.diagnostics.insert_or_assign(run, diags);
                for (const auto& [k, block] : iteration_diag_blocks)
                    ev.diagnostics.insert_or_assign(run + "|" + k, block);
                ++n;
                const bool initial = cs == cs1;
                log(orv_log::info, sig,
                    "Trial " + number(n - 1) + "/" + number(K - 1) + ", grp " + groups_of(ev.weighed_vehicles) +
                        ", cs " + Convert::float2str_g(cs, 4) +
                        (initial ? std::string() : " = " + std::to_string(percent_change(cs, cs1)) + "%") +
                        (initial ? ", initial" : adopt ? ", using" : ", discarding"),
                    false);
            }
        }
        ev.weighed_vehicles = best;
        ev.diagnostics.insert_or_assign(base, best_diags);
        if (!reconstruction_diags)
            for (const auto& [k, block] : best_blocks)
                ev.diagnostics.insert_or_assign(base + "|" + k, block);
        for (size_t i = 0; i < ev.vehicles.size() && i < ev.weighed_vehicles.size(); ++i)
            if (ev.vehicles[i].axles.size() != ev.weighed_vehicles[i].axles.size())
                ev.weighed_vehicles[i].flags |= vehicle_flag::reconstructed;
        iteration_diag_blocks.clear();
    }

    if (count != channels.size())
        for (ORV_Vehicle& v : ev.weighed_vehicles)
            v.flags |= vehicle_flag::compensated;
    ev.set_axle_channels(true);
    return result;
}

std::vector<std::vector<ORV_Vehicle>> ORV_HxWeigh_Core::reconstruction_combinations(
    const std::vector<ORV_Vehicle>& list, bool& illegal)
{
    illegal = false;
    if (list.empty() || !reconstruct)
        return {};
    std::vector<std::vector<ORV_Vehicle>> candidates;
    size_t total = 1;
    bool capped = false;
    for (const ORV_Vehicle& vehicle : list) {
        ORV_Reconstruct::Result r = reconstruct->apply(vehicle, *vehicle_classes, sampling_rate, true);
        if (r.second.second) {
            illegal = true;
            return {};
        }
        // The vehicle as detected comes first, before its variants.
        if (!r.second.first && !r.first.empty())
            std::rotate(r.first.begin(), r.first.end() - 1, r.first.end());
        // A vehicle without candidates stays as detected.
        if (r.first.empty())
            r.first.push_back(vehicle);
        candidates.push_back(std::move(r.first));
        const size_t k = candidates.back().size();
        if (total > max_combinations / k)
            capped = true;
        total = std::min(total * k, max_combinations + 1);
    }
    if (capped || total > max_combinations) {
        log(orv_log::notice, signature("process_event"),
            "Too many reconstruction combinations, weighing only the first " + number(max_combinations), false);
        total = max_combinations;
    }
    // Combination i: the digits of i in the mixed radix of the candidate counts, the last
    // vehicle's digit varying fastest.
    std::vector<std::vector<ORV_Vehicle>> combinations;
    combinations.reserve(total);
    for (size_t i = 0; i < total; ++i) {
        std::vector<ORV_Vehicle> combination(list.size());
        size_t rest = i;
        for (size_t v = list.size(); v-- > 0;) {
            combination[v] = candidates[v][rest % candidates[v].size()];
            rest /= candidates[v].size();
        }
        combinations.push_back(std::move(combination));
    }
    return combinations;
}

// ---- one weighing run -----------------------------------------------------------------

ORV_ACQ_Data ORV_HxWeigh_Core::fresh_block(const size_t& groups, const std::string& sum_label,
                                           const std::string& sum_description) const
{
    ORV_ACQ_Data block = block_template;
    block.add_a(static_cast<unsigned>(groups));
    block.a(2).set_label(sum_label);
    block.a(2).set_description(sum_description);
    return block;
}

void ORV_HxWeigh_Core::make_block_template()
{
    const ORV_ACQ_Data& data = event->acq_data;
    block_template = ORV_ACQ_Data(sampling_rate, 3, 2, data.number_of_samples(), ORV_ACQ_Data::no_block_number);
    block_template.set_timestamps(data.timestamps());
    block_template.a(0).set_label("sig");
    block_template.a(0).set_description("signal");
    block_template.a(0).v(signal);
    block_template.a(1).set_label("diff");
    block_template.a(1).set_description("difference between signal and ILs");
    block_template.d(0).set_label("on");
    block_template.d(0).set_description("on bridge");
    block_template.d(1).set_label("ax");
    block_template.d(1).set_description("axles used");
}

std::string ORV_HxWeigh_Core::iteration_key() const
{
    std::string it = std::to_string(iteration);
    if (it.size() < 3)
        it.insert(0, 3 - it.size(), '0');
    return number(interval_index + 1) + "|" + it;
}

void ORV_HxWeigh_Core::weigh_vehicles(float& cs, bool& negative_loads, const bool& reconstruction_trial)
{
    event = event_data();
    negative_loads = false;
    const std::string sig = signature("weigh_vehicles");
    std::vector<ORV_Vehicle>& vehicles = event->weighed_vehicles;
    const ORV_ACQ_Data& data = event->acq_data;
    const uint32_t n = data.number_of_samples();
    const float rate = static_cast<float>(sampling_rate);
    // Nothing of an earlier event stays in the block.
    diags = ORV_ACQ_Data();
    cs = 0.0f;

    unsigned highest = 0;
    std::vector<bool> weighable(vehicles.size(), true);
    for (size_t i = 0; i < vehicles.size(); ++i) {
        ORV_Vehicle& v = vehicles[i];
        highest = std::max(highest, v.lane);
        v.set_rcs(0.0f);
        // Positions on the bridge follow from the speed: a vehicle standing still has none.
        if (v.v() == 0.0f || !std::isfinite(v.v())) {
            weighable[i] = false;
            log(orv_log::info, sig,
                "Vehicle " + number(i + 1) + " in lane " + number(v.lane + 1) + " has speed 0, not weighed", false);
        }
    }
    ils.assign(size_t(highest) + 1, nullptr);
    for (unsigned lane = 0; lane <= highest; ++lane)
        ils[lane] = il_for(lane, 0);

    on_bridge.clear();
    for (size_t i = 0; i < vehicles.size(); ++i) {
        if (!weighable[i])
            continue;
        const ORV_Vehicle& v = vehicles[i];
        const ORV_IL& line = *ils[v.lane];
        const float on = (v.v() >= 0.0f ? line.xL() : line.xR()) / v.v() * rate;
        const float off = (v.v() >= 0.0f ? line.xR() : line.xL()) / v.v() * rate;
        for (const ORV_Axle& axle : v.axles)
            on_bridge.add(Intrvl<float>(axle.t() + on, axle.t() + off));
    }
    on_bridge.normalise();
    on_bridge.clip(Intrvl<float>(0.0f, static_cast<float>(n)));

    usable.clear();
    for (const unsigned ch : channels) {
        const ORV_ACQ_Analogue_Data& a = data.a(ch);
        if (!a.is_valid(true))
            continue;
        Channel c{ch, a.v(false)};
        const float o = a.offset(0);
        const float f = mp_factors.factor(ch);
        for (float& x : c.scaled)
            x = (x - o) * f;
        usable.push_back(std::move(c));
    }
    // Events without a usable channel are refused before they get here.
    if (usable.empty())
        return;
    const float n_valid = static_cast<float>(usable.size());
    signal.assign(n, 0.0f);
    for (const Channel& c : usable)
        for (uint32_t i = 0; i < n; ++i)
            signal[i] += c.scaled[i];
    for (float& x : signal)
        x /= n_valid;
    make_block_template();
    const auto raw_sum = [&](const uint32_t& i) {
        float sum = 0.0f;
        for (const Channel& c : usable)
            sum += c.scaled[i];
        return sum;
    };

    start_diags = true;
    interval_index = 0;
    float total = 0.0f;
    bool unclassified_seen = false;
    const bool trend_on = subtract_local_linear_trend_enabled && subtract_local_linear_trend > 0.0f;
    Powell<ORV_HxWeigh_Core> powell;
    for (size_t ii = 0; ii < on_bridge.size(); ++ii, ++interval_index) {
        const float a = on_bridge[ii].l();
        const float b = on_bridge[ii].r();
        const std::string k = number(interval_index + 1);

        // Axles of the interval by lane and time.
        std::vector<std::tuple<unsigned, float, size_t, size_t>> axles;
        std::set<unsigned> lanes;
        std::set<size_t> interval_vehicles;
        for (size_t vi = 0; vi < vehicles.size(); ++vi) {
            if (!weighable[vi])
                continue;
            const ORV_Vehicle& vehicle = vehicles[vi];
            for (size_t ai = 0; ai < vehicle.axles.size(); ++ai) {
                const float t = vehicle.axles[ai].t();
                if (t < a || t > b)
                    continue;
                axles.emplace_back(vehicle.lane, t, vi, ai);
                lanes.insert(vehicle.lane);
                if (interval_vehicles.insert(vi).second && vehicle.subclass == vehicle_classes->unclassified_vehicle_subclass())
                    unclassified_seen = true;
            }
        }
        std::sort(axles.begin(), axles.end());
        {
            // Axles of two vehicles in one sample each keep a load of their own.
            std::map<uint32_t, size_t> owner;
            for (const auto& [lane, t, vi, ai] : axles) {
                const auto [it, fresh] = owner.emplace(sample_of(t), vi);
                if (!fresh && it->second != vi) {
                    log(orv_log::info, sig,
                        "Axles of more than one vehicle at sample " + number(it->first) + " in interval " + k +
                            ", weighing each",
                        false);
                    break;
                }
            }
        }

        single_strip = number_of_strips == 1 || (use_only_for_mp && lanes.size() == 1);
        for (const unsigned lane : lanes) {
            if (single_strip)
                break;
            // A lane beyond the rows of the strip factors has no factors either.
            if (!dists || dists->distributions.count(lane) == 0 || lane >= strip_factors.size() ||
                strip_factors[lane].size() < number_of_strips) {
                single_strip = true;
                log(orv_log::info, sig,
                    "Missing data for lane " + number(lane + 1) + " distribution, will not use strips", false);
            }
        }

        load_groups.clear();
        group_axles.clear();
        for (size_t i = 0; i < axles.size(); ++i) {
            const auto& [lane, t, vi, ai] = axles[i];
            bool opens = i == 0 || std::get<0>(axles[i - 1]) != lane;
            if (!opens) {
                const auto& [pl, pt, pvi, pai] = axles[i - 1];
                const float spacing = std::fabs(vehicles[vi].v()) *
                                      static_cast<float>(double(sample_of(t)) - double(sample_of(pt))) / rate;
                // Axles of different vehicles never share a load.
                opens = spacing > autogroup || (reconstruction_disables_autogroup && reconstruction_trial) ||
                        pvi != vi;
            }
            if (opens)
                load_groups.emplace_back();
            load_groups.back().emplace_back(vi, ai);
            group_axles.push_back({load_groups.size() - 1, vi, t, vehicles[vi].v(), lane});
        }
        if (load_groups.empty()) {
            log(orv_log::info, sig, "No axle in interval " + k + ", nothing to weigh", false);
            continue;
        }

        ORV_Interpolating_Vector trend;
        if (trend_on) {
            const float T = rate * subtract_local_linear_trend;
            const auto level = [&](const float& w0, const float& w1) {
                float sum = 0.0f;
                for (float j = w0; j < w1; j += 1.0f)
                    sum += raw_sum(sample_of(j));
                return sum / T;
            };
            const float nf = static_cast<float>(n);
            const float left = level(std::max(a - T, 0.0f), std::min(a, nf));
            const float right = level(std::max(b, 0.0f), std::min(b + T, nf));
            trend = ORV_Interpolating_Vector({left, right}, b - a, a);
        }
        const auto trend_at = [&](const float& j) { return trend_on && b > a ? trend.y(j, true, false) : 0.0f; };

        points.clear();
        values.clear();
        const uint32_t S = single_strip ? 1u : number_of_strips;
        std::vector<std::vector<std::pair<size_t, float>>> strip_weights(S);
        if (!single_strip)
            for (uint32_t s = 0; s < S; ++s)
                for (const auto& [ch, pct] : strips.strips[s])
                    for (size_t u = 0; u < usable.size(); ++u)
                        if (usable[u].index == ch)
                            strip_weights[s].emplace_back(u, static_cast<float>(pct) * 0.01f);
        for (uint32_t step = 0;; ++step) {
            const float j = a + static_cast<float>(step);
            if (!(j < b))
                break;
            // The step reads sample i: the trend and the lines are taken at its time,
            // not at the fraction of the interval's start that the step carries.
            const uint32_t i = sample_of(j);
            const float ti = static_cast<float>(i);
            const float tr = trend_at(ti);
            for (uint32_t s = 0; s < S; ++s) {
                float raw = 0.0f;
                if (single_strip)
                    raw = raw_sum(i);
                else
                    for (const auto& [u, w] : strip_weights[s])
                        raw += usable[u].scaled[i] * w;
                points.emplace_back(s, ti);
                values.push_back((raw - tr) / n_valid);
            }
        }
        if (points.empty()) {
            log(orv_log::info, sig, "Interval " + k + " has no length, nothing to weigh", false);
            continue;
        }

        const size_t U = load_groups.size();
        const bool strip_vars = !single_strip && autostrips_applied;
        std::vector<float> p(U, 0.0f);
        if (strip_vars) {
            p.push_back(Convert::to_unbounded(0.75f, strip_range));
            p.push_back(Convert::to_unbounded(0.75f, strip_range));
        }
        if (optimise_axle_distance)
            p.push_back(Convert::to_unbounded(0.0f, stretch_range));
        std::vector<std::vector<float>> xi(p.size(), std::vector<float>(p.size(), 0.0f));
        for (size_t d = 0; d < p.size(); ++d)
            xi[d][d] = 1.0f;

        if (iteration_log)
            log(orv_log::info, sig,
                "chisqr_ftol=" + Convert::float2str_g(chisqr_ftol, 6) +
                    " linmin_ftol=" + Convert::float2str_g(linmin_ftol, 6),
                false);
        iteration = 0;
        final_evaluation = false;
        il_values_ready = false;
        int iter = 0;
        float fret = 0.0f;
        powell.powell(*this, p, xi, chisqr_ftol, linmin_ftol, iter, fret, false);
        final_evaluation = true;
        funcs(p, -1);
        final_evaluation = false;
        total += fret;

        float inverse_speeds = 0.0f;
        for (const Group_Axle& g : group_axles)
            inverse_speeds += 1.0f / std::fabs(g.v);
        for (size_t g = 0; g < U; ++g)
            for (const auto& [vi, ai] : load_groups[g]) {
                ORV_Axle& axle = vehicles[vi].axles[ai];
                axle.bw = p[g] * p[g];
                axle.rcs = fret / std::fabs(vehicles[vi].v()) / inverse_speeds;
            }
        if (interval_vehicles.size() > 1)
            for (const size_t vi : interval_vehicles)
                vehicles[vi].flags |= vehicle_flag::multiple_presence;

        if (lanes.size() == 1 && !unclassified_seen && usable.size() == channels.size())
            write_distribution(a, b, *lanes.begin());
    }

    for (ORV_Vehicle& vehicle : vehicles)
        vehicle.set_rcs(std::fabs(vehicle.v()) * vehicle.rcs());
    cs = total;
}

float ORV_HxWeigh_Core::funcs(const std::vector<float>& p, const int& /*direction*/)
{
    const size_t U = load_groups.size();
    const bool strip_vars = !single_strip && autostrips_applied;
    float f0 = 0.0f;
    float f1 = 0.0f;
    if (strip_vars) {
        f1 = Convert::to_bounded(p[U], strip_range);
        f0 = Convert::to_bounded(p[U + 1], strip_range);
        strip_factors[0][0] = f0;
        strip_factors[0][1] = 1.0f - f0;
        strip_factors[1][1] = f1;
        strip_factors[1][0] = 1.0f - f1;
    }

    ORV_ACQ_Data temporary;
    ORV_ACQ_Data* block = nullptr;
    uint32_t base = 2;
    std::string label_prefix;
    const std::string k = number(interval_index + 1);
    if (final_evaluation && start_diags) {
        diags = fresh_block(U, k + "sum", "sum of ILs for IL" + k);
        block = &diags;
        label_prefix = k;
    } else if (!final_evaluation && iteration_diags) {
        temporary = fresh_block(U, "sum", "sum of ILs");
        block = &temporary;
    } else if (final_evaluation) {
        base = diags.add_a(static_cast<unsigned>(U + 1));
        diags.a(base).set_label(k + "sum");
        diags.a(base).set_description("sum of ILs for IL" + k);
        block = &diags;
        label_prefix = k;
    }
    if (block) {
        block->d(0).intervals().add(Intrvl<float>(points.front().second, points.back().second));
        for (size_t g = 0; g < U; ++g)
            block->a(base + 1 + g).set_label(label_prefix + (load_groups[g].size() == 1 ? "ax" : "gr") + number(g + 1));
        if (points.size() > 1)
            for (const Group_Axle& a : group_axles)
                block->d(1).intervals().add(Intrvl<float>(a.t, a.t + 1.0f));
    }

    const float rate = static_cast<float>(sampling_rate);
    const size_t A = group_axles.size();
    const float t_first = group_axles.front().t;
    const float t_last = group_axles.back().t;
    float D = 0.0f;
    if (optimise_axle_distance)
        D = Convert::to_bounded(p.back(), stretch_range);
    const bool stretch = optimise_axle_distance && t_first != t_last;
    // With the axle positions fixed the line values are the same in every evaluation.
    if (!stretch && !il_values_ready) {
        il_values.resize(points.size() * A);
        for (size_t i = 0; i < points.size(); ++i)
            for (size_t q = 0; q < A; ++q) {
                const Group_Axle& a = group_axles[q];
                il_values[i * A + q] = ils[a.lane]->y(a.v * (points[i].second - a.t) / rate);
            }
        il_values_ready = true;
    }

    float chi2 = 0.0f;
    std::vector<float> contribution(U);
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& [s, t] = points[i];
        std::fill(contribution.begin(), contribution.end(), 0.0f);
        float model = 0.0f;
        for (size_t q = 0; q < A; ++q) {
            const Group_Axle& a = group_axles[q];
            float line = 0.0f;
            if (stretch)
                line = ils[a.lane]->y(a.v * (t - a.t) / rate + D * (a.t - t_first) / (t_last - t_first));
            else
                line = il_values[i * A + q];
            const float c = p[a.group] * p[a.group] * line;
            const float F = single_strip ? 1.0f : strip_factors[a.lane][s];
            model += c * F;
            contribution[a.group] += c;
        }
        const float d = values[i] - model;
        chi2 += d * d;
        // The interval's samples of the block's channels, written in place.
        if (block) {
            const uint32_t j = sample_of(t);
            float sum = 0.0f;
            for (size_t g = 0; g < U; ++g) {
                block->a(base + 1 + static_cast<uint32_t>(g))[j] = contribution[g];
                sum += contribution[g];
            }
            block->a(base)[j] = sum;
            block->a(1)[j] = d;
        }
    }

    if (!final_evaluation && iteration_diags)
        iteration_diag_blocks.insert_or_assign(iteration_key(), std::move(temporary));
    if (!final_evaluation && iteration_log) {
        std::ostringstream text;
        const size_t squares = strip_vars ? p.size() - 2 : p.size();
        for (size_t i = 0; i < squares; ++i)
            text << (i ? " " : "") << p[i] * p[i];
        if (strip_vars)
            text << " " << Convert::float2str_g(f0, 6) << " " << Convert::float2str_g(f1, 6);
        log(orv_log::info, signature("funcs"), "Iteration " + iteration_key() + ": " + text.str(), false);
    }
    if (final_evaluation)
        start_diags = false;
    ++iteration;
    return chi2;
}

void ORV_HxWeigh_Core::write_distribution(const float& a, const float& b, const unsigned& lane)
{
    const ORV_ACQ_Data& data = event->acq_data;
    const uint32_t n = data.number_of_samples();
    if (n == 0)
        return;
    const uint32_t first = std::min(sample_of(a), n - 1);
    const uint32_t last = std::min(sample_of(b), n - 1);
    const float step = 1.0f / static_cast<float>(sampling_rate);
    ORV_Distribution distribution;
    for (const unsigned ch : channels) {
        const ORV_ACQ_Analogue_Data& channel = data.a(ch);
        const float o = channel.offset(0);
        std::vector<float> samples = channel.slice(first, last).v(false);
        for (float& x : samples)
            x -= o;
        distribution.values[ch] = trapezoid_integral(vector_abs(samples), step);
    }
    auto saved = std::make_unique<ORV_Distributions>();
    saved->distributions[lane] = distribution;
    saved->set_filename(data.timestamp(first, false).date_time_string("-", true) + "." +
                        ORV_Distributions::static_class_name());
    auto average = std::make_unique<ORV_Distributions>(*saved);
    average->set_filename("average." + ORV_Distributions::static_class_name());
    oru()->put(oru_tag::save, std::move(saved));
    oru()->put(oru_tag::add_to_average, std::move(average));
}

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
#include "workers/orv_weigh_steps.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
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
    return load_conf_frame(conf, c, signature(weigh_log::load_conf), [&](Conf_Reader& r) {
        read_channels_and_autogroup(r);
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
    const std::string sig = signature(weigh_log::load_strip_conf);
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
    const std::string sig = signature(weigh_log::process_event);
    const std::string base = base_name();
    sampling_rate = ev.acq_data.sampling_rate();
    ev.confs.insert_or_assign(base, *conf);
    ev.weighed_vehicles.clear();
    remove_own_blocks(ev);
    // Channels in ascending order: a usable one takes its factor, an unusable one is counted
    // bad, and one the data does not hold throws as the channel access would, after the
    // preparation above and the factors of the channels before it.
    std::set<uint32_t> bad;
    for (const unsigned ch : channels) {
        if (ch >= ev.acq_data.number_of_analogue_channels())
            ORV_THROW(std::out_of_range, "invalid vector<T> subscript");
        ORV_ACQ_Analogue_Data& a = ev.acq_data.a(ch);
        if (a.is_valid(true))
            a.set_factor(mp_factors.factor(ch));
        else
            bad.insert(ch + 1);
    }
    const size_t count = channels.size() - bad.size();
    // Positions become metres through the sampling rate.
    if (sampling_rate == 0) {
        log(orv_log::error, sig, "Sampling rate 0, cannot weigh vehicles", true);
        return 0;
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

    if (!reconstruction || illegal) {
        ev.weighed_vehicles = ev.vehicles;
        Weighing w = weigh_vehicles(false);
        ev.diagnostics.insert_or_assign(base, std::move(w.diags));
        for (auto& [k, block] : w.iteration_blocks)
            ev.diagnostics.insert_or_assign(base + "." + k, std::move(block));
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
            ev.weighed_vehicles = combinations[i];
            Weighing w = weigh_vehicles(K > 1);
            const float cs = w.cs;
            // The first run is always adopted and sets the figure to improve on.
            if (cs1 == FLT_MAX)
                cs1 = cs;
            const bool adopt = K == 1 || i == 0 || (cs < csb && (m == 0.0f || cs < (1.0f - m) * cs1));
            const bool keep_trial = reconstruction_diags && K > 1;
            if (adopt) {
                csb = cs;
                best = ev.weighed_vehicles;
                best_diags = w.diags;
                if (keep_trial)
                    best_blocks = w.iteration_blocks;
                else
                    best_blocks = std::move(w.iteration_blocks);
            }
            if (keep_trial) {
                const std::string run = run_name(n);
                ev.diagnostics.insert_or_assign(run, w.diags);
                for (const auto& [k, block] : w.iteration_blocks)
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
        log(orv_log::notice, signature(weigh_log::process_event),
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

namespace {

// A block of the diagnostics shape for an interval of `groups` load groups: a copy of
// the template (a new block would read the clock) with a channel for the sum and one
// for each group.
ORV_ACQ_Data fresh_block(const ORV_ACQ_Data& block_template, const size_t& groups, const std::string& sum_label,
                         const std::string& sum_description)
{
    ORV_ACQ_Data block = block_template;
    block.add_a(static_cast<unsigned>(groups));
    block.a(2).set_label(sum_label);
    block.a(2).set_description(sum_description);
    return block;
}

} // namespace

// The working state of one weighing run over the event's second vehicle list.
struct ORV_HxWeigh_Core::Run {
    Run(ORV_Event& e, const unsigned& sampling_rate)
        : event(e), vehicles(e.weighed_vehicles), rate(static_cast<float>(sampling_rate)),
          n(e.acq_data.number_of_samples())
    {
    }

    // The usable channels' sum at sample i.
    float raw_sum(const uint32_t& i) const
    {
        float sum = 0.0f;
        for (const weigh_steps::Channel& c : usable)
            sum += c.scaled[i];
        return sum;
    }

    ORV_Event& event;
    std::vector<ORV_Vehicle>& vehicles;
    const float rate;
    const uint32_t n;
    std::vector<bool> weighable;
    // The line of each lane, up to the highest lane of a vehicle.
    std::vector<const ORV_IL*> ils;
    Intervals<float> on_bridge;
    std::vector<weigh_steps::Channel> usable;
    // The mean of the usable channels.
    std::vector<float> signal;
    // The channels every fresh block starts with: "sig", "diff", the sum, "on" and "ax".
    ORV_ACQ_Data block_template;
    // Once an unclassified vehicle has been seen no interval gives a distribution.
    bool unclassified_seen = false;
    // The first interval weighed starts the block.
    bool diags_started = false;
    Weighing result;
};

// The misfit of one interval as a function of the variables: one u per load group (its
// load is u squared), the two lanes' shares of their own strip when the strips are
// automatic, and the stretch of the axle positions when that is optimised. Each call
// from the search counts as an evaluation; with a trace it leaves a block or a log line.
struct ORV_HxWeigh_Core::Interval_Fit {
    struct Axle {
        size_t group;
        float t;
        float v;
        unsigned lane;
    };
    struct Trace {
        const ORV_ACQ_Data* block_template = nullptr; // set: each evaluation leaves a block
        std::map<std::string, ORV_ACQ_Data>* blocks = nullptr;
        std::function<void(const std::string&)> log; // set: each evaluation logs its variables
    };

    float operator()(const std::vector<float>& p, const int& /*changed*/)
    {
        float chi2 = 0.0f;
        if (trace.block_template) {
            ORV_ACQ_Data block = fresh_block(*trace.block_template, groups.size(), "sum", "sum of ILs");
            label_block(block, 2, std::string());
            chi2 = misfit(p, &block, 2);
            trace.blocks->insert_or_assign(evaluation_key(), std::move(block));
        } else {
            chi2 = misfit(p, nullptr, 0);
        }
        if (trace.log)
            trace.log("Iteration " + evaluation_key() + ": " + variables_text(p));
        ++evaluations;
        return chi2;
    }

    // The summed squared difference; with a block, the interval's samples of its
    // channels from base on (sum, then each group's contribution) and of "diff".
    float misfit(const std::vector<float>& p, ORV_ACQ_Data* block, const uint32_t& base)
    {
        const size_t U = groups.size();
        if (strip_vars) {
            const auto [f0, f1] = strip_shares(p);
            factors[0][0] = f0;
            factors[0][1] = 1.0f - f0;
            factors[1][1] = f1;
            factors[1][0] = 1.0f - f1;
        }
        const size_t A = axles.size();
        const float t_first = axles.front().t;
        const float t_last = axles.back().t;
        const float D = stretch_var ? Convert::to_bounded(p.back(), stretch_range) : 0.0f;
        const bool stretch = stretch_var && t_first != t_last;
        // With the axle positions fixed the line values are the same in every evaluation.
        if (!stretch && il_values.empty()) {
            il_values.resize(points.size() * A);
            for (size_t i = 0; i < points.size(); ++i)
                for (size_t q = 0; q < A; ++q) {
                    const Axle& a = axles[q];
                    il_values[i * A + q] = (*ils)[a.lane]->y(a.v * (points[i].second - a.t) / rate);
                }
        }

        float chi2 = 0.0f;
        std::vector<float> contribution(U);
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& [s, t] = points[i];
            std::fill(contribution.begin(), contribution.end(), 0.0f);
            float model = 0.0f;
            for (size_t q = 0; q < A; ++q) {
                const Axle& a = axles[q];
                float line = 0.0f;
                if (stretch)
                    line = (*ils)[a.lane]->y(a.v * (t - a.t) / rate + D * (a.t - t_first) / (t_last - t_first));
                else
                    line = il_values[i * A + q];
                const float c = p[a.group] * p[a.group] * line;
                const float F = single_strip ? 1.0f : factors[a.lane][s];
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
        return chi2;
    }

    // The interval on "on", the groups' labels (prefix, "ax" or "gr", number) from base + 1
    // on and, with more than one point, the axles on "ax".
    void label_block(ORV_ACQ_Data& block, const uint32_t& base, const std::string& prefix) const
    {
        block.d(0).intervals().add(Intrvl<float>(points.front().second, points.back().second));
        for (size_t g = 0; g < groups.size(); ++g)
            block.a(base + 1 + static_cast<uint32_t>(g))
                .set_label(prefix + (groups[g].size() == 1 ? "ax" : "gr") + number(g + 1));
        if (points.size() > 1)
            for (const Axle& a : axles)
                block.d(1).intervals().add(Intrvl<float>(a.t, a.t + 1.0f));
    }

    // (f0, f1): the shares of lanes 1 and 2 on their own strips.
    std::pair<float, float> strip_shares(const std::vector<float>& p) const
    {
        const size_t U = groups.size();
        return {Convert::to_bounded(p[U + 1], strip_range), Convert::to_bounded(p[U], strip_range)};
    }

    // The loads, then with automatic strips the two shares.
    std::string variables_text(const std::vector<float>& p) const
    {
        std::ostringstream text;
        const size_t squares = strip_vars ? p.size() - 2 : p.size();
        for (size_t i = 0; i < squares; ++i)
            text << (i ? " " : "") << p[i] * p[i];
        if (strip_vars) {
            const auto [f0, f1] = strip_shares(p);
            text << " " << Convert::float2str_g(f0, 6) << " " << Convert::float2str_g(f1, 6);
        }
        return text.str();
    }

    // Interval number (from 1) "|" evaluation number (at least three digits).
    std::string evaluation_key() const
    {
        std::string it = std::to_string(evaluations);
        if (it.size() < 3)
            it.insert(0, 3 - it.size(), '0');
        return number(interval + 1) + "|" + it;
    }

    size_t interval = 0;
    const std::vector<const ORV_IL*>* ils = nullptr;
    std::vector<std::vector<weigh_steps::Axle_Ref>> groups;
    std::vector<Axle> axles;
    std::vector<Point> points;
    std::vector<float> values;
    float rate = 0.0f;
    bool single_strip = true;
    bool strip_vars = false;
    bool stretch_var = false;
    std::vector<std::vector<float>> factors;
    Trace trace;
    int32_t evaluations = 0;

private:
    std::vector<float> il_values;
};

ORV_HxWeigh_Core::Weighing ORV_HxWeigh_Core::weigh_vehicles(const bool& reconstruction_trial)
{
    Run run(*event_data(), sampling_rate);
    mark_standing_vehicles(run);
    find_intervals(run);
    // Events without a usable channel are refused before they get here.
    if (!take_signal(run))
        return std::move(run.result);
    for (size_t i = 0; i < run.on_bridge.size(); ++i)
        weigh_interval(run, i, reconstruction_trial);
    weigh_steps::finish_rcs(run.vehicles);
    return std::move(run.result);
}

void ORV_HxWeigh_Core::mark_standing_vehicles(Run& run)
{
    const std::string sig = signature(weigh_log::weigh_vehicles);
    run.weighable = weigh_steps::weighable(run.vehicles);
    unsigned highest = 0;
    for (size_t i = 0; i < run.vehicles.size(); ++i) {
        ORV_Vehicle& v = run.vehicles[i];
        highest = std::max(highest, v.lane);
        v.set_rcs(0.0f);
        if (!run.weighable[i])
            log(orv_log::info, sig, weigh_steps::standing_text(i, v), false);
    }
    run.ils.assign(size_t(highest) + 1, nullptr);
    for (unsigned lane = 0; lane <= highest; ++lane)
        run.ils[lane] = il_for(lane, 0);
}

void ORV_HxWeigh_Core::find_intervals(Run& run) const
{
    std::vector<Intrvl<float>> extent;
    for (const ORV_IL* line : run.ils)
        extent.emplace_back(line->xL(), line->xR());
    run.on_bridge = weigh_steps::on_bridge(run.vehicles, run.weighable, extent, run.rate, run.n);
}

bool ORV_HxWeigh_Core::take_signal(Run& run) const
{
    const ORV_ACQ_Data& data = run.event.acq_data;
    run.usable = weigh_steps::usable_channels(data, channels, [this](unsigned ch) { return mp_factors.factor(ch); });
    if (run.usable.empty())
        return false;
    const float n_valid = static_cast<float>(run.usable.size());
    run.signal.assign(run.n, 0.0f);
    for (const weigh_steps::Channel& c : run.usable)
        for (uint32_t i = 0; i < run.n; ++i)
            run.signal[i] += c.scaled[i];
    for (float& x : run.signal)
        x /= n_valid;

    ORV_ACQ_Data& t = run.block_template;
    t = ORV_ACQ_Data(sampling_rate, 3, 2, run.n, ORV_ACQ_Data::no_block_number);
    t.set_timestamps(data.timestamps());
    t.a(0).set_label("sig");
    t.a(0).set_description("signal");
    t.a(0).v(run.signal);
    t.a(1).set_label("diff");
    t.a(1).set_description("difference between signal and ILs");
    t.d(0).set_label("on");
    t.d(0).set_description("on bridge");
    t.d(1).set_label("ax");
    t.d(1).set_description("axles used");
    return true;
}

bool ORV_HxWeigh_Core::interval_single_strip(const std::set<unsigned>& lanes)
{
    if (number_of_strips == 1 || (use_only_for_mp && lanes.size() == 1))
        return true;
    unsigned lane = 0;
    if (!weigh_steps::lane_without_strip_factors(lanes, dists.get(), strip_factors, number_of_strips, lane))
        return false;
    log(orv_log::info, signature(weigh_log::weigh_vehicles), weigh_steps::missing_strips_text(lane), false);
    return true;
}

void ORV_HxWeigh_Core::weigh_interval(Run& run, const size_t& index, const bool& reconstruction_trial)
{
    const std::string sig = signature(weigh_log::weigh_vehicles);
    const float a = run.on_bridge[index].l();
    const float b = run.on_bridge[index].r();
    const std::string k = number(index + 1);
    std::vector<ORV_Vehicle>& vehicles = run.vehicles;

    const weigh_steps::Interval_Axles found = weigh_steps::interval_axles(vehicles, run.weighable, a, b, false);
    for (const size_t vi : found.vehicles)
        if (vehicles[vi].subclass == vehicle_classes->unclassified_vehicle_subclass())
            run.unclassified_seen = true;
    {
        // Axles of two vehicles in one sample each keep a load of their own.
        std::map<uint32_t, size_t> owner;
        for (const weigh_steps::Interval_Axle& axle : found.axles) {
            const auto [it, fresh] = owner.emplace(sample_of(axle.t), axle.vehicle);
            if (!fresh && it->second != axle.vehicle) {
                log(orv_log::info, sig,
                    "Axles of more than one vehicle at sample " + number(it->first) + " in interval " + k +
                        ", weighing each",
                    false);
                break;
            }
        }
    }

    Interval_Fit fit;
    fit.interval = index;
    fit.ils = &run.ils;
    fit.rate = run.rate;
    fit.single_strip = interval_single_strip(found.lanes);
    fit.strip_vars = !fit.single_strip && autostrips_applied;
    fit.stretch_var = optimise_axle_distance;
    fit.factors = strip_factors;
    // Axles of different vehicles never share a load.
    fit.groups = weigh_steps::load_groups(
        found.axles, vehicles, run.rate,
        {autogroup, reconstruction_disables_autogroup && reconstruction_trial, true, true});
    if (fit.groups.empty()) {
        log(orv_log::info, sig, "No axle in interval " + k + ", nothing to weigh", false);
        return;
    }
    for (size_t g = 0; g < fit.groups.size(); ++g)
        for (const auto& [vi, ai] : fit.groups[g])
            fit.axles.push_back({g, vehicles[vi].axles[ai].t(), vehicles[vi].v(), vehicles[vi].lane});

    interval_points(run, a, b, fit);
    if (fit.points.empty()) {
        log(orv_log::info, sig, "Interval " + k + " has no length, nothing to weigh", false);
        return;
    }

    std::vector<float> p;
    float minimum = 0.0f;
    minimise(run, fit, p, minimum);
    record_interval(run, fit, p);
    run.result.cs += minimum;

    for (size_t g = 0; g < fit.groups.size(); ++g)
        for (const auto& [vi, ai] : fit.groups[g])
            vehicles[vi].axles[ai].bw = p[g] * p[g];
    weigh_steps::share_rcs(vehicles, fit.groups, minimum);
    weigh_steps::flag_multiple_presence(vehicles, found.vehicles);

    if (found.lanes.size() == 1 && !run.unclassified_seen && run.usable.size() == channels.size())
        write_distribution(run, a, b, *found.lanes.begin());
}

void ORV_HxWeigh_Core::interval_points(const Run& run, const float& a, const float& b, Interval_Fit& fit) const
{
    // hxweigh's local trend is its own (not weigh_steps' trend windows): plain means over
    // the nominal window lengths at the interval's ends, without the max-delta test.
    const bool trend_on = subtract_local_linear_trend_enabled && subtract_local_linear_trend > 0.0f;
    ORV_Interpolating_Vector trend;
    if (trend_on) {
        const float T = run.rate * subtract_local_linear_trend;
        const auto level = [&](const float& w0, const float& w1) {
            float sum = 0.0f;
            for (float j = w0; j < w1; j += 1.0f)
                sum += run.raw_sum(sample_of(j));
            return sum / T;
        };
        const float nf = static_cast<float>(run.n);
        const float left = level(std::max(a - T, 0.0f), std::min(a, nf));
        const float right = level(std::max(b, 0.0f), std::min(b + T, nf));
        trend = ORV_Interpolating_Vector({left, right}, b - a, a);
    }
    const auto trend_at = [&](const float& j) { return trend_on && b > a ? trend.y(j, true, false) : 0.0f; };

    const float n_valid = static_cast<float>(run.usable.size());
    const uint32_t S = fit.single_strip ? 1u : number_of_strips;
    std::vector<std::vector<std::pair<size_t, float>>> strip_weights(S);
    if (!fit.single_strip)
        for (uint32_t s = 0; s < S; ++s)
            for (const auto& [ch, pct] : strips.strips[s])
                for (size_t u = 0; u < run.usable.size(); ++u)
                    if (run.usable[u].index == ch)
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
            if (fit.single_strip)
                raw = run.raw_sum(i);
            else
                for (const auto& [u, w] : strip_weights[s])
                    raw += run.usable[u].scaled[i] * w;
            fit.points.emplace_back(s, ti);
            fit.values.push_back((raw - tr) / n_valid);
        }
    }
}

void ORV_HxWeigh_Core::minimise(Run& run, Interval_Fit& fit, std::vector<float>& p, float& minimum)
{
    p.assign(fit.groups.size(), 0.0f);
    if (fit.strip_vars) {
        p.push_back(Convert::to_unbounded(0.75f, strip_range));
        p.push_back(Convert::to_unbounded(0.75f, strip_range));
    }
    if (fit.stretch_var)
        p.push_back(Convert::to_unbounded(0.0f, stretch_range));
    std::vector<std::vector<float>> xi(p.size(), std::vector<float>(p.size(), 0.0f));
    for (size_t d = 0; d < p.size(); ++d)
        xi[d][d] = 1.0f;

    if (iteration_diags) {
        fit.trace.block_template = &run.block_template;
        fit.trace.blocks = &run.result.iteration_blocks;
    }
    if (iteration_log) {
        log(orv_log::info, signature(weigh_log::weigh_vehicles),
            "chisqr_ftol=" + Convert::float2str_g(chisqr_ftol, 6) +
                " linmin_ftol=" + Convert::float2str_g(linmin_ftol, 6),
            false);
        fit.trace.log = [this](const std::string& text) {
            log(orv_log::info, signature(weigh_log::funcs), text, false);
        };
    }
    int iter = 0;
    Powell<Interval_Fit> powell;
    powell.powell(fit, p, xi, chisqr_ftol, linmin_ftol, iter, minimum, false);
}

void ORV_HxWeigh_Core::record_interval(Run& run, Interval_Fit& fit, const std::vector<float>& p) const
{
    const std::string k = number(fit.interval + 1);
    const size_t U = fit.groups.size();
    ORV_ACQ_Data& diags = run.result.diags;
    uint32_t base = 2;
    if (!run.diags_started) {
        diags = fresh_block(run.block_template, U, k + "sum", "sum of ILs for IL" + k);
        run.diags_started = true;
    } else {
        base = diags.add_a(static_cast<unsigned>(U + 1));
        diags.a(base).set_label(k + "sum");
        diags.a(base).set_description("sum of ILs for IL" + k);
    }
    fit.label_block(diags, base, k);
    fit.misfit(p, &diags, base);
}

void ORV_HxWeigh_Core::write_distribution(const Run& run, const float& a, const float& b, const unsigned& lane) const
{
    const ORV_ACQ_Data& data = run.event.acq_data;
    const uint32_t n = run.n;
    if (n == 0)
        return;
    const uint32_t first = std::min(sample_of(a), n - 1);
    const uint32_t last = std::min(sample_of(b), n - 1);
    auto saved = std::make_unique<ORV_Distributions>();
    saved->distributions[lane] = weigh_steps::interval_distribution(data, channels, first, last, run.rate,
                                                                    weigh_steps::Spread::area, b - a);
    saved->set_filename(data.timestamp(first, false).date_time_string("-", true) + "." +
                        ORV_Distributions::static_class_name());
    auto average = std::make_unique<ORV_Distributions>(*saved);
    average->set_filename("average." + ORV_Distributions::static_class_name());
    oru()->put(oru_tag::save, std::move(saved));
    oru()->put(oru_tag::add_to_average, std::move(average));
}

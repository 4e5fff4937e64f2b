#include "workers/orv_weigh_steps.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_vehicle.h"
#include "workers/orv_weigh_core_base.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace weigh_steps {

namespace {

uint32_t sample_of(const float& x)
{
    return x <= 0.0f ? 0u : static_cast<uint32_t>(x);
}

} // namespace

std::set<uint32_t> invalid_channels(const ORV_ACQ_Data& data, const std::set<unsigned>& channels)
{
    std::set<uint32_t> bad;
    for (const unsigned ch : channels)
        if (!data.a(ch).is_valid(true))
            bad.insert(ch + 1);
    return bad;
}

std::vector<Channel> usable_channels(const ORV_ACQ_Data& data, const std::set<unsigned>& channels,
                                     const std::function<float(unsigned)>& factor)
{
    std::vector<Channel> usable;
    for (const unsigned ch : channels) {
        const ORV_ACQ_Analogue_Data& a = data.a(ch);
        if (!a.is_valid(true))
            continue;
        const float o = a.offset(0);
        const float f = factor(ch);
        const std::span<const float> samples = a.samples();
        Channel& c = usable.emplace_back(ch, std::vector<float>(samples.begin(), samples.end()));
        for (float& x : c.scaled)
            x = (x - o) * f;
    }
    return usable;
}

std::vector<bool> weighable(const std::vector<ORV_Vehicle>& vehicles)
{
    std::vector<bool> result(vehicles.size(), true);
    for (size_t i = 0; i < vehicles.size(); ++i)
        if (vehicles[i].v() == 0.0f || !std::isfinite(vehicles[i].v()))
            result[i] = false;
    return result;
}

std::string standing_text(const size_t& i, const ORV_Vehicle& vehicle)
{
    return "Vehicle " + std::to_string(i + 1) + " in lane " + std::to_string(vehicle.lane + 1) +
           " has speed 0, not weighed";
}

bool lane_without_strip_factors(const std::set<unsigned>& lanes, const ORV_Distributions* dists,
                                const std::vector<std::vector<float>>& strip_factors, const unsigned& number_of_strips,
                                unsigned& lane)
{
    if (number_of_strips == 1)
        return false;
    for (const unsigned l : lanes) {
        // A lane beyond the rows of the strip factors has no factors either.
        if (!dists || dists->distributions.count(l) == 0 || l >= strip_factors.size() ||
            strip_factors[l].size() < number_of_strips) {
            lane = l;
            return true;
        }
    }
    return false;
}

std::string missing_strips_text(const unsigned& lane)
{
    return "Missing data for lane " + std::to_string(lane + 1) + " distribution, will not use strips";
}

Intervals<float> on_bridge(const std::vector<ORV_Vehicle>& vehicles, const std::vector<bool>& weighable,
                           const std::vector<Intrvl<float>>& lane_extent, const float& rate, const uint32_t& n)
{
    Intervals<float> on;
    for (size_t i = 0; i < vehicles.size(); ++i) {
        if (!weighable[i])
            continue;
        const ORV_Vehicle& v = vehicles[i];
        const Intrvl<float>& extent = lane_extent[v.lane];
        for (const ORV_Axle& axle : v.axles) {
            const float a = axle.t() + extent.l() / v.v() * rate;
            const float b = axle.t() + extent.r() / v.v() * rate;
            on.add(v.v() >= 0.0f ? Intrvl<float>(a, b) : Intrvl<float>(b, a));
        }
    }
    on.normalise();
    on.clip(Intrvl<float>(0.0f, static_cast<float>(n)));
    return on;
}

Interval_Axles interval_axles(const std::vector<ORV_Vehicle>& vehicles, const std::vector<bool>& weighable,
                              const float& l, const float& r, const bool& one_per_lane_and_time)
{
    Interval_Axles result;
    result.vmax = -FLT_MAX;
    for (size_t vi = 0; vi < vehicles.size(); ++vi) {
        if (!weighable[vi])
            continue;
        const ORV_Vehicle& vehicle = vehicles[vi];
        for (size_t ai = 0; ai < vehicle.axles.size(); ++ai) {
            const float t = vehicle.axles[ai].t();
            if (t < l || t > r)
                continue;
            result.axles.push_back({vehicle.lane, t, vi, ai});
            result.lanes.insert(vehicle.lane);
            result.vehicles.insert(vi);
            result.vmax = std::max(result.vmax, std::fabs(vehicle.v()));
        }
    }
    std::sort(result.axles.begin(), result.axles.end());
    if (one_per_lane_and_time) {
        std::vector<Interval_Axle> kept;
        for (size_t i = 0; i < result.axles.size(); ++i) {
            const Interval_Axle& a = result.axles[i];
            const bool last = i + 1 == result.axles.size() || result.axles[i + 1].lane != a.lane ||
                              result.axles[i + 1].t != a.t;
            if (last)
                kept.push_back(a);
        }
        result.axles = std::move(kept);
    }
    return result;
}

std::vector<std::vector<Axle_Ref>> load_groups(const std::vector<Interval_Axle>& axles,
                                               const std::vector<ORV_Vehicle>& vehicles, const float& rate,
                                               const Grouping& grouping)
{
    std::vector<std::vector<Axle_Ref>> groups;
    for (size_t i = 0; i < axles.size(); ++i) {
        const Interval_Axle& a = axles[i];
        bool opens = i == 0 || axles[i - 1].lane != a.lane;
        if (!opens) {
            const Interval_Axle& p = axles[i - 1];
            const float dt = grouping.by_sample
                                 ? static_cast<float>(double(sample_of(a.t)) - double(sample_of(p.t)))
                                 : a.t - p.t;
            const float spacing = std::fabs(vehicles[a.vehicle].v()) * dt / rate;
            opens = spacing > grouping.autogroup || grouping.split || (grouping.split_vehicles && p.vehicle != a.vehicle);
        }
        if (opens)
            groups.emplace_back();
        groups.back().emplace_back(a.vehicle, a.axle);
    }
    return groups;
}

void flag_multiple_presence(std::vector<ORV_Vehicle>& vehicles, const std::set<size_t>& interval_vehicles)
{
    if (interval_vehicles.size() > 1)
        for (const size_t vi : interval_vehicles)
            vehicles[vi].flags |= vehicle_flag::multiple_presence;
}

void share_rcs(std::vector<ORV_Vehicle>& vehicles, const std::vector<std::vector<Axle_Ref>>& groups, const float& cs)
{
    float inverse_speeds = 0.0f;
    for (const auto& group : groups)
        for (const auto& [vi, ai] : group)
            inverse_speeds += 1.0f / std::fabs(vehicles[vi].v());
    for (const auto& group : groups)
        for (const auto& [vi, ai] : group)
            vehicles[vi].axles[ai].rcs = cs / std::fabs(vehicles[vi].v()) / inverse_speeds;
}

void finish_rcs(std::vector<ORV_Vehicle>& vehicles)
{
    for (ORV_Vehicle& vehicle : vehicles)
        vehicle.set_rcs(std::fabs(vehicle.v()) * vehicle.rcs());
}

ORV_Distribution interval_distribution(const ORV_ACQ_Data& data, const std::set<unsigned>& channels,
                                       const uint32_t& first, const uint32_t& last, const float& rate,
                                       const Spread& spread, const float& length)
{
    ORV_Distribution distribution;
    for (const unsigned ch : channels) {
        const ORV_ACQ_Analogue_Data& a = data.a(ch);
        const float o = a.offset(0);
        std::vector<float> samples = a.slice(first, last).v(false);
        for (float& x : samples)
            x -= o;
        const float area = trapezoid_integral(vector_abs(samples), 1.0f / rate);
        distribution.values[ch] = spread == Spread::area ? area : area / (length / rate);
    }
    return distribution;
}

namespace {

template <class Real>
unsigned trunc_u(const Real& x)
{
    return x <= Real(0) ? 0u : static_cast<unsigned>(x);
}

unsigned middle(const Intrvl<unsigned>& x)
{
    return static_cast<unsigned>((double(x.l()) + double(x.r())) * 0.5);
}

// [a, b] within [0, n]; an empty intersection collapses to its left end.
Intrvl<unsigned> within(const unsigned& a, const unsigned& b, const unsigned& n)
{
    const unsigned l = std::min(a, n);
    return Intrvl<unsigned>(l, std::max(l, std::min(b, n)));
}

} // namespace

template <class Real>
Trend_Windows global_trend_windows(const Real& width, const unsigned& n)
{
    Trend_Windows w;
    w.head = within(0, trunc_u(width), n);
    w.tail = within(trunc_u(std::max(static_cast<Real>(n) - width, Real(0))), n, n);
    w.span = within(middle(w.head), middle(w.tail), n);
    return w;
}

template <class Real>
Trend_Windows local_trend_windows(const Real& l, const Real& r, const Real& width, const unsigned& n)
{
    const Real end = static_cast<Real>(n);
    Trend_Windows w;
    w.head = Intrvl<unsigned>(trunc_u(std::max(l - width, Real(0))), trunc_u(std::max(l, Real(0))));
    w.tail = Intrvl<unsigned>(trunc_u(std::min(r, end)), trunc_u(std::min(r + width, end)));
    w.span = within(middle(w.head), middle(w.tail), n);
    return w;
}

template Trend_Windows global_trend_windows<float>(const float&, const unsigned&);
template Trend_Windows global_trend_windows<double>(const double&, const unsigned&);
template Trend_Windows local_trend_windows<float>(const float&, const float&, const float&, const unsigned&);
template Trend_Windows local_trend_windows<double>(const double&, const double&, const double&, const unsigned&);

std::pair<float, float> trend_levels(const ORV_ACQ_Data& data, const std::set<unsigned>& channels,
                                     const Trend_Windows& windows, const std::vector<float>& weights,
                                     const std::map<unsigned, unsigned>* percentages,
                                     const ORV_Interpolating_Vector* baseline, const float& max_delta,
                                     const float& range, bool& exceeded)
{
    std::pair<float, float> peak_to_peak{0.0f, 0.0f};
    const std::vector<float> levels =
        data.weighted_levels(channels, windows.head, windows.tail, weights, peak_to_peak, percentages, baseline);
    std::pair<float, float> result{levels.at(0), levels.at(1)};
    if (max_delta != 0.0f) {
        if (peak_to_peak.first > max_delta * range) {
            result.first = 0.0f;
            exceeded = true;
        }
        if (peak_to_peak.second > max_delta * range) {
            result.second = 0.0f;
            exceeded = true;
        }
    }
    return result;
}

} // namespace weigh_steps

// The steps a weighing run takes, over plain data: which channels are usable and their
// signals, which vehicles can be weighed, when axles are on the bridge, which axles an
// interval holds and how they form load groups, how the fit's figure is shared among
// the axles, how the load of an interval spreads over the channels, and the linear
// trends removed from the signal.
#pragma once

#include "orv/orv_distribution.h"
#include "orv/orv_interpolating_vector.h"
#include "utils/intervals.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ORV_ACQ_Data;
class ORV_Vehicle;

namespace weigh_steps {

// (vehicle index, axle index)
using Axle_Ref = std::pair<size_t, size_t>;

// A usable weighing channel: (sample - offset at 0) x factor.
struct Channel {
    unsigned index;
    std::vector<float> scaled;
};

// The 1-based numbers of the channels whose data is invalid or lacks an offset.
std::set<uint32_t> invalid_channels(const ORV_ACQ_Data& data, const std::set<unsigned>& channels);
// The valid channels in order, scaled by factor(channel).
std::vector<Channel> usable_channels(const ORV_ACQ_Data& data, const std::set<unsigned>& channels,
                                     const std::function<float(unsigned)>& factor);

// Positions on the bridge follow from the speed: a vehicle standing still (speed 0 or
// not finite) cannot be weighed.
std::vector<bool> weighable(const std::vector<ORV_Vehicle>& vehicles);
// The log text for vehicle i (0-based) that is not weighed.
std::string standing_text(const size_t& i, const ORV_Vehicle& vehicle);

// The first lane of lanes whose strip factors are missing (no distribution, no row or a
// short row): with one, strips are not used. number_of_strips 1 needs none.
bool lane_without_strip_factors(const std::set<unsigned>& lanes, const ORV_Distributions* dists,
                                const std::vector<std::vector<float>>& strip_factors, const unsigned& number_of_strips,
                                unsigned& lane);
// The log text for a lane without strip factors.
std::string missing_strips_text(const unsigned& lane);

// The sample intervals during which an axle of a weighable vehicle is on the bridge:
// from the axle's time, the line's extent of its lane (lane_extent[lane], metres)
// crossed at its speed (rate samples a second), joined and clipped to [0, n].
Intervals<float> on_bridge(const std::vector<ORV_Vehicle>& vehicles, const std::vector<bool>& weighable,
                           const std::vector<Intrvl<float>>& lane_extent, const float& rate, const uint32_t& n);

// An axle of an interval.
struct Interval_Axle {
    unsigned lane;
    float t;
    size_t vehicle;
    size_t axle;
    auto operator<=>(const Interval_Axle&) const = default;
};

// The axles of weighable vehicles within [l, r], by lane and time, with their lanes,
// vehicles and the highest absolute speed among them.
struct Interval_Axles {
    std::vector<Interval_Axle> axles;
    std::set<unsigned> lanes;
    std::set<size_t> vehicles;
    float vmax = 0.0f;
};
// With one_per_lane_and_time, of axles of one lane at one time only the last (by vehicle
// and axle index) stays.
Interval_Axles interval_axles(const std::vector<ORV_Vehicle>& vehicles, const std::vector<bool>& weighable,
                              const float& l, const float& r, const bool& one_per_lane_and_time);

// How axles form load groups: a lane's next axle opens a group when its spacing (the
// speed of its vehicle times the time between them) exceeds autogroup metres, or when
// split is set. by_sample measures the time between the axles' samples rather than
// their times; split_vehicles keeps the axles of different vehicles apart.
struct Grouping {
    float autogroup = 0.0f;
    bool split = false;
    bool by_sample = false;
    bool split_vehicles = false;
};
std::vector<std::vector<Axle_Ref>> load_groups(const std::vector<Interval_Axle>& axles,
                                               const std::vector<ORV_Vehicle>& vehicles, const float& rate,
                                               const Grouping& grouping);

// Vehicles sharing an interval are flagged as multiple presence.
void flag_multiple_presence(std::vector<ORV_Vehicle>& vehicles, const std::set<size_t>& interval_vehicles);
// The figure cs of an interval shared among its axles in proportion to the time each
// spends on the bridge (1 / |v|).
void share_rcs(std::vector<ORV_Vehicle>& vehicles, const std::vector<std::vector<Axle_Ref>>& groups, const float& cs);
// After the last interval: each vehicle's rcs share weighted by its speed.
void finish_rcs(std::vector<ORV_Vehicle>& vehicles);

// The spread of an interval's load over the channels: per channel the trapezoid
// integral of |sample - offset at 0| over samples first to last (1 / rate apart); as an
// area, or as a time average (divided by length / rate, length in samples).
enum class Spread { area, time_average };
ORV_Distribution interval_distribution(const ORV_ACQ_Data& data, const std::set<unsigned>& channels,
                                       const uint32_t& first, const uint32_t& last, const float& rate,
                                       const Spread& spread, const float& length);

// A linear trend of the signal: the straight line through its levels in a head and a
// tail window, from the middle of the head (trunc((l + r) / 2)) to the middle of the tail.
// The span between the middles and the global windows lie within [0, n]. Real is the
// precision the core computes the window ends in: m1weigh float, hxil double (hxweigh's
// trend is of its own: plain means over its interval's ends, without the max-delta test).
struct Trend_Windows {
    Intrvl<unsigned> head;
    Intrvl<unsigned> tail;
    Intrvl<unsigned> span;
};
// Over a whole record of n samples: its first and its last width samples.
template <class Real>
Trend_Windows global_trend_windows(const Real& width, const unsigned& n);
// Around the interval [l, r]: width samples before l (from 0) and after r (up to n).
template <class Real>
Trend_Windows local_trend_windows(const Real& l, const Real& r, const Real& width, const unsigned& n);

// The levels of the windows (ORV_ACQ_Data::weighted_levels of the channels with their
// weights, the percentages and the baseline). With a max_delta other than 0, a window
// whose peak-to-peak exceeds max_delta x range gets level 0 and sets exceeded.
std::pair<float, float> trend_levels(const ORV_ACQ_Data& data, const std::set<unsigned>& channels,
                                     const Trend_Windows& windows, const std::vector<float>& weights,
                                     const std::map<unsigned, unsigned>* percentages,
                                     const ORV_Interpolating_Vector* baseline, const float& max_delta,
                                     const float& range, bool& exceeded);

// The line of a trend: the levels at the span's ends, extended beyond them.
struct Trend_Line {
    Trend_Line() = default;
    Trend_Line(const Intrvl<unsigned>& span, const std::pair<float, float>& levels)
        : x0(static_cast<float>(span.l())), x1(static_cast<float>(span.l() + span.length())), y0(levels.first),
          y1(levels.second)
    {
    }
    // The line in float (m1weigh); a span without length gives the mean of the levels.
    float operator()(const float& x) const
    {
        if (x1 == x0)
            return 0.5f * (y0 + y1);
        return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
    // The same line as a baseline of weighted_levels.
    ORV_Interpolating_Vector vector() const
    {
        if (x1 == x0)
            return ORV_Interpolating_Vector({x0, x0 + 1.0f}, {operator()(x0), operator()(x0)},
                                            ORV_Interpolating_Vector::kLinear);
        return ORV_Interpolating_Vector({x0, x1}, {y0, y1}, ORV_Interpolating_Vector::kLinear);
    }
    // The line as hxil takes it: a vector on the grid from x0 in steps of the span, evaluated
    // in double; a span without length has no step and is refused when evaluated.
    ORV_Interpolating_Vector grid() const { return ORV_Interpolating_Vector({y0, y1}, x1 - x0, x0); }

    float x0 = 0.0f;
    float x1 = 1.0f;
    float y0 = 0.0f;
    float y1 = 0.0f;
};

} // namespace weigh_steps

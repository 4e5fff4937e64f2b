// Least-squares weighing of detected vehicles. Type name "m1weigh".
//
// The event is cut into intervals during which axles are on the bridge. In each
// interval the signal of the weighing channels (summed per strip, MP factors applied,
// global and local linear trends removed) is fitted, by singular value decomposition,
// with one load per load group times the sum of the influence lines of the group's
// axles at their positions. The loads go into the axles of the event's second vehicle
// list, the fit's chi-square into their rcs shares; the figure of the whole event
// decides between reconstruction trials of the detected vehicles.
//
// Every weighing run leaves a diagnostics block: digital channels "on" (axles on the
// bridge) and "ax" (axles used), analogue channels "sig" (summed signal), "sig'" (without
// the global trend, when that is on), and per interval and strip the observation, the
// sum of the fitted lines, their difference and each load group's contribution. The
// same runs measure how the load of single-lane intervals spreads over the channels
// (distributions under "save" and "add_to_average", text lines under "append_lines").
#pragma once

#include "workers/orv_weigh_core_base.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ORV_ACQ_Data;
class ORV_Event;
class ORV_IL;
class ORV_Interpolating_Vector;
class ORV_Vehicle;

namespace weigh_steps {
struct Trend_Windows;
}

class ORV_M1Weigh_Core : public ORV_Weigh_Core_Base {
public:
    ORV_M1Weigh_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_M1Weigh_Core() override;

private:
    // (strip, sample position)
    using Point = std::pair<unsigned, float>;
    struct Run;
    struct Interval_Work;
    // What a weighing run leaves: its figure, whether a trend exceeded its max delta or
    // a load came out negative, and its diagnostics block (none with no_diags).
    struct Weighing {
        float cs = 0.0f;
        bool trend_exceeded = false;
        bool negative_loads = false;
        std::unique_ptr<ORV_ACQ_Data> diags;
    };

    int load_conf(const ORV_Conf& c) override;
    void load_strip_conf();
    int process_event() override;
    // Weighs the event's second vehicle list.
    Weighing weigh_vehicles(const bool& reconstruction_trial);

    // The steps of a weighing run.
    void start_diags(Run& run) const;
    void mark_standing_vehicles(Run& run);
    void choose_strips(Run& run);
    void take_lines(Run& run) const;
    void find_intervals(Run& run) const;
    void take_signals(Run& run) const;
    void global_trends(Run& run) const;
    void weigh_interval(Run& run, const size_t& index, const bool& reconstruction_trial);
    void name_interval_rows(Run& run, Interval_Work& work, const unsigned& m, const size_t& groups) const;
    void local_trends(Run& run, Interval_Work& work) const;
    unsigned time_step(const Run& run, const float& vmax);
    void interval_points(Run& run, Interval_Work& work, const unsigned& step) const;
    void apply_loads(Run& run, Interval_Work& work) const;

    // The levels of two windows of strip s's signal (less a baseline), with the max-delta
    // test.
    std::pair<float, float> levels(Run& run, const unsigned& s, const weigh_steps::Trend_Windows& w,
                                   const ORV_Interpolating_Vector* baseline) const;
    void influence_row(const Run& run, const Point& point, std::vector<float>& row, const Interval_Work& work) const;
    void svdfit(const Run& run, const Interval_Work& work, std::vector<float>& x, float& chisq) const;
    void write_distributions(const Run& run, const Interval_Work& work, const unsigned& m);
    // The run's block under name, copied when keep (the block is stored again later),
    // else moved.
    static void store_diags(ORV_Event& event, const std::string& name, Weighing& weighing, const bool& keep);

    unsigned sampling_rate = 0;
    std::vector<float> channel_mp_factors;
    bool diags_only = false;
    bool no_diags = false;
    bool auto_timestep_enabled = false;
    float auto_timestep_length = 0.0f;
    bool write_dists = false;
    bool write_average_dists = true;
    bool write_dists_txt = false;
    bool iso_timestamp = false;
    bool reweigh_vehicles = false;
};

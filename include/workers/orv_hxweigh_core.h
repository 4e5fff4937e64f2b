// Weighing by minimising the misfit of the measured signal. Type name "hxweigh".
//
// The event is cut into intervals during which axles are on the bridge. In each
// interval the signal of the weighing channels (summed per strip, MP factors applied,
// optionally less a local linear trend) is compared point by point with the signal
// modelled from the influence lines and the axle loads, and Powell's method minimises
// the summed squared difference. The variables are one u per load group (its load is
// u squared, so loads never come out negative), with automatic strips the share f of
// each of two lanes on its own strip, and optionally a stretch D (-2 to 2 m) of the axle
// positions, spread linearly from the first to the last axle of the interval.
//
// The loads go into the axles of the event's second vehicle list, the minimum into
// their rcs shares. With reconstruction every combination of the vehicles'
// reconstruction candidates is weighed (at most max_combinations of them) and the best
// fit adopted. Every run leaves a diagnostics block ("sig", "diff", per interval the
// sum of the lines and each load group's contribution), optionally one block and one
// log line per evaluation of the objective, and the distribution of single-lane
// intervals over the channels under "save" and "add_to_average".
#pragma once

#include "workers/orv_weigh_core_base.h"

#include "orv/orv_acq_data.h"
#include "utils/intervals.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ORV_Event;
class ORV_IL;
class ORV_Vehicle;

class ORV_HxWeigh_Core : public ORV_Weigh_Core_Base {
public:
    // Reconstruction weighs at most this many combinations of candidates per event.
    static constexpr size_t max_combinations = 256;

    ORV_HxWeigh_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_HxWeigh_Core() override;

private:
    // (strip, sample position)
    using Point = std::pair<uint32_t, float>;
    struct Run;
    struct Interval_Fit;
    // What a weighing run leaves: its figure, its diagnostics block and the blocks of
    // the objective's evaluations by interval and evaluation.
    struct Weighing {
        float cs = 0.0f;
        ORV_ACQ_Data diags;
        std::map<std::string, ORV_ACQ_Data> iteration_blocks;
    };

    int load_conf(const ORV_Conf& c) override;
    void load_strip_conf();
    int process_event() override;
    // Weighs the event's second vehicle list.
    Weighing weigh_vehicles(const bool& reconstruction_trial);
    // The combinations of the vehicles' reconstruction candidates, first vehicle's choice
    // varying slowest; illegal is set when a vehicle's rules are illegal.
    std::vector<std::vector<ORV_Vehicle>> reconstruction_combinations(const std::vector<ORV_Vehicle>& list,
                                                                      bool& illegal);

    // The steps of a weighing run.
    void mark_standing_vehicles(Run& run);
    void find_intervals(Run& run) const;
    bool take_signal(Run& run) const;
    void weigh_interval(Run& run, const size_t& index, const bool& reconstruction_trial);
    bool interval_single_strip(const std::set<unsigned>& lanes);
    void interval_points(const Run& run, const float& a, const float& b, Interval_Fit& fit) const;
    void minimise(Run& run, Interval_Fit& fit, std::vector<float>& p, float& minimum);
    // The interval's channels in the run's block, with the final values of the fit.
    void record_interval(Run& run, Interval_Fit& fit, const std::vector<float>& p) const;
    void write_distribution(const Run& run, const float& a, const float& b, const unsigned& lane) const;

    unsigned sampling_rate = 0;
    bool reconstruction_diags = false;
    bool autostrips = false;
    bool autostrips_applied = false;
    bool use_only_for_mp = false;
    bool iteration_diags = false;
    bool iteration_log = false;
    float chisqr_ftol = 0.01f;
    float linmin_ftol = 0.01f;
    bool optimise_axle_distance = false;
};

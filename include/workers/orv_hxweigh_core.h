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

template <class T>
class Powell;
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
    friend class Powell<ORV_HxWeigh_Core>;
    // (vehicle index in the second list, axle index)
    using Axle_Ref = std::pair<size_t, size_t>;
    // (strip, sample position)
    using Point = std::pair<uint32_t, float>;

    int load_conf(const ORV_Conf& c) override;
    void load_strip_conf();
    int process_event() override;
    void weigh_vehicles(float& cs, bool& negative_loads, const bool& reconstruction_trial);
    float funcs(const std::vector<float>& p, const int& direction);
    // The combinations of the vehicles' reconstruction candidates, first vehicle's choice
    // varying slowest; illegal is set when a vehicle's rules are illegal.
    std::vector<std::vector<ORV_Vehicle>> reconstruction_combinations(const std::vector<ORV_Vehicle>& list,
                                                                      bool& illegal);

    // A block of the diagnostics shape for an interval of `groups` load groups, with "sig"
    // (a copy of block_template: a new block would read the clock).
    ORV_ACQ_Data fresh_block(const size_t& groups, const std::string& sum_label,
                             const std::string& sum_description) const;
    // The channels every fresh block starts with: "sig", "diff", the sum, "on" and "ax".
    void make_block_template();
    void write_distribution(const float& a, const float& b, const unsigned& lane);
    std::string iteration_key() const;

    std::vector<const ORV_IL*> ils;
    std::vector<std::vector<Axle_Ref>> load_groups;
    unsigned sampling_rate = 0;
    std::map<std::string, ORV_ACQ_Data> iteration_diag_blocks;
    ORV_ACQ_Data diags;
    bool reconstruction_diags = false;
    bool autostrips = false;
    bool autostrips_applied = false;
    bool use_only_for_mp = false;
    bool single_strip = true;
    std::vector<Point> points;
    std::vector<float> values;
    int32_t iteration = 0;
    uint32_t interval_index = 0;
    bool iteration_diags = false;
    bool iteration_log = false;
    bool final_evaluation = false;
    bool start_diags = true;
    float chisqr_ftol = 0.01f;
    float linmin_ftol = 0.01f;
    ORV_Event* event = nullptr;
    Intervals<float> on_bridge;
    bool optimise_axle_distance = false;

    // Working state of one weighing run: the usable weighing channels with their
    // offsets and MP factors, the summed signal, and the influence-line values of every
    // point and load-group axle while the axle positions are fixed.
    struct Channel {
        unsigned index;
        std::vector<float> scaled; // (sample - offset at 0) x MP factor
    };
    struct Group_Axle {
        size_t group;
        size_t vehicle;
        float t;
        float v;
        unsigned lane;
    };
    std::vector<Channel> usable;
    std::vector<float> signal;
    ORV_ACQ_Data block_template;
    std::vector<Group_Axle> group_axles;
    std::vector<float> il_values;
    bool il_values_ready = false;
};

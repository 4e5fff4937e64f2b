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
class ORV_Vehicle;

class ORV_M1Weigh_Core : public ORV_Weigh_Core_Base {
public:
    ORV_M1Weigh_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_M1Weigh_Core() override;

private:
    // (vehicle index in the second list, axle index)
    using Axle_Ref = std::pair<size_t, size_t>;
    // (strip, sample position)
    using Point = std::pair<unsigned, float>;
    struct Interval_Work;

    int load_conf(const ORV_Conf& c) override;
    void load_strip_conf();
    int process_event() override;
    void weigh_vehicles(float& cs, bool& trend_exceeded, bool& negative_loads, const bool& reconstruction_trial);
    unsigned strips_in_use() const { return single_strip ? 1u : number_of_strips; }
    void influence_row(const Point& point, std::vector<float>& row, Interval_Work* work) const;
    void svdfit(const std::vector<Point>& points, const std::vector<float>& y, const std::vector<float>& sig,
                std::vector<float>& x, std::vector<std::vector<float>>& u, std::vector<std::vector<float>>& v,
                std::vector<float>& w, float& chisq, Interval_Work* work) const;
    void write_distributions(const Interval_Work& work, const ORV_Event& event, const std::vector<size_t>& vehicles,
                             const std::set<unsigned>& lanes, const unsigned& m);
    void store_diags(ORV_Event& event, const std::string& name) const;

    std::vector<std::vector<const ORV_IL*>> ils;
    std::vector<std::vector<Axle_Ref>> load_groups;
    unsigned sampling_rate = 0;
    std::unique_ptr<ORV_ACQ_Data> diags;
    unsigned diag_row_channel = 0;
    bool single_strip = true;
    std::vector<float> channel_mp_factors;
    bool diags_only = false;
    bool no_diags = false;
    bool row_diags = false;
    bool auto_timestep_enabled = false;
    float auto_timestep_length = 0.0f;
    bool write_dists = false;
    bool write_average_dists = true;
    bool write_dists_txt = false;
    bool iso_timestamp = false;
    bool reweigh_vehicles = false;

    // Working state of one weighing run: the event's vehicles being weighed.
    std::vector<ORV_Vehicle>* list_b = nullptr;
};

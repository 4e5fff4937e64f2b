// Calibration of influence lines from passages of known vehicles. Type name "hxil".
//
// The event is cut into candidate intervals around its vehicles' axles (each axle's
// window spans the lane's default line, boundaries the fit may move get 1 m of room).
// An interval whose vehicles pass the configured tests (axle groups, classification,
// cars, lane, multiple presence) and whose averaged, detrended signal is large enough
// is fitted: a model line of the lane's default shape and the loads of the interval's
// axle groups are varied by Powell's method until the sum of squared differences
// between signal and model is least. The fitted line is normalised to an absolute
// integral of 1 between its innermost supports, the loads scaled to match, and the
// line is handed to the unit of work under "save" (with a text line under
// "append_lines" when asked). The result of process_oru is the number of lines stored.
//
// The fits leave a diagnostics block in the event under the base name: "sig" (the
// averaged signal), "sig'" (without the global trend, when that is removed), "diff",
// per fitted interval its fit signal, the sum of the fitted lines and each axle
// group's contribution with the fitted line laid over the first and the last axle,
// and the digital channels "on" (the fitted ranges) and "ax" (the axles used).
//
// An interval whose fit fails (the minimiser throws, or the fitted line has no area)
// is logged and skipped; lines stored for other intervals of the event stay.
#pragma once

#include "workers/orv_weigh_core_base.h"

#include "orv/orv_interpolating_vector.h"
#include "utils/intervals.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ORV_ACQ_Data;
class ORV_Event;
class ORV_IL;
class ORV_Vehicle;

namespace weigh_steps {
struct Trend_Windows;
}

// The default influence-line shape of one lane.
struct ORV_HxIl_Core_Parameters {
    float left_boundary = 0.0f;
    std::set<float> left_support_positions;
    float peak_position = 0.0f;
    std::set<float> right_support_positions;
    float right_boundary = 0.0f;
    std::vector<float> opt_points;
    float left_derivative = 0.0f;
    float right_derivative = 0.0f;
};

class ORV_HxIl_Core : public ORV_Weigh_Core_Base {
public:
    ORV_HxIl_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_HxIl_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;

    int load_conf(const ORV_Conf& c) override;
    int process_event() override;

    // Settings, as loaded.
    bool allow_cars = false;
    float thickness = 0.0f;
    float min_amplitude = 0.0f;
    std::set<std::string> axle_groups;
    bool iteration_diags = false;
    // The trend settings come with the shared intake.
    using ORV_Weigh_Core_Base::subtract_linear_trend_max_delta;
    using ORV_Weigh_Core_Base::subtract_local_linear_trend_enabled;
    using ORV_Weigh_Core_Base::subtract_local_linear_trend;
    using ORV_Weigh_Core_Base::subtract_global_linear_trend_enabled;
    using ORV_Weigh_Core_Base::subtract_global_linear_trend;
    bool dump_unused_events = false;
    int32_t lane = -1;
    float chisqr_ftol = 0.01f;
    float linmin_ftol = 0.01f;
    uint32_t options = 2;
    uint32_t interp_method = 1;
    bool allow_MP = false;
    bool optimise_axle_distance = false;
    bool fixed_axle_weight_ratio = false;
    std::vector<float> axle_weight_ratio;
    std::map<unsigned, ORV_HxIl_Core_Parameters> default_il_parameters;
    bool write_text_file = false;

    // The line under fit. Each event's run owns the lines it fits, so the core holds
    // none between calls, also not after a failed fit.
    const ORV_IL* il_under_fit() const { return nullptr; }

private:
    // (vehicle index in the list worked on, axle index)
    using Axle_Ref = std::pair<size_t, size_t>;
    // The working state of one event, and the fit of one of its intervals: the
    // objective the minimiser calls, holding the interval's signal, groups and line.
    struct Run;
    struct Interval_Fit;

    int read_default_il_section(Conf_Reader& r, const std::string& section);
    // s(i): the weighted mean of the configured channels less their offsets.
    float channel_mean(const Run& run, const unsigned& i) const;
    // The levels of the windows less baseline, with the max-delta test against the
    // signal's range (setting the run's exceeded).
    std::pair<float, float> trend_levels(Run& run, const weigh_steps::Trend_Windows& windows,
                                         const ORV_Interpolating_Vector* baseline) const;
    // handle_interval's result when the fit failed (the minimiser threw, or the fitted
    // line has no area): the event ends there.
    static constexpr int failed_fit = -1;
    // One candidate interval: 1 when a line was stored, 0 when it was rejected,
    // failed_fit when its fit failed.
    int handle_interval(Run& run, const Intrvl<float>& interval);
    // The steps of an interval. The axles of the interval and their lanes; false (logged)
    // when its vehicles fail a test.
    bool select_axles(const Run& run, const Intrvl<float>& interval, const std::string& number,
                      std::multimap<unsigned, Axle_Ref>& axles, std::set<unsigned>& lanes, Interval_Fit& fit);
    // Axles closer than autogroup share a group.
    void form_groups(const Run& run, const std::multimap<unsigned, Axle_Ref>& axles, Interval_Fit& fit) const;
    // The interval's samples less the global and local trends.
    void take_fit_signal(Run& run, const Intrvl<float>& interval, Interval_Fit& fit) const;
    // The fit signal reaches min_amplitude; else logged.
    bool enough_signal(const Interval_Fit& fit, const std::string& number);
    // The model line of shape P under fit, and the start vector: total load, group
    // ratios, line parameters, stretch.
    std::vector<float> start_line(const ORV_HxIl_Core_Parameters& P, const size_t& axle_count, Interval_Fit& fit) const;
    // Minimises from p; false (logged, line dropped) when the minimiser throws.
    bool minimise(Interval_Fit& fit, std::vector<float>& p);
    // Scales the line to an absolute integral of 1 between its innermost supports; norm
    // receives the factor. False (logged, line dropped) when the line has no area.
    bool normalise(const ORV_HxIl_Core_Parameters& P, Interval_Fit& fit, float& norm);
    // The loads scaled by norm, the line's owners, and the line handed to the unit.
    void store_line(Run& run, Interval_Fit& fit, const float& norm, const std::string& number);
    // The trend channel "sig'" is written.
    bool trend_channel() const;
};

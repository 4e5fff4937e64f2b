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
    // The objective: the sum of squared differences between the fit signal and the
    // model that p describes (total load, group ratios or fixed ratios, line
    // parameters, optional axle-distance stretch), which it leaves in the axles and
    // the line under fit. With iteration_diags every evaluation during the
    // minimisation stores a block of its own (base.interval.counter:direction + 1);
    // the final evaluation of the first fitted interval of an event stores the block
    // under the base name, and the final evaluations of later intervals add their
    // channels to it.
    float funcs(const std::vector<float>& p, const int& direction);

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

    // The line under fit (null between fits).
    const ORV_IL* il_under_fit() const { return il.get(); }

private:
    // (vehicle index in the list worked on, axle index)
    using Axle_Ref = std::pair<size_t, size_t>;

    int read_default_il_section(Conf_Reader& r, const std::string& section);
    bool fixed_ratio_mode() const;
    // s(i): the weighted mean of the configured channels less their offsets.
    float channel_mean(const unsigned& i) const;
    // The levels of head and tail (weighted_levels) less baseline; a level whose range
    // exceeds the limit becomes 0 and sets exceeded.
    std::pair<float, float> trend_levels(const Intrvl<unsigned>& head, const Intrvl<unsigned>& tail,
                                         const float& range, const ORV_Interpolating_Vector* baseline,
                                         bool& exceeded) const;
    // handle_interval's result when the fit failed (the minimiser threw, or the fitted
    // line has no area): the event ends there.
    static constexpr int failed_fit = -1;
    // One candidate interval: 1 when a line was stored, 0 when it was rejected,
    // failed_fit when its fit failed.
    int handle_interval(const Intrvl<float>& interval, const float& range, bool& exceeded);
    // The steps of an interval. The axles of the interval and their lanes; false (logged)
    // when its vehicles fail a test.
    bool select_axles(const Intrvl<float>& interval, const std::string& number,
                      std::multimap<unsigned, Axle_Ref>& axles, std::set<unsigned>& lanes);
    // Axles closer than autogroup share a group.
    void form_groups(const std::multimap<unsigned, Axle_Ref>& axles);
    // The interval's samples less the global and local trends.
    void take_fit_signal(const Intrvl<float>& interval, const float& range, bool& exceeded);
    // The fit signal reaches min_amplitude; else logged.
    bool enough_signal(const std::string& number);
    // The model line of shape P under fit, and the start vector: total load, group
    // ratios, line parameters, stretch.
    std::vector<float> start_line(const ORV_HxIl_Core_Parameters& P, const size_t& axle_count);
    // Minimises from p; false (logged, line dropped) when the minimiser throws.
    bool fit(std::vector<float>& p);
    // Scales the line to an absolute integral of 1 between its innermost supports; norm
    // receives the factor. False (logged, line dropped) when the line has no area.
    bool normalise(const ORV_HxIl_Core_Parameters& P, float& norm);
    // The loads scaled by norm, the line's owners, and the line handed to the unit.
    void store_line(const float& norm, const std::string& number);
    // The trend channel "sig'" is written.
    bool trend_channel() const;
    // A diagnostics block of the event's size with "sig" (and "sig'") filled and the
    // channels of the final or of the iteration layout named.
    ORV_ACQ_Data new_diag_block(const bool& final_layout) const;
    // The fitted line's model points laid over the signal as the axle passes: sample
    // position and value times the axle's load.
    std::vector<std::pair<float, float>> overlay(const Axle_Ref& a) const;
    // base.interval.counter (at least four digits):direction + 1
    std::string iteration_key(const int& direction) const;
    const ORV_Vehicle& vehicle_of(const Axle_Ref& a) const;
    float axle_t(const Axle_Ref& a) const;
    float& axle_bw(const Axle_Ref& a);

    std::unique_ptr<ORV_IL> il;
    std::vector<std::vector<Axle_Ref>> groups;
    std::vector<float> fit_positions;
    std::vector<float> fit_signal;
    // s(i) for every sample of the event.
    std::vector<float> signal;
    ORV_Event* event = nullptr;
    std::vector<ORV_Vehicle>* list = nullptr;
    Intervals<float> candidates;
    std::vector<float> channel_weights;
    ORV_Interpolating_Vector global_trend;
    int evaluations = 0;
    unsigned interval_index = 0;
    bool final_fit = false;
    bool first_fit = false;
    std::string interval_groups;
};

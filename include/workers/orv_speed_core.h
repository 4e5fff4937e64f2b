// Speeds of the traffic by cross-correlation of two measuring points. Type name "speed".
//
// Each lane has one or more pairs of speed measuring points (SMPs) a known distance
// apart along the lane; an SMP is the sum of one or more analogue channels, or one
// digital channel. The lag of the peak of the two signals' circular cross-correlation
// gives the speed. Three ways of working, chosen by the configuration (file
// base_name() + ".conf"):
//   event mode          one speed per lane for the whole event, into the event's
//                       speeds, with a diagnostics block base_name();
//   vehicle mode        one speed per vehicle of vehicle list A, measured on windows
//                       around the vehicle's own axles, optionally corrected against
//                       a moving median and smoothed; the vehicles get the speed,
//                       their axle speeds and distances, subclass and groups
//                       (vehicle classes from "vehicle_classes.conf"); diagnostics
//                       block base_name() + "_veh", text table "<stem>_veh" under "save";
//   acceleration mode   after vehicle mode: one speed per axle and the vehicle's
//                       acceleration from a straight-line fit, as diagnostics only
//                       (block base_name() + "_acc", text "acceleration" under
//                       "append_lines"); the vehicles are not changed.
// Every mode stores a copy of the configuration in the event under base_name().
//
// Data the modes cannot use is passed over with a log entry, never with an exception:
// an SMP channel the block does not have, a vehicle of speed 0 (its windows would
// divide by it), a vehicle with fewer than two axles in acceleration mode.
#pragma once

#include "workers/orv_core_base.h"

#include "orv/orv_vehicle_classes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ORV_ACQ_Data;
class ORV_Conf;

// A signal of `length` positions that is zero but for one run of values: values[i] sits
// at position (first + i) mod length, so a run may wrap around the end. The speed core's
// windowed signals and their correlations take this form, so that the work for one
// vehicle or axle follows its own stretch, not the whole event.
struct Sparse_Signal {
    uint32_t length = 0;
    uint32_t first = 0;
    std::vector<float> values; // at most length

    // The largest / smallest value over all positions, those outside the run being 0.
    float max() const;
    float min() const;
    // The first position of the largest value among positions [0, end).
    uint32_t peak(const uint32_t& end) const;
    // The length values in position order.
    std::vector<float> dense() const;
};

// One pair of SMPs of a lane.
struct ORV_Speed_Core_Parameters {
    // Channel indexes from 0, in the listed order: analogue channels summed, or a
    // digital channel (the first listed).
    std::vector<unsigned> smp1_ch;
    std::vector<unsigned> smp2_ch;
    float smp1_x = 0; // m along the lane
    float smp2_x = 0;
    bool digital = false;
    float factor = 1.0f;
    bool enabled = true;
    // Analogue pairs only (event mode): a signal triggers when it reaches above or falls
    // to below; below is also the level of the envelope subtraction.
    float smp1_trigger_above = 0;
    float smp2_trigger_above = 0;
    float smp1_trigger_below = 0;
    float smp2_trigger_below = 0;
    float smp1_moving_average = 0; // s; 0 = none
    float smp2_moving_average = 0;
    bool smp1_subtract_envelope = false;
    bool smp2_subtract_envelope = false;
};

class ORV_Speed_Core : public ORV_Core_Base {
public:
    ORV_Speed_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Speed_Core() override;

    // The entry: loads "speed.conf" and "vehicle_classes.conf" from "conf", then runs
    // event mode, or vehicle mode followed by acceleration mode when both are enabled.
    Entry entry() override;
    int work(ORV_Object* data) override;
    // 0 taken, -1 refused (logged; the core is then not configured).
    int load_conf(const ORV_Conf& c);
    int load_vehicle_classes(const ORV_Conf& c);

    int process_event_event_mode();
    int process_event_vehicle_mode();
    int process_event_acceleration_mode();

private:
    // The first channel index of the record that the block lacks (analogue: any listed
    // one; digital: the first listed one), or none.
    static bool missing_channel(const ORV_ACQ_Data& block, const ORV_Speed_Core_Parameters& p, unsigned& channel);
    // Logs the notice of a channel the block lacks for the lane, with signature.
    void log_missing_channel(const std::string& signature, const unsigned& lane, const unsigned& channel);

    // A lane's record of vehicle and acceleration mode with its two SMP signals, built
    // once for all the lane's vehicles.
    struct Lane_Signals;
    // The lane's record and signals; none, logged with signature, when the lane has no
    // record or the block lacks one of the record's channels.
    std::optional<Lane_Signals> lane_signals(const ORV_ACQ_Data& block, const unsigned& lane, const char* signature);

    // One pair of SMP signals, what the diagnostics and the messages call them.
    struct Xcorr_Step;
    // The correlation step every mode shares: the two signals and their scaled
    // correlation into the diagnostics block (made on first use unless no_diags), the
    // peak's lag, and the speed from SMP 1 to SMP 2 checked against the limits. The
    // signed speed, or none when the lag is 0 or the speed is refused (logged).
    std::optional<float> correlate(const Xcorr_Step& step, std::unique_ptr<ORV_ACQ_Data>& diags);

    // lane -> pair -> record, both from 0.
    std::map<unsigned, std::map<unsigned, ORV_Speed_Core_Parameters>> parameters;
    float max_speed = 0; // m/s
    float min_speed = 0;
    std::unique_ptr<ORV_Conf> conf;
    bool vehicle_mode_enabled = false;
    bool acceleration_mode_enabled = false;
    float xL = 0; // m, window extent relative to an SMP
    float xR = 0;
    bool speed_error_correction_enabled = false;
    unsigned speed_error_max_deviation = 0; // %
    unsigned speed_error_average_points = 0;
    unsigned moving_average_points = 0;
    bool write_diags = false;
    ORV_Vehicle_Classes vehicle_classes;
    std::unique_ptr<ORV_Conf> vehicle_classes_conf;
    bool prevent_negative_speeds = false;
    bool no_diags = false;

    // Working memory kept from one event to the next: event mode's signals of a pair,
    // the lane signals of vehicle and acceleration mode, the correlation's work.
    Sparse_Signal signal1;
    Sparse_Signal signal2;
    std::vector<float> lane1;
    std::vector<float> lane2;
    Sparse_Signal correlation;
};

// The circular correlation c[j] = sum_k a[(k + j) mod n] b[k] of two signals of the same
// length n (a power of two, at least 2), as `correl` gives it over n points: from one
// transform of n points, or, when the two runs are short, from a transform just long
// enough for their linear correlation, placed at the lags it covers.
Sparse_Signal circular_correlation(const Sparse_Signal& a, const Sparse_Signal& b);
// The same into out, whose memory is kept.
void circular_correlation(const Sparse_Signal& a, const Sparse_Signal& b, Sparse_Signal& out);

// The moving median of half-width w: element i is the middle of the sorted 2w + 1
// values around i, positions beyond either end taking the end value. w = 0 gives a
// copy. Memory grows with the input, not with w.
std::vector<float> median_filter(const std::vector<float>& v, const unsigned& w);

// Least-squares straight line y = intercept + slope * x through the points (x[i], y[i])
// for i below x.size() (y must be as long; std::invalid_argument otherwise), summed in
// double precision. The errors are the standard errors times the scatter, which is
// sqrt(chi_square / (count - 2)) for more than two points and 0 otherwise; the
// probability is always 1. Fewer than two distinct x give no defined line.
struct line_fit {
    line_fit(const std::vector<float>& x, const std::vector<float>& y);

    unsigned count = 0;
    double intercept = 0;
    double slope = 0;
    double intercept_error = 0;
    double slope_error = 0;
    double chi_square = 0;
    // Kept as a field of the record: without per-point uncertainties it is never computed.
    double probability = 1.0;
    double scatter = 0;
};

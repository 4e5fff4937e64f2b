// Vehicles from strain channels alone. Type name "vehicle_fad".
//
// Each lane has one or more ADMPs (sections "laneL_admpA" of base_name() + ".conf"): a
// group of analogue channels averaged into one signal, each channel weighted by its
// factor and, with autoshift, moved onto the first channel by the lag of their
// cross-correlation. Of the ADMPs whose average reaches a trigger, the one with the
// widest range (times its comparison factor) is used. Its signal is conditioned (an
// optional straight-line trend and an optional envelope of its deep part removed, then
// the difference of two moving averages whose windows are given in metres at the
// lane's speed), and the axles are the peaks of that difference: found by a vote over
// rising thresholds or by an extremum search with hysteresis. The trigger only decides
// which ADMPs take part. Noise never makes an axle: the sweep searches only the
// segments whose maximum, and the extremum search keeps only the maxima that, stand
// clearly above the noise of the conditioned signal (noise_guard times a robust scale
// of it: the median absolute deviation of the averaged signal's first difference over
// the event, passed through the two averages). The axles are marked on the
// lane's axle channel "axleLA" (two samples each) and assembled into vehicles (classes
// from "vehicle_classes.conf"); all lanes' vehicles go, sorted, into vehicle list A,
// joined in pairs in carriage mode. Every stage is kept in the diagnostics block
// base_name() unless no_diags is set.
//
// Lanes without a speed are passed over. A lane whose signal cannot be conditioned (a
// window too short for its smoothing, a degenerate envelope) is passed over with a
// notice; the other lanes are still searched.
#pragma once

#include "workers/orv_core_base.h"

#include "utils/intervals.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ORV_ACQ_Data;
class ORV_Conf;
class ORV_Event;
class ORV_Vehicle_Classes;

// One ADMP: a group of strain channels of a lane and how its signal is searched.
struct ORV_Vehicle_Fad_Core_Parameters {
    unsigned lane = 0; // from 0
    unsigned admp = 0; // from 0
    std::vector<unsigned> channels;             // analogue, from 0, in the listed order
    bool autoshift = false;
    std::map<unsigned, float> channel_factors;  // channel from 0 -> weight
    float comparison_factor = 1.0f;
    float x = 0.0f;          // m
    float correction = 0.0f; // m
    unsigned ats_cutoff = 0; // votes
    unsigned ats_start = 0;  // %
    unsigned ats_step = 0;   // %
    unsigned ats_stop = 0;   // %
    float average1 = 0.0f;   // m
    unsigned average1_type = 0;
    unsigned sg1_order = 2;
    float average2 = 0.0f;   // m
    unsigned average2_type = 0;
    unsigned sg2_order = 2;
    unsigned difference_type = 0;
    bool qmm_enabled = false;
    float qmm_delta = 0.0f;     // fraction of the maximum
    float qmm_min_value = 0.0f; // fraction of the maximum
    bool use_max_diff = false;
    float trigger_above = 0.0f; // V
    float trigger_below = 0.0f; // V
    bool tpt_enabled = false;
    float tpt_threshold = 0.0f; // % of the maximum
    bool subtract_envelope_enabled = false;
    float subtract_envelope_below = 0.0f; // fraction of the minimum
    float subtract_envelope_split = 0.0f; // m
    bool subtract_global_linear_trend_enabled = false;
    float subtract_global_linear_trend = 0.0f; // s
};

class ORV_Vehicle_Fad_Core : public ORV_Core_Base {
public:
    ORV_Vehicle_Fad_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Vehicle_Fad_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
    // 0 taken, -1 refused (logged; the core is then not configured).
    int load_conf(const ORV_Conf& c);
    // 0, or -1 without a message when the classes cannot be built.
    int load_vehicle_classes(const ORV_Conf& c);
    // Always 0.
    int process_event();

    // The conditioned signal whose peaks are the axles: the difference of the two
    // averages (after the optional removals), as many samples as the signal. With a
    // diagnostics block, every stage is appended to it as a channel "LA" + stage.
    // Errors of the smoothing and of the envelope's interpolation pass through.
    static std::vector<float> difference_signal(const ORV_Vehicle_Fad_Core_Parameters& p, const ORV_Event& event,
                                                ORV_ACQ_Data* diagnostics, const std::vector<float>& signal);
    // Moving average of half-width w (truncated) samples: type 0 the plain centred box,
    // 1 the box without its two ends (weighted_moving_average), 2 Savitzky-Golay
    // smoothing of polynomial order `order` by circular convolution of the zero-padded
    // signal. Another type throws std::invalid_argument("Invalid average type").
    static std::vector<float> average(const std::vector<float>& signal, const unsigned& rate, const float& w,
                                      const unsigned& type, const unsigned& order);

    // The axle searches on the chosen ADMP's averaged signal: each appends the lane's
    // axle channel to the event's block and returns (axle marks added, its index).
    // The threshold sweep votes over rising thresholds in each segment whose maximum
    // stands above the noise (a segment that does not adds no diagnostics channel);
    // the extremum search takes the maxima of a hysteresis walk that stand above it.
    std::pair<unsigned, unsigned> find_axles_ats(const ORV_Vehicle_Fad_Core_Parameters& p, ORV_Event& event,
                                                 ORV_ACQ_Data* diagnostics, const std::vector<float>& signal) const;
    std::pair<unsigned, unsigned> find_axles_qmm(const ORV_Vehicle_Fad_Core_Parameters& p, ORV_Event& event,
                                                 ORV_ACQ_Data* diagnostics, const std::vector<float>& signal) const;

    // How many times the noise scale of the conditioned signal a segment's maximum or
    // an axle's peak must exceed; 0 searches without the guard.
    static constexpr float default_noise_guard = 10.0f;
    void set_noise_guard(const float& factor) { noise_guard = factor; }

private:
    // The lane's ADMP with the widest triggered signal and that signal; null when none.
    const ORV_Vehicle_Fad_Core_Parameters* choose_admp(const ORV_Event& event, const unsigned& lane,
                                                       const std::vector<ORV_Vehicle_Fad_Core_Parameters>& admps,
                                                       std::vector<float>& chosen_signal);

    std::map<unsigned, std::vector<ORV_Vehicle_Fad_Core_Parameters>> parameters;
    unsigned vote_spread = 1;
    std::unique_ptr<ORV_Conf> conf;
    std::unique_ptr<ORV_Vehicle_Classes> vehicle_classes;
    unsigned max_axles = 12;
    bool carriage_mode = false;
    unsigned force_split_after_axle = 0;
    bool split_single_axle = false;
    float split_single_axle_distance = 0.0f;
    bool no_diags = false;
    float noise_guard = default_noise_guard;
};

// sum with signal added, moved k samples later (k > 0) or earlier (k < 0), over the
// length of sum; the samples of sum that signal does not reach stay as they are.
std::vector<float> shift_add(const std::vector<float>& sum, const std::vector<float>& signal, const int& k);
// The same added to sum itself.
void shift_add_in_place(std::vector<float>& sum, const std::vector<float>& signal, const int& k);

// Mean over i - w .. i + w, where the samples at distance w count 0 inside the signal
// and positions beyond its ends count its end samples; divided by 2w + 1.
std::vector<float> weighted_moving_average(const std::vector<float>& signal, const unsigned& w);

// The stretches within the set's envelope that none of its members covers.
Intervals<unsigned> interval_gaps(const Intervals<unsigned>& set);
Intervals<float> interval_gaps(const Intervals<float>& set);

// Alternating maxima (true) and minima (false) of s with hysteresis delta, found by
// walking from the first largest sample towards both ends.
std::map<unsigned, bool> find_extrema(const std::vector<float>& s, const float& delta);

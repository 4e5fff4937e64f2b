// What the weighing cores share of their configuration intake: the influence lines
// per lane (and per lane and strip), the multiple-presence factors, the vehicle classes,
// the reconstruction rules, the distributions and the strips they take from "conf", and
// the parts of their own configuration that read alike (channels, default influence
// line, reconstruction keys, strips).
//
// A core derives from this base, names itself ("ORV_M1Weigh_Core"), says which of the
// optional objects it takes, and gives its own load_conf and process_event: the base's
// entry takes the objects from "conf" and hands the event to process_event.
//
// Objects are recognised by class name and file name: base + ".il" (default line),
// "(" + base + ")_(\d+)\.il" (lane), "(" + base + ")_(\d+)_(\d+)\.il" (lane and strip,
// when taken), "mp_factors.conf", "mp_time_factors.conf" (when taken),
// "vehicle_classes.conf", "reconstruct.conf", base + ".dists", "strips.conf" and
// base + ".conf". The patterns are searched anywhere in the file name; the base name is
// quoted in them. Numbers in file names count from 1 and are stored minus one.
#pragma once

#include "workers/orv_core_base.h"

#include "orv/orv_distribution.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ORV_Conf;
class ORV_Event;
class ORV_IL;
class ORV_Reconstruct;
class ORV_Vehicle;
class ORV_Vehicle_Classes;

// Small helpers of the weighing outputs.
// A copy with every element replaced by its absolute value.
std::vector<float> vector_abs(const std::vector<float>& v);
// (v_0 / 2 + v_1 + ... + v_(K-2) + v_(K-1) / 2) x dx; 0 for fewer than two values.
float trapezoid_integral(const std::vector<float>& v, const float& dx);
// The sum of the values in key order.
float sum_values(const std::map<unsigned, float>& values);
// The values in key order as a stream writes floats (6 significant digits), joined by
// separator.
std::string join_values(const std::map<unsigned, float>& values, const std::string& separator);
// The groups strings of the vehicles joined by " ".
std::string groups_of(const std::vector<ORV_Vehicle>& list);
// (cs - ref) x 100 / ref toward zero; 0 without a reference to compare with.
long long percent_change(const float& cs, const float& ref);

// The operations the weighing cores name in their log prefixes. Log readers rely on
// them: they are the system's identifiers, not always the name of the member that logs
// today (hxweigh's objective logs as funcs, m1weigh's load_conf notes its strips option as
// load_strip_conf). Keep them as they are; a renamed member keeps its operation.
namespace weigh_log {
inline constexpr const char* load_conf = "load_conf";
inline constexpr const char* load_strip_conf = "load_strip_conf";
inline constexpr const char* load_mp_factors = "load_mp_factors";
inline constexpr const char* load_mp_time_factors = "load_mp_time_factors";
inline constexpr const char* load_strip_channels = "load_strip_channels";
inline constexpr const char* process_oru = "process_oru";
inline constexpr const char* process_event = "process_event";
inline constexpr const char* weigh_vehicles = "weigh_vehicles";
inline constexpr const char* funcs = "funcs";
} // namespace weigh_log

class ORV_Weigh_Core_Base : public ORV_Core_Base {
public:
    ~ORV_Weigh_Core_Base() override;

protected:
    struct Options {
        bool lane_strip_ils = false;
        bool mp_time_factors = false;
    };
    ORV_Weigh_Core_Base(const std::string& module_name, const std::string& chain_name, const std::string& class_name,
                        const Options& options);

    // class name + "::" + operation + "()": the prefix function of a log entry. The
    // operations are the names of weigh_log.
    std::string signature(const std::string& operation) const;

    // The entry of a weighing core: the objects under "conf" are taken in the order
    // influence lines, MP factors, MP time factors, then per object vehicle classes,
    // reconstruction rules, distributions and strips, then the own configuration through
    // load_conf; an event goes to process_event when the core is configured, else it is
    // refused with "Conf not loaded" (128, flag set).
    Entry entry() override;
    int work(ORV_Object* data) override;
    // The core's own configuration (0, or -1 when refused) and its weighing of the
    // event under "data".
    virtual int load_conf(const ORV_Conf& c) = 0;
    virtual int process_event() = 0;
    // Own configuration and vehicle classes are both held.
    bool configured() const { return conf != nullptr && vehicle_classes != nullptr; }

    int load_vehicle_classes(const ORV_Conf& c);
    int load_reconstruct(const ORV_Conf& c);
    int load_dists(const ORV_Distributions& d);
    int load_mp_factors(const ORV_Conf& c);
    int load_mp_time_factors(const ORV_Conf& c);
    int load_strip_channels(const ORV_Conf& c);

    // [global] channels, 1-based, required and not empty, and autogroup__m (default 0).
    void read_channels_and_autogroup(Conf_Reader& r);
    // [default_il] xL__m and xR__m (required) make the default line while none is held.
    // An xR__m not above xL__m throws std::invalid_argument from the line's constructor.
    void read_default_il(Conf_Reader& r);
    // [global] reconstruction_enabled, reconstruction_disables_autogroup and
    // reconstruction_min_cs_improvement__% (as a fraction).
    void read_reconstruction(Conf_Reader& r);
    // [global] subtract_local_linear_trend_enabled and, when on, the required
    // subtract_local_linear_trend__s.
    void read_local_trend(Conf_Reader& r);
    // [global] subtract_linear_trend_max_delta__% (as a fraction), the local trend, then
    // subtract_global_linear_trend_enabled and, when on, the required
    // subtract_global_linear_trend__s.
    void read_trends(Conf_Reader& r);
    // One strip of every weighing channel at 100 % with the factor 1.
    void use_single_strip();
    // The first steps of settling the strips for an event: a strip channel set other
    // than `channels` logs the mismatch (8) and gives one strip in effect, else the
    // number of strips read.
    void count_strips(const std::string& sig);
    // With more than one strip in effect the factors come from the distributions; a
    // lane without one logs (8) and falls back to one strip. One strip: use_single_strip.
    void strip_factors_from_dists(const std::string& sig);

    // The name of reconstruction run n: base name + "." + n, with a "0" before n below 10.
    std::string run_name(const unsigned& n) const;
    // Removes every diagnostics block whose name contains a match of the base name.
    void remove_own_blocks(ORV_Event& event) const;

    // The line in use for a lane and strip: the lane-and-strip line, else the lane line,
    // else the default line.
    const ORV_IL* il_for(const unsigned& lane, const unsigned& strip) const;

    std::set<unsigned> channels;
    std::unique_ptr<ORV_IL> default_il;
    std::map<unsigned, std::unique_ptr<ORV_IL>> lane_ils;
    std::map<unsigned, std::map<unsigned, std::unique_ptr<ORV_IL>>> lane_strip_ils;
    float autogroup = 0.0f;
    bool reconstruction_enabled = false;
    bool reconstruction_disables_autogroup = false;
    float reconstruction_min_cs_improvement = 0.0f;
    // Linear trends removed from the signal: a level whose peak-to-peak value exceeds
    // max_delta times the signal range is taken as 0 (0 means no limit); the lengths
    // are in seconds and count only while their switch is on.
    float subtract_linear_trend_max_delta = 0.0f;
    bool subtract_local_linear_trend_enabled = false;
    float subtract_local_linear_trend = 0.0f;
    bool subtract_global_linear_trend_enabled = false;
    float subtract_global_linear_trend = 0.0f;
    std::unique_ptr<ORV_Conf> conf;
    std::unique_ptr<ORV_Distributions> dists;
    ORV_Strip_Channels strips;
    std::unique_ptr<ORV_Reconstruct> reconstruct;
    std::unique_ptr<ORV_Vehicle_Classes> vehicle_classes;
    bool strips_enabled = false;
    unsigned number_of_strips = 1;
    std::vector<std::vector<float>> strip_factors;
    ORV_MP_Factors mp_factors;
    ORV_MP_Time_Factors mp_time_factors;

private:
    // Keeps an influence line from "conf" as the default, a lane's or a lane and
    // strip's line, by its file name.
    void take_il(const ORV_Object& object, const std::string& base, const std::string& lane_pattern,
                 const std::string& lane_strip_pattern);

    std::string class_name_;
    Options options_;
};

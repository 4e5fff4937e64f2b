// Detected vehicles and their axles.
//
// Units: time positions inside an event are sample positions of its acquired block
// (fractional where needed), positions in metres, the vehicle speed in m/s (signed:
// negative for the opposite direction), axle speeds in metres per sample, weights in kN.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object_class.h"
#include "utils/timestamp.h"

class ORV_Vehicle_Classes;

// One axle of a vehicle: when and where it was seen, how fast it went, what it weighed.
class ORV_Axle : public ORV_Object_Class<ORV_Axle> {
public:
    // All six values 0.
    ORV_Axle();
    // cw and rcs set, the others 0 (axles read back from text records).
    ORV_Axle(const float& cw, const float& rcs);
    ORV_Axle(const float& t0, const float& x, const float& v, const float& bw, const float& cw,
             const float& rcs);

    static std::string static_class_name() { return "axle"; }
    ~ORV_Axle() override;
    // t0, bw, cw, x, v, rcs as floats. Streams older than version 23 carry only t0, bw
    // and cw; x, v and rcs then keep their values.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Sample position at which the axle passes position 0: t0 - x / v, or t0 when v is 0.
    float t() const;
    // Moves t0 so that t() becomes `t`: t0 = t + x / v, or t when v is 0.
    void set_t(const float& t);

    // Exact comparison of the six values.
    bool operator==(const ORV_Axle& other) const;

    float t0 = 0;  // sample position at which the axle was detected
    float x = 0;   // position (m) at which t0 was taken
    float v = 0;   // metres per sample
    float bw = 0;  // weight as weighed, before calibration
    float cw = 0;  // calibrated weight: the one every sum and record uses
    float rcs = 0; // the axle's share of the vehicle's rcs figure
};

// One vehicle passage.
//
// A copy (construction or assignment) takes every field, aux_value and aux_pairs included.
class ORV_Vehicle : public ORV_Object_Class<ORV_Vehicle> {
public:
    ORV_Vehicle();
    ORV_Vehicle(const ORV_Vehicle& other);
    ORV_Vehicle(ORV_Vehicle&& other) noexcept;
    ORV_Vehicle& operator=(const ORV_Vehicle& other);
    ORV_Vehicle& operator=(ORV_Vehicle&& other) noexcept;

    static std::string static_class_name() { return "vehicle"; }
    ~ORV_Vehicle() override;
    void marshal(ACE_OutputCDR& cdr) const override;
    // Reads the form of the given version: before 23 an rcs figure for the whole
    // vehicle follows the flags (spread over the axles, whose speeds become v / 512);
    // temp from 15 on; ids and source from 22 on. Fields a version lacks keep their
    // values. A bad stream at the count of axles, axle_distance or ids throws
    // std::underflow_error("Invalid ACE_Message_Block contents").
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // With vehicle_timestamp set (seconds not 0): its date and time joined by "-" with
    // milliseconds, ".vehicle"; otherwise the object's rule.
    std::string filename() const override;
    // The name of the event file that holds the vehicle: event_timestamp as in
    // filename() with ".event"; the object's rule when its seconds are 0.
    virtual std::string event_filename() const;

    // Sum of the axles' cw (0 without axles).
    float gvw() const;
    // Sum of the axles' bw.
    float bare_gvw() const;
    // Sum of the axles' rcs.
    float rcs() const;
    // The axles' cw in axle order.
    std::vector<float> axle_weights() const;
    float v() const { return v_; }

    // Stores the vehicle speed and gives every axle the speed v / n (0 when n is 0):
    // with the sampling rate as n, metres per sample.
    void set_v(const float& v, const unsigned& n);
    // Gives every axle the rcs value / number of axles; no axles, no change.
    void set_rcs(const float& value);
    // Rebuilds axle_distance: for each pair of neighbouring axles p, i the time
    // difference t0(i) - t0(p) times |v(p) + v(i)| / 2.
    void calc_axle_distances();
    // Index in `groups` of the group that holds the given axle index; 2147483647 when
    // no group holds it.
    unsigned group_of_axle(const unsigned& axle) const;
    // Cuts the vehicle after the given axle index. The second part's vehicle_timestamp
    // moves on by the t0 difference of the two parts' first axles over the sampling
    // rate; each part gets its own spacings, subclass and group string.
    // std::out_of_range when no axle would be left for the second part;
    // std::invalid_argument for a sampling rate of 0 or axle times that give no time
    // difference. The vehicle itself is never changed.
    std::pair<ORV_Vehicle, ORV_Vehicle> split(const unsigned& axle, const unsigned& sampling_rate,
                                              const ORV_Vehicle_Classes& classes) const;

    // Equal lanes and equal axle lists (exact comparison of every axle value).
    bool operator==(const ORV_Vehicle& other) const;
    // Earlier vehicle_timestamp (to the millisecond) first; equal ones by lane.
    bool operator<(const ORV_Vehicle& other) const;

    // Event block time of the sample at which the first axle was detected.
    Timestamp vehicle_timestamp{0, 0};
    // Time stamp of the event that holds the vehicle.
    Timestamp event_timestamp{0, 0};
    uint32_t subclass = 140;
    std::vector<ORV_Axle> axles;
    // One character per axle group giving its axle count: "1" to "9", then "A" = 10 ...
    std::string groups;
    uint32_t lane = 139; // counted from 0
    // Entry i: spacing (m) from axle i to axle i + 1.
    std::vector<float> axle_distance;
    uint32_t flags = 0;
    float temp = -273.0f; // degrees Celsius; -273 means unknown
    std::set<uint32_t> ids;
    std::string source = "NONE";
    // Kept in memory only, never marshalled.
    uint32_t aux_value = 0;
    std::vector<std::pair<std::set<uint32_t>, float>> aux_pairs;

private:
    float v_ = 0;
};

// The fewest bytes an axle and a vehicle take in any version of their stream forms, so
// that a list count is checked against what the stream can really hold.
template <>
struct orv_cdr::min_size<ORV_Axle> {
    static constexpr size_t value = 12; // t0, bw, cw
};
template <>
struct orv_cdr::min_size<ORV_Vehicle> {
    // Two time stamps, v, subclass, axle count, groups count, lane, spacing count,
    // flags and the old rcs figure or temp.
    static constexpr size_t value = 48;
};

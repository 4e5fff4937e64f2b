// A synthetic vehicle passage built with the library's own types: strain channels of
// a bridge with offsets and a little noise, analogue and digital axle-detector
// channels of two lanes, a five-axle truck in lane 1 and a car in lane 2 with their
// detected and weighed vehicle lists, lane speeds and the station's temperatures.
//
// Everything is computed from fixed numbers, so the same options always give the same
// event. The generator program (make_sample_passage), the tests and the benchmarks
// build their data from it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_temp_and_volt.h"
#include "orv/orv_vehicle.h"
#include "utils/timestamp.h"

namespace orv_sample {

struct Passage_Options {
    unsigned strain_channels = 6;
    // 6 s at 512 Hz.
    unsigned samples = 3072;
    unsigned rate = 512;
    // Amplitude of the noise on the strain channels.
    float noise = 0.4f;
    // Strain values are whole multiples of this step, as a converter gives them.
    float quantum = 1.0f / 256.0f;
};

// Time of sample 0: 2010-05-12 13:45:30.123.
inline Timestamp start_time()
{
    return Timestamp("2010-05-12-13-45-30-123", "-");
}

namespace detail {

// A small linear congruential generator: the same numbers on every platform.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    // Roughly uniform in [-1, 1).
    float next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
    }

private:
    uint32_t state_;
};

struct Vehicle_Plan {
    unsigned lane;        // from 0
    float first_axle_s;   // when the first axle passes the first detector
    float speed;          // m/s
    unsigned subclass;
    const char* groups;
    std::vector<float> spacings; // m
    std::vector<float> weights;  // kN
};

inline std::vector<Vehicle_Plan> plans()
{
    return {
        {0, 1.25f, 22.0f, 113, "122", {3.6f, 1.3f, 6.2f, 1.3f}, {62.0f, 94.0f, 91.0f, 74.0f, 73.0f}},
        {1, 2.9f, 27.0f, 11, "11", {2.6f}, {7.4f, 6.1f}},
    };
}

// Time (s) at which each axle passes the first detector of its lane.
inline std::vector<float> axle_times(const Vehicle_Plan& p)
{
    std::vector<float> t{p.first_axle_s};
    for (float d : p.spacings)
        t.push_back(t.back() + d / p.speed);
    return t;
}

// Strain of a gauge under a unit load at distance x (m) from it: a triangle of
// half-width 12 m.
inline float influence(float x)
{
    const float a = std::fabs(x);
    return a < 12.0f ? 1.0f - a / 12.0f : 0.0f;
}

inline ORV_Temp_And_Volt temperatures()
{
    // The record is filled through its own stream form, the only way in.
    const std::map<std::string, float> values = {{"T1", 14.5f}, {"T2", 13.75f}, {"Ti", 21.0f}, {"Ub", 12.6f}};
    ORV_Output_CDR out;
    ::marshal(out, values);
    std::vector<char> bytes(out.total_length());
    orv_cdr::copy_out(out, bytes.data());
    ORV_Input_CDR in(bytes.data(), bytes.size());
    ORV_Temp_And_Volt tv;
    tv.demarshal(in, 25);
    return tv;
}

} // namespace detail

// Analogue channels: the strain gauges "S01" ... (half of them nearer lane 1, half
// nearer lane 2), then the detectors "AD11", "AD12", "AD21", "AD22" (lane, detector;
// the second detector 3 m after the first). Digital channels "axle11", "axle12",
// "axle21", "axle22" mark the detections.
inline ORV_Event passage(const Passage_Options& o = Passage_Options())
{
    using namespace detail;
    const unsigned n_strain = o.strain_channels;
    ORV_ACQ_Data block(o.rate, n_strain + 4, 4, o.samples, 1207);
    block.set_timestamps({{0, start_time()}});
    block.set_temp_and_volt(temperatures());

    const std::vector<Vehicle_Plan> vehicles = plans();
    const double rate = o.rate;
    const float detector_gap = 3.0f;

    Noise noise(12345);
    for (unsigned c = 0; c < n_strain; ++c) {
        ORV_ACQ_Analogue_Data& ch = block.a(c);
        ch.set_label("S" + std::string(c < 9 ? "0" : "") + std::to_string(c + 1));
        ch.set_description("strain gauge, girder " + std::to_string(c + 1));
        const float offset = 120.0f + 35.0f * static_cast<float>(c);
        const float gauge_x = 8.0f + static_cast<float>(c % 3);
        const bool near_lane_0 = c < (n_strain + 1) / 2;
        // Each axle as (time, speed, load share on this gauge).
        struct Load {
            float t, speed, load;
        };
        std::vector<Load> loads;
        for (const Vehicle_Plan& p : vehicles) {
            const float share = (p.lane == 0) == near_lane_0 ? 0.9f : 0.35f;
            const std::vector<float> times = axle_times(p);
            for (size_t a = 0; a < times.size(); ++a)
                loads.push_back({times[a], p.speed, share * p.weights[a]});
        }
        std::vector<float> v(o.samples);
        for (unsigned i = 0; i < o.samples; ++i) {
            const float t = static_cast<float>(i / rate);
            float s = 0.0f;
            for (const Load& l : loads)
                s += l.load * influence((t - l.t) * l.speed - gauge_x);
            v[i] = std::round((offset + 0.8f * s + o.noise * noise.next()) / o.quantum) * o.quantum;
        }
        ch.v(v);
        ch.offsets()[0] = offset;
    }

    const char* detectors[] = {"11", "12", "21", "22"};
    for (unsigned k = 0; k < 4; ++k) {
        ORV_ACQ_Analogue_Data& ch = block.a(n_strain + k);
        ch.set_label(std::string("AD") + detectors[k]);
        ch.set_description("axle detector");
        ORV_ACQ_Digital_Data& d = block.d(k);
        d.set_label(std::string("axle") + detectors[k]);
        const unsigned lane = k / 2;
        const float delay = k % 2 == 0 ? 0.0f : 1.0f;
        std::vector<float> v(o.samples, 0.0f);
        for (const Vehicle_Plan& p : vehicles) {
            if (p.lane != lane)
                continue;
            for (float t : axle_times(p)) {
                const double centre = (t + delay * detector_gap / p.speed) * rate;
                const long first = std::lround(centre) - 6;
                for (long i = std::max(0L, first); i < first + 13 && i < static_cast<long>(o.samples); ++i)
                    v[static_cast<size_t>(i)] += 2.5f * std::exp(-0.5f * static_cast<float>((i - centre) * (i - centre)) / 4.0f);
                d.intervals().add(Intrvl<float>(static_cast<float>(centre) - 2.0f, static_cast<float>(centre) + 2.0f));
            }
        }
        ch.v(v);
        ch.offsets()[0] = 0.0f;
    }

    ORV_Event event(block);
    event.ids = {1};
    const Timestamp t0 = start_time();
    for (const Vehicle_Plan& p : vehicles) {
        ORV_Vehicle detected;
        const std::vector<float> times = axle_times(p);
        for (float t : times)
            detected.axles.emplace_back(static_cast<float>(t * rate), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        detected.set_v(p.speed, o.rate);
        detected.calc_axle_distances();
        detected.lane = p.lane;
        detected.subclass = p.subclass;
        detected.groups = p.groups;
        detected.flags = 0;
        detected.temp = 14.5f;
        detected.ids = {1};
        detected.source = "vento";
        const int64_t offset_us = std::llround(static_cast<double>(times[0]) * 1e6);
        detected.vehicle_timestamp =
            Timestamp(t0.time_value().sec(), static_cast<int64_t>(t0.time_value().usec()) + offset_us);
        detected.event_timestamp = t0;
        event.vehicles.push_back(detected);

        ORV_Vehicle weighed = detected;
        for (size_t a = 0; a < weighed.axles.size(); ++a) {
            weighed.axles[a].bw = p.weights[a] * 0.97f;
            weighed.axles[a].cw = p.weights[a];
            weighed.axles[a].rcs = 0.02f;
        }
        weighed.flags = vehicle_flag::reclassified;
        event.weighed_vehicles.push_back(weighed);

        event.speed.speed(p.lane) = p.speed;
        event.speed.speeds(p.lane) = {p.speed - 0.1f, p.speed + 0.1f};
    }

    ORV_Module_Trace_Item split;
    split.text_1 = "stream splitter";
    split.text_2 = "event cut";
    split.time = t0;
    event.module_trace.push_back(split);
    event.texts["origin"] = "synthetic passage";
    return event;
}

} // namespace orv_sample

// Synthetic passages for the strain-channel vehicle detector: measurement points that
// detect axles, each seeing only the axles rolling over it through a short triangular
// influence line, so that every axle leaves a peak of its own.
//
//   Axle_Strain_Passage passage({.length = 16});
//   passage.add({.lane = 0, .first_axle_s = 0.81f, .speed = 21.0f, .spacings = {3.6f}, .loads = {40, 60}});
//   ORV_Event event = passage.event();
//
// Lane L (from 0) has `channels_per_lane` strain channels, L x channels_per_lane ...,
// all at x = 0 under the lane's wheel paths: channel k of a lane has the gain
// 1 - 0.05 k. Axle a of a vehicle passes x = 0 at the sample position
//   t_a = (first_axle_s + behind_a / speed) x rate
// (behind_a being the sum of the spacings before it) and adds, at sample i,
//   load x gain x max(0, 1 - |speed x (i - t_a) / rate| / il_half_width)
// to the channels of its lane, on a base level with an offset entry of `base` at
// sample 0 and uniform noise of amplitude `noise` x the largest axle load (drawn with
// the sample passage's portable generator, seeded with seed + channel).
//
// The event is `length` passages of `samples` each: the vehicles are planned within
// the first, the rest is quiet road (base and noise only). List A holds the truth:
// axle t0 = t_a, the lane's speed, spacings, lane and time stamp. Each lane's speed is
// set as the speed core leaves it (its first vehicle's: vehicles of a lane share it).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_vehicle.h"
#include "sample_passage.h"
#include "utils/timestamp.h"

struct Axle_Strain_Vehicle {
    unsigned lane = 0;
    float first_axle_s = 0.5f;
    float speed = 20.0f; // m/s
    std::vector<float> spacings = {3.0f};
    std::vector<float> loads = {40.0f, 40.0f};
};

struct Axle_Strain_Spec {
    unsigned rate = 512;
    unsigned samples = 3072; // one passage
    unsigned length = 1;     // passages in the event
    unsigned lanes = 2;
    unsigned channels_per_lane = 8;
    float il_half_width = 0.6f; // m
    float noise = 0.015f;       // fraction of the largest load
    float base = 0.5f;
    uint32_t seed = 11;
    int64_t start_sec = 1273671930;
};

class Axle_Strain_Passage {
public:
    explicit Axle_Strain_Passage(Axle_Strain_Spec spec) : spec_(spec) {}

    // Two lanes with two vehicles each, the second 1 s after the first one's last axle,
    // the axles between samples: in lane 1 a five-axle truck followed by a light car,
    // in lane 2, at the same time, light traffic only (a car, then a van), so that the
    // noise comes to a tenth of that lane's largest peak.
    static Axle_Strain_Passage two_lanes(const unsigned& length)
    {
        Axle_Strain_Passage p({.length = length});
        const float truck_end = 0.81f + (3.6f + 1.3f + 6.2f + 1.3f) / 21.0f;
        p.add({.lane = 0, .first_axle_s = 0.81f, .speed = 21.0f, .spacings = {3.6f, 1.3f, 6.2f, 1.3f},
               .loads = {62.0f, 94.0f, 91.0f, 74.0f, 73.0f}});
        p.add({.lane = 0, .first_axle_s = truck_end + 1.0f, .speed = 21.0f, .spacings = {2.6f}, .loads = {7.4f, 6.1f}});
        const float car_end = 1.37f + 3.1f / 26.5f;
        p.add({.lane = 1, .first_axle_s = 1.37f, .speed = 26.5f, .spacings = {3.1f}, .loads = {7.0f, 5.5f}});
        p.add({.lane = 1, .first_axle_s = car_end + 1.0f, .speed = 26.5f, .spacings = {2.9f}, .loads = {14.0f, 17.0f}});
        return p;
    }

    // Two lanes, each with a heavy vehicle followed by a light one 1 s after its last
    // axle, the axles between samples: in lane 1 a five-axle truck (40, 100, 100, 75,
    // 75) and a car (8, 7), in lane 2 a three-axle truck (55, 90, 90) and a small car
    // (6.5, 5.5). The light vehicles' peaks come to 5.5 to 8 % of the heavy ones'.
    static Axle_Strain_Passage heavy_then_light(const unsigned& length, const float& noise = 0.015f,
                                                const uint32_t& seed = 11)
    {
        Axle_Strain_Passage p({.length = length, .noise = noise, .seed = seed});
        const float truck_end = 0.81f + (3.6f + 1.3f + 6.2f + 1.3f) / 21.0f;
        p.add({.lane = 0, .first_axle_s = 0.81f, .speed = 21.0f, .spacings = {3.6f, 1.3f, 6.2f, 1.3f},
               .loads = {40.0f, 100.0f, 100.0f, 75.0f, 75.0f}});
        p.add({.lane = 0, .first_axle_s = truck_end + 1.0f, .speed = 21.0f, .spacings = {2.7f}, .loads = {8.0f, 7.0f}});
        const float bus_end = 1.37f + (4.2f + 1.35f) / 26.5f;
        p.add({.lane = 1, .first_axle_s = 1.37f, .speed = 26.5f, .spacings = {4.2f, 1.35f},
               .loads = {55.0f, 90.0f, 90.0f}});
        p.add({.lane = 1, .first_axle_s = bus_end + 1.0f, .speed = 26.5f, .spacings = {2.4f}, .loads = {6.5f, 5.5f}});
        return p;
    }

    Axle_Strain_Passage& add(const Axle_Strain_Vehicle& vehicle)
    {
        vehicles_.push_back(vehicle);
        return *this;
    }

    const Axle_Strain_Spec& spec() const { return spec_; }
    unsigned samples() const { return spec_.samples * spec_.length; }

    // Sample positions at which the vehicle's axles pass x = 0.
    std::vector<double> axle_samples(const Axle_Strain_Vehicle& v) const
    {
        std::vector<double> t{double(v.first_axle_s) * spec_.rate};
        double behind = 0.0;
        for (const float s : v.spacings) {
            behind += s;
            t.push_back((double(v.first_axle_s) + behind / v.speed) * spec_.rate);
        }
        return t;
    }

    ORV_Event event() const
    {
        const unsigned n = samples();
        const unsigned channels = spec_.lanes * spec_.channels_per_lane;
        float largest = 0.0f;
        for (const Axle_Strain_Vehicle& v : vehicles_)
            for (const float load : v.loads)
                largest = std::max(largest, load);

        ORV_ACQ_Data block(spec_.rate, channels, 0, n, 7);
        block.set_timestamps({{0u, Timestamp(spec_.start_sec, 0)}});
        for (unsigned c = 0; c < channels; ++c) {
            const unsigned lane = c / spec_.channels_per_lane;
            const double gain = 1.0 - 0.05 * (c % spec_.channels_per_lane);
            std::vector<double> sum(n, 0.0);
            for (const Axle_Strain_Vehicle& v : vehicles_) {
                if (v.lane != lane)
                    continue;
                // The samples within the influence line's reach of each axle.
                const double reach = spec_.il_half_width / v.speed * spec_.rate;
                const std::vector<double> t = axle_samples(v);
                for (size_t a = 0; a < t.size(); ++a) {
                    const double load = a < v.loads.size() ? v.loads[a] : 0.0;
                    const long first = std::max(0L, static_cast<long>(std::ceil(t[a] - reach)));
                    const long last = std::min(static_cast<long>(n) - 1, static_cast<long>(std::floor(t[a] + reach)));
                    for (long i = first; i <= last; ++i)
                        sum[static_cast<size_t>(i)] += load * gain * std::max(0.0, 1.0 - std::fabs(i - t[a]) / reach);
                }
            }
            orv_sample::detail::Noise noise(spec_.seed + c);
            std::vector<float> v(n);
            for (unsigned i = 0; i < n; ++i)
                v[i] = static_cast<float>(spec_.base + sum[i] + spec_.noise * largest * noise.next());
            ORV_ACQ_Analogue_Data& a = block.a(c);
            a.v(v);
            a.offsets()[0] = spec_.base;
            a.set_label(std::string("S") + (c < 9 ? "0" : "") + std::to_string(c + 1));
        }

        ORV_Event event(block);
        for (const Axle_Strain_Vehicle& v : vehicles_) {
            ORV_Vehicle vehicle;
            for (const double t : axle_samples(v))
                vehicle.axles.emplace_back(static_cast<float>(t), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            vehicle.set_v(v.speed, spec_.rate);
            vehicle.axle_distance = v.spacings;
            vehicle.lane = v.lane;
            const int64_t us = std::llround(double(v.first_axle_s) * 1e6);
            vehicle.vehicle_timestamp = Timestamp(spec_.start_sec + us / 1000000, us % 1000000);
            event.vehicles.push_back(vehicle);
            if (!event.speed.has_speeds(v.lane)) {
                event.speed.speeds(v.lane) = {v.speed};
                event.speed.speed(v.lane) = v.speed;
            }
        }
        std::sort(event.vehicles.begin(), event.vehicles.end());
        return event;
    }

private:
    Axle_Strain_Spec spec_;
    std::vector<Axle_Strain_Vehicle> vehicles_;
};

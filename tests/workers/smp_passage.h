// Synthetic passages for the speed core: vehicles with known axle spacings, speeds and
// accelerations crossing the two speed measuring points (SMPs) of their lane.
//
//   Smp_Passage passage({.rate = 2048, .samples = 8192});
//   passage.add({.lane = 0, .first_axle_s = 0.5f, .speed = 22.0f, .spacings = {3.6f, 1.3f}});
//   ORV_Event event = passage.event();
//
// Lane L (from 0) has SMP 1 at x = 0 and SMP 2 at x = gap metres. Its analogue channels
// 2L and 2L + 1 hold, on a base level of 0.5 (with an offset entry of 0.5 at sample 0),
// a Gaussian pulse of height 1 and width `pulse_sigma` samples centred on the moment
// each axle passes SMP 1 or SMP 2; its digital channels 2L and 2L + 1 mark the same
// moments with intervals of +-2 samples. A vehicle travels towards larger x; its first
// axle passes x = 0 at first_axle_s with `speed` and then accelerates at
// `acceleration` m/s^2. The vehicles go into list A with axle t0 = the sample position
// at which the axle passes x = 0 (x = 0), speed `speed`, their spacings, lane and time
// stamp.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_vehicle.h"
#include "utils/timestamp.h"

struct Smp_Vehicle {
    unsigned lane = 0;
    float first_axle_s = 0.5f;
    float speed = 20.0f;        // m/s when the first axle passes x = 0
    float acceleration = 0.0f;  // m/s^2
    std::vector<float> spacings = {3.0f};
};

struct Smp_Spec {
    unsigned rate = 512;
    unsigned samples = 3072;
    unsigned lanes = 2;
    float gap = 3.0f;
    float pulse_sigma = 2.0f;
    int64_t start_sec = 1273671930;
};

class Smp_Passage {
public:
    explicit Smp_Passage(Smp_Spec spec) : spec_(spec) {}

    Smp_Passage& add(const Smp_Vehicle& vehicle)
    {
        vehicles_.push_back(vehicle);
        return *this;
    }

    // Seconds after first_axle_s at which the axle with distance `behind` (m) behind
    // the first one passes position x.
    static double pass_time(const Smp_Vehicle& v, const double& behind, const double& x)
    {
        const double d = x + behind;
        if (v.acceleration == 0.0f)
            return d / v.speed;
        return (-v.speed + std::sqrt(double(v.speed) * v.speed + 2.0 * v.acceleration * d)) / v.acceleration;
    }

    // Sample position at which an axle passes x.
    double sample_at(const Smp_Vehicle& v, const double& behind, const double& x) const
    {
        return (v.first_axle_s + pass_time(v, behind, x)) * spec_.rate;
    }

    static std::vector<double> behind(const Smp_Vehicle& v)
    {
        std::vector<double> d{0.0};
        for (const float s : v.spacings)
            d.push_back(d.back() + s);
        return d;
    }

    Timestamp start() const { return Timestamp(spec_.start_sec, 0); }

    ORV_Event event() const
    {
        ORV_ACQ_Data block(spec_.rate, 2 * spec_.lanes, 2 * spec_.lanes, spec_.samples, 7);
        block.set_timestamps({{0u, start()}});
        for (unsigned c = 0; c < 2 * spec_.lanes; ++c) {
            const unsigned lane = c / 2;
            const double x = c % 2 ? spec_.gap : 0.0;
            std::vector<float> samples(spec_.samples, 0.5f);
            Intervals<float> marks;
            for (const Smp_Vehicle& v : vehicles_) {
                if (v.lane != lane)
                    continue;
                for (const double d : behind(v)) {
                    const double centre = sample_at(v, d, x);
                    for (unsigned i = 0; i < spec_.samples; ++i) {
                        const double z = (i - centre) / spec_.pulse_sigma;
                        if (std::fabs(z) < 6.0)
                            samples[i] += static_cast<float>(std::exp(-0.5 * z * z));
                    }
                    marks.add(Intrvl<float>(static_cast<float>(centre - 2.0), static_cast<float>(centre + 2.0)));
                }
            }
            block.a(c).v(samples);
            block.a(c).offsets()[0] = 0.5f;
            block.a(c).set_label("SMP" + std::to_string(lane + 1) + std::to_string(c % 2 + 1));
            block.d(c).intervals() = marks;
            block.d(c).set_label("smp" + std::to_string(lane + 1) + std::to_string(c % 2 + 1));
        }

        ORV_Event event(block);
        for (const Smp_Vehicle& v : vehicles_) {
            ORV_Vehicle vehicle;
            for (const double d : behind(v))
                vehicle.axles.emplace_back(static_cast<float>(sample_at(v, d, 0.0)), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            vehicle.set_v(v.speed, spec_.rate);
            vehicle.axle_distance = v.spacings;
            vehicle.lane = v.lane;
            const int64_t us = std::llround(double(v.first_axle_s) * 1e6);
            vehicle.vehicle_timestamp = Timestamp(spec_.start_sec + us / 1000000, us % 1000000);
            event.vehicles.push_back(vehicle);
        }
        return event;
    }

private:
    Smp_Spec spec_;
    std::vector<Smp_Vehicle> vehicles_;
};

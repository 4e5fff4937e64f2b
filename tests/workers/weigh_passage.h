// Synthetic passages with known axle loads for the weighing cores: every strain
// channel is the sum, over the axles on the bridge, of the axle's load times the
// influence line of its lane at the axle's position, times the channel's gain for that
// lane, on a base level with optional drift, noise and a dynamic oscillation.
//
//   Weigh_Passage passage({.rate = 512, .samples = 2048, .channels = 4},
//                         Weigh_Passage::triangle_il(-8.0f, 8.0f));
//   passage.add({.lane = 0, .first_axle_s = 1.0f, .speed = 16.0f,
//                .spacings = {4.0f}, .loads = {60.0f, 90.0f}});
//   ORV_Event event = passage.event();
//
// Geometry: axle k of a vehicle passes x = 0 at the sample position
//   t_k = (first_axle_s + behind_k / |speed|) x rate,
// behind_k being the sum of the spacings before axle k, and is at
//   x = speed x (i - t_k) / rate
// at sample i (a negative speed runs towards smaller x). Channel c then holds
//   base + drift x i / rate + noise x u_i
//     + sum over axles of load x gain(lane, c) x IL_lane(x) x (1 + dyn_amp x sin(2 pi dyn_freq i / rate))
// with u_i in [-1, 1) from the sample passage's portable generator (seeded with
// seed + c, drawn for channel 0's samples first, then channel 1's, ...), and an offset
// entry of `base` at sample 0. IL_lane is 0 outside its abscissae.
//
// The event holds the strain channels "S01", "S02", ..., then two digital axle
// channels per lane, "axle<lane>1" and "axle<lane>2" (lanes from 1), the first marking
// every axle of its lane (as ORV_Event::set_axle_channels does). List A holds the
// vehicles as detected: axle t0 = t_k at x = 0, axle speed speed / rate, spacings,
// lane, subclass, groups, and the time stamps; bw and cw 0. With `weighed` set, list
// B holds the same vehicles with bw and cw set to their true loads.
//
// Axles may pass at any time, between samples too: the weighing evaluates its model at
// the times of the samples it reads, so where the sampling clock ticks does not matter.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_il.h"
#include "orv/orv_vehicle.h"
#include "sample_passage.h"
#include "utils/timestamp.h"

struct Weigh_Vehicle {
    unsigned lane = 0;
    float first_axle_s = 1.0f;           // s at which the first axle passes x = 0
    float speed = 16.0f;                 // m/s
    std::vector<float> spacings = {4.0f}; // m, one fewer than the axles
    std::vector<float> loads = {60.0f, 90.0f};
    uint32_t subclass = 140;
    // One character per axle group with its axle count; empty: axles closer than
    // group_spacing share a group.
    std::string groups = "";
};

struct Weigh_Spec {
    unsigned rate = 512;
    unsigned samples = 2048;
    unsigned channels = 4;
    unsigned lanes = 2;
    float base = 0.5f;
    float drift = 0.0f; // per second
    float noise = 0.0f; // amplitude
    uint32_t seed = 1;
    float dyn_amp = 0.0f;
    float dyn_freq = 0.0f; // Hz
    int64_t start_sec = 1273671930;
    int64_t start_usec = 0;
};

class Weigh_Passage {
public:
    static constexpr float group_spacing = 2.0f;

    Weigh_Passage(Weigh_Spec spec, const ORV_IL& il) : spec_(spec), default_il_(il) {}

    // A triangle of area 1 between xL and xR (apex at 0 when the line spans 0), sampled
    // every 0.01 m: the shape of the weighing cores' default influence line.
    static ORV_IL triangle_il(const float& xL, const float& xR)
    {
        const ORV_IL d;
        return ORV_IL(xL, {}, d.peak(), {}, xR, 0.01f, d.peak_width, d.options, d.interp_method, d.left_derivative,
                      d.right_derivative);
    }

    Weigh_Passage& add(const Weigh_Vehicle& vehicle)
    {
        vehicles_.push_back(vehicle);
        return *this;
    }
    // The influence line of one lane (else the one given to the constructor).
    Weigh_Passage& set_il(const unsigned& lane, const ORV_IL& il)
    {
        lane_ils_.insert_or_assign(lane, il);
        return *this;
    }
    // Gains of the channels for loads in one lane (else 1 for every channel).
    Weigh_Passage& set_gains(const unsigned& lane, const std::vector<float>& gains)
    {
        gains_[lane] = gains;
        return *this;
    }

    const Weigh_Spec& spec() const { return spec_; }
    const std::vector<Weigh_Vehicle>& vehicles() const { return vehicles_; }
    const ORV_IL& il(const unsigned& lane) const
    {
        const auto it = lane_ils_.find(lane);
        return it == lane_ils_.end() ? default_il_ : it->second;
    }
    float gain(const unsigned& lane, const unsigned& channel) const
    {
        const auto it = gains_.find(lane);
        return it == gains_.end() || channel >= it->second.size() ? 1.0f : it->second[channel];
    }

    // Sample positions at which the vehicle's axles pass x = 0.
    std::vector<double> axle_samples(const Weigh_Vehicle& v) const
    {
        std::vector<double> t{double(v.first_axle_s) * spec_.rate};
        double behind = 0.0;
        for (const float s : v.spacings) {
            behind += s;
            t.push_back((double(v.first_axle_s) + behind / std::fabs(double(v.speed))) * spec_.rate);
        }
        return t;
    }

    static std::string default_groups(const Weigh_Vehicle& v)
    {
        if (!v.groups.empty())
            return v.groups;
        std::string groups;
        unsigned in_group = 1;
        for (const float s : v.spacings) {
            if (s < group_spacing) {
                ++in_group;
                continue;
            }
            groups += group_char(in_group);
            in_group = 1;
        }
        return groups + group_char(in_group);
    }

    // The raw samples of one strain channel.
    std::vector<float> channel(const unsigned& c) const
    {
        std::vector<double> sum(spec_.samples, 0.0);
        for (const Weigh_Vehicle& v : vehicles_) {
            const ORV_IL& line = il(v.lane);
            const double g = gain(v.lane, c);
            const std::vector<double> t = axle_samples(v);
            for (size_t k = 0; k < t.size(); ++k) {
                const double load = k < v.loads.size() ? v.loads[k] : 0.0;
                for (unsigned i = 0; i < spec_.samples; ++i) {
                    const double x = double(v.speed) * (i - t[k]) / spec_.rate;
                    if (x < line.xL() || x > line.xR())
                        continue;
                    sum[i] += load * g * line.y(static_cast<float>(x));
                }
            }
        }
        orv_sample::detail::Noise noise(spec_.seed + c);
        std::vector<float> samples(spec_.samples);
        const double two_pi = 6.283185307179586;
        for (unsigned i = 0; i < spec_.samples; ++i) {
            const double s = double(i) / spec_.rate;
            const double dyn = 1.0 + spec_.dyn_amp * std::sin(two_pi * spec_.dyn_freq * s);
            const double u = spec_.noise != 0.0f ? noise.next() : 0.0f;
            samples[i] = static_cast<float>(spec_.base + spec_.drift * s + spec_.noise * u + sum[i] * dyn);
        }
        return samples;
    }

    // The vehicles as detected (bw and cw 0) or, with weighed, carrying their loads.
    std::vector<ORV_Vehicle> vehicle_list(const bool& weighed) const
    {
        std::vector<ORV_Vehicle> list;
        const Timestamp start(spec_.start_sec, spec_.start_usec);
        for (const Weigh_Vehicle& v : vehicles_) {
            ORV_Vehicle vehicle;
            const std::vector<double> t = axle_samples(v);
            for (size_t k = 0; k < t.size(); ++k) {
                const float load = weighed && k < v.loads.size() ? v.loads[k] : 0.0f;
                vehicle.axles.emplace_back(static_cast<float>(t[k]), 0.0f, 0.0f, load, load, 0.0f);
            }
            vehicle.set_v(v.speed, spec_.rate);
            vehicle.axle_distance = v.spacings;
            vehicle.lane = v.lane;
            vehicle.subclass = v.subclass;
            vehicle.groups = default_groups(v);
            const int64_t us = spec_.start_usec + std::llround(double(v.first_axle_s) * 1e6);
            vehicle.vehicle_timestamp = Timestamp(spec_.start_sec + us / 1000000, us % 1000000);
            vehicle.event_timestamp = start;
            list.push_back(vehicle);
        }
        return list;
    }

    ORV_Event event(const bool& weighed = false) const
    {
        ORV_ACQ_Data block(spec_.rate, spec_.channels, 2 * spec_.lanes, spec_.samples, 7);
        block.set_timestamps({{0u, Timestamp(spec_.start_sec, spec_.start_usec)}});
        for (unsigned c = 0; c < spec_.channels; ++c) {
            ORV_ACQ_Analogue_Data& a = block.a(c);
            a.v(channel(c));
            a.offsets()[0] = spec_.base;
            a.set_label(std::string("S") + (c < 9 ? "0" : "") + std::to_string(c + 1));
        }
        for (unsigned d = 0; d < 2 * spec_.lanes; ++d)
            block.d(d).set_label("axle" + std::to_string(d / 2 + 1) + std::to_string(d % 2 + 1));
        ORV_Event event(block);
        event.vehicles = vehicle_list(false);
        if (weighed)
            event.weighed_vehicles = vehicle_list(true);
        event.set_axle_channels(false);
        return event;
    }

private:
    static char group_char(const unsigned& n) { return n < 10 ? char('0' + n) : char('A' + n - 10); }

    Weigh_Spec spec_;
    ORV_IL default_il_;
    std::map<unsigned, ORV_IL> lane_ils_;
    std::map<unsigned, std::vector<float>> gains_;
    std::vector<Weigh_Vehicle> vehicles_;
};

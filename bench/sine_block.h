// The viewer benchmarks' recording: 16 channels of an hour at 512 Hz, slow sines of
// different periods with a fast ripple, time-stamped.
#pragma once

#include "orv/orv_acq_data.h"

#include <cmath>
#include <string>
#include <vector>

constexpr unsigned kChannels = 16;
constexpr unsigned kSamples = 1843200;

// Channel c is labelled label(c); samples per channel, an hour unless given.
template <class Label>
ORV_ACQ_Data SineBlock(Label&& label, unsigned samples = kSamples)
{
    ORV_ACQ_Data data(512, kChannels, 0, samples, 7);
    data.set_timestamp(0, Timestamp(1273671930, 0));
    for (unsigned c = 0; c < kChannels; ++c) {
        std::vector<float> v(samples);
        for (unsigned i = 0; i < samples; ++i)
            v[i] = static_cast<float>(std::sin(i * 0.001 * (c + 1)) * 3.0 + std::sin(i * 0.37) * 0.2);
        data.a(c).v(v);
        data.a(c).set_label(label(c));
    }
    return data;
}

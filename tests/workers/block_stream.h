// Synthetic acquisition streams with passages at known samples, for core tests and
// benchmarks (no test framework needed).
//
//   Block_Stream stream({.rate = 512, .analogue = 2, .passages = {{1000, 1200, 1.0f, {0}}}});
//   auto first = stream.next(512);   // samples 0..511, block number 0
//   auto second = stream.next(512);  // samples 512..1023, block number 1
//
// Every analogue channel sits at its base level (channel i: base + i) with an offset
// entry at sample 0 holding that level, plus an optional ripple of +-ripple on
// alternate samples. A passage adds its height to the listed channels on samples first
// to last, both included, so a trigger level between the ripple and the height
// triggers on exactly those samples. Sample k of the stream is taken at start + k /
// rate; each block is anchored at its first sample.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "orv/orv_acq_data.h"
#include "utils/timestamp.h"

struct Passage {
    uint32_t first;
    uint32_t last;
    float height;
    std::vector<unsigned> channels;
};

struct Stream_Spec {
    uint32_t rate = 512;
    unsigned analogue = 1;
    unsigned digital = 0;
    float base = 0.0f;
    float ripple = 0.0f;
    // False: channels without offset entries.
    bool offsets = true;
    std::vector<Passage> passages = {};
    uint32_t first_block_number = 0;
    // Seconds of the time of sample 0.
    int64_t start_sec = 1273671930;
};

class Block_Stream {
public:
    explicit Block_Stream(Stream_Spec spec) : spec_(std::move(spec)), block_number_(spec_.first_block_number) {}

    // The value of a channel at a stream sample.
    float sample(const unsigned& channel, const uint64_t& index) const
    {
        float v = spec_.base + static_cast<float>(channel) + (index % 2 ? spec_.ripple : -spec_.ripple);
        for (const Passage& p : spec_.passages)
            if (index >= p.first && index <= p.last)
                for (const unsigned c : p.channels)
                    if (c == channel)
                        v += p.height;
        return v;
    }

    // The time of a stream sample, in whole microseconds rounded half up.
    Timestamp time(const uint64_t& index) const
    {
        const int64_t us = static_cast<int64_t>((index * 1000000u + spec_.rate / 2) / spec_.rate);
        return Timestamp(spec_.start_sec + us / 1000000, us % 1000000);
    }

    // count samples from stream sample `first`, numbered `number`.
    std::unique_ptr<ORV_ACQ_Data> block(const uint64_t& first, const uint32_t& count, const uint32_t& number) const
    {
        auto data = std::make_unique<ORV_ACQ_Data>(spec_.rate, spec_.analogue, spec_.digital, count, number);
        std::vector<float> values(count);
        for (unsigned c = 0; c < spec_.analogue; ++c) {
            for (uint32_t i = 0; i < count; ++i)
                values[i] = sample(c, first + i);
            data->a(c).v(values);
            if (spec_.offsets)
                data->a(c).offsets()[0] = spec_.base + static_cast<float>(c);
        }
        data->set_timestamps({{0u, time(first)}});
        return data;
    }

    // The next count samples of the stream under the next block number.
    std::unique_ptr<ORV_ACQ_Data> next(const uint32_t& count)
    {
        auto data = block(position_, count, block_number_++);
        position_ += count;
        return data;
    }

    uint64_t position() const { return position_; }
    const Stream_Spec& spec() const { return spec_; }

private:
    Stream_Spec spec_;
    uint64_t position_ = 0;
    uint32_t block_number_;
};

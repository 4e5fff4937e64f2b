// Helpers of the event splitter tests: a core fed a synthetic block stream and checks
// of the events it cuts.
#pragma once

#include "workers/orv_core_base.h"
#include "workers/orv_core_factory.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"

#include "block_stream.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Idle margin 256 samples at 512 Hz; channel 1 triggers above 0.5 V.
inline const std::vector<Conf_Entry> basic = {
    {"global", "min_idle_time__s", "0.5"},
    {"trigger_above__V", "ch1", "0.5"},
    {"conditions", "condition1", "1"},
};

// conf followed by more.
inline std::vector<Conf_Entry> with(std::vector<Conf_Entry> conf, const std::vector<Conf_Entry>& more)
{
    conf.insert(conf.end(), more.begin(), more.end());
    return conf;
}

// One core fed blocks of a stream, one unit of work each.
struct Splitter {
    std::unique_ptr<ORV_Core_Base> core = orv_core::make("tsplit", "tsplit", "main");
    Block_Stream stream;

    explicit Splitter(Stream_Spec spec) : stream(std::move(spec)) {}

    // The next count samples; the configuration goes with the first block.
    Unit feed(const uint32_t& count, const std::vector<Conf_Entry>* conf = nullptr)
    {
        return run(stream.next(count), conf);
    }
    Unit run(std::unique_ptr<ORV_ACQ_Data> block, const std::vector<Conf_Entry>* conf = nullptr)
    {
        Unit unit(std::move(block));
        if (conf)
            unit.conf("tsplit.conf", *conf);
        EXPECT_EQ(core->process(unit.get()), 0);
        return unit;
    }
};

// The event holds stream samples first to last of every channel, anchored at the
// time of the first.
inline void expect_cut(const ORV_Event& event, const Block_Stream& stream, const uint64_t& first, const uint64_t& last)
{
    const ORV_ACQ_Data& data = event.acq_data;
    ASSERT_EQ(data.number_of_samples(), last - first + 1);
    for (unsigned c = 0; c < data.number_of_analogue_channels(); ++c) {
        const std::vector<float> v = data.a(c).v(false);
        for (uint64_t i = 0; i < v.size(); ++i)
            ASSERT_EQ(v[i], stream.sample(c, first + i)) << "channel " << c << " sample " << i;
    }
    EXPECT_EQ(data.timestamp(0, false).time_value(), stream.time(first).time_value());
}

inline std::vector<std::pair<float, float>> on_intervals(const ORV_ACQ_Digital_Data& d)
{
    std::vector<std::pair<float, float>> out;
    for (size_t i = 0; i < d.intervals().size(); ++i)
        out.emplace_back(d.intervals()[i].l(), d.intervals()[i].r());
    return out;
}

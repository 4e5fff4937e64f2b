// What the core benchmarks share: a continuous stream of 16 analogue channels with a
// 2 s passage on the first four every 10 s, cut into blocks, and the units of work that
// carry those blocks through a core, the first with the core's configuration.
#pragma once

#include <memory>
#include <vector>

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_oru.h"
#include "block_stream.h"

inline std::vector<std::unique_ptr<ORV_ACQ_Data>> core_stream_blocks(const uint32_t rate, const uint32_t seconds,
                                                                     const uint32_t block_samples)
{
    Stream_Spec spec{.rate = rate, .analogue = 16, .ripple = 0.01f};
    for (uint32_t s = 3; s < seconds; s += 10)
        spec.passages.push_back({s * rate, (s + 2) * rate, 1.0f, {0, 1, 2, 3}});
    Block_Stream stream(spec);
    std::vector<std::unique_ptr<ORV_ACQ_Data>> blocks;
    while (stream.position() < uint64_t(seconds) * rate)
        blocks.push_back(stream.next(block_samples));
    return blocks;
}

inline std::vector<std::unique_ptr<ORV_ORU>> core_stream_units(const std::vector<std::unique_ptr<ORV_ACQ_Data>>& blocks,
                                                               std::unique_ptr<ORV_Conf> conf)
{
    std::vector<std::unique_ptr<ORV_ORU>> units;
    for (const auto& block : blocks) {
        units.push_back(std::make_unique<ORV_ORU>());
        units.back()->put(oru_tag::data, block->copy());
    }
    if (!units.empty())
        units.front()->put(oru_tag::conf, std::move(conf));
    return units;
}

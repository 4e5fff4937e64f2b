// Acquisition blocks built from listed channels, and the channels of a block read back
// in the same form, for the tests of the cores that work on channels.
//
//   auto block = channel_block({{{1, 2}, {{0, 1.5f}}, "w1"}, {{3, 4}}}, 1);
//   EXPECT_EQ(analogue_of(*block), (std::vector<Analogue>{...}));
#pragma once

#include "orv/orv_acq_data.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_temp_and_volt.h"
#include "utils/timestamp.h"

#include "object_bytes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using Ranges = std::vector<std::pair<unsigned, unsigned>>;

struct Analogue {
    std::vector<float> samples;
    std::map<uint32_t, float> offsets = {};
    std::string label = "";
    std::string description = "";
    Ranges invalid = {};
    bool operator==(const Analogue&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Analogue& a)
{
    out << "{samples";
    for (const float x : a.samples)
        out << ' ' << x;
    out << "; offsets";
    for (const auto& [i, v] : a.offsets)
        out << ' ' << i << ':' << v;
    out << "; \"" << a.label << "\" \"" << a.description << "\"; invalid";
    for (const auto& [l, r] : a.invalid)
        out << " [" << l << ", " << r << ']';
    return out << '}';
}

// Temperatures and voltages holding the given values by name.
inline ORV_Temp_And_Volt temperatures(const std::map<std::string, float>& values)
{
    ORV_Output_CDR out;
    out.write_ulong(static_cast<ACE_CDR::ULong>(values.size()));
    for (const auto& [name, value] : values) {
        marshal(out, name);
        marshal(out, value);
    }
    ORV_Temp_And_Volt tv;
    orv_test::read_object(tv, orv_test::cdr_bytes(out));
    return tv;
}

// The anchors of a block as (sample, seconds, microseconds).
inline std::vector<std::tuple<uint32_t, int64_t, int64_t>> anchors_of(const ORV_ACQ_Data& block)
{
    std::vector<std::tuple<uint32_t, int64_t, int64_t>> anchors;
    for (const auto& [i, t] : block.timestamps())
        anchors.emplace_back(i, t.time_value().sec(), t.time_value().usec());
    return anchors;
}

// The time of sample 0 of a channel block: 2010-05-12 13:45:30.123 (wall-clock time
// counted as UTC).
inline Timestamp channel_block_time()
{
    return Timestamp(1273671930, 123000);
}

// A block at rate Hz, numbered 7, with the analogue channels given (every channel as
// long as the first; none gives 0 samples) and n_digital digital channels labelled
// "d1", "d2", ...; sample 0 stamped at channel_block_time().
inline std::unique_ptr<ORV_ACQ_Data> channel_block(const std::vector<Analogue>& channels, const unsigned n_digital = 0,
                                                   const uint32_t rate = 100)
{
    const auto n = static_cast<unsigned>(channels.empty() ? 0 : channels[0].samples.size());
    auto block = std::make_unique<ORV_ACQ_Data>(rate, static_cast<unsigned>(channels.size()), n_digital, n, 7);
    for (size_t i = 0; i < channels.size(); ++i) {
        ORV_ACQ_Analogue_Data& a = block->a(i);
        a.v(channels[i].samples);
        a.offsets() = channels[i].offsets;
        a.set_label(channels[i].label);
        a.set_description(channels[i].description);
        for (const auto& [l, r] : channels[i].invalid)
            a.intervals().add(Intrvl<unsigned int>(l, r));
    }
    for (unsigned j = 0; j < n_digital; ++j)
        block->d(j).set_label("d" + std::to_string(j + 1));
    block->set_timestamps({{0u, channel_block_time()}});
    return block;
}

inline Analogue analogue_of(const ORV_ACQ_Analogue_Data& a)
{
    Analogue result{a.v(false), a.offsets(), a.name(), a.description()};
    for (size_t k = 0; k < a.intervals().size(); ++k)
        result.invalid.emplace_back(a.intervals()[k].l(), a.intervals()[k].r());
    return result;
}

inline std::vector<Analogue> analogue_of(const ORV_ACQ_Data& block)
{
    std::vector<Analogue> channels;
    for (unsigned i = 0; i < block.number_of_analogue_channels(); ++i)
        channels.push_back(analogue_of(block.a(i)));
    return channels;
}

// The labels of the analogue channels of a block, in channel order.
inline std::vector<std::string> analogue_labels(const ORV_ACQ_Data& block)
{
    std::vector<std::string> labels;
    for (unsigned i = 0; i < block.number_of_analogue_channels(); ++i)
        labels.push_back(block.a(i).name());
    return labels;
}

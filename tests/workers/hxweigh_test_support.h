// What the tests of the optimising weighing core share: its configuration (the
// least-squares core's channels and default line, with a tight tolerance so that the
// minimum is found to well below the test tolerances), a unit of work for it and the
// helpers of the least-squares core's tests that read events and passages.
#pragma once

#include "m1weigh_test_support.h"

#include <string>
#include <vector>

namespace hx {

using m1::block_names;
using m1::event_of;
using m1::gross;
using m1::phase_truck;
using m1::messages;
using m1::reference_loads;
using m1::true_loads;
using m1::vehicle_classes;
using m1::weighed_loads;

inline std::string pre(const std::string& function)
{
    return prefix("hxweigh", "main", "ORV_HxWeigh_Core::" + function + "()");
}

// Channels 1-4, the default line on [-8, 8] and chisqr_ftol 1e-6, with further entries
// (a later entry of the same key wins).
inline std::vector<Conf_Entry> conf_entries(const std::vector<Conf_Entry>& more = {})
{
    std::vector<Conf_Entry> entries = m1::conf_entries({{"global", "chisqr_ftol", "1e-6"}});
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

// A passage on the 16 m triangle line at `rate` Hz (16 m/s: whole samples per metre).
inline Weigh_Passage passage(const unsigned& rate = 256, const unsigned& samples = 512, const unsigned& channels = 4)
{
    return Weigh_Passage({.rate = rate, .samples = samples, .channels = channels, .lanes = 2},
                         Weigh_Passage::triangle_il(-8.0f, 8.0f));
}

inline std::unique_ptr<ORV_Core_Base> core()
{
    return orv_core::make("hxweigh", "hxweigh", "main");
}

inline Unit unit(const ORV_Event& event, const std::vector<Conf_Entry>& entries, const bool& with_classes = true)
{
    Unit u(std::make_unique<ORV_Event>(event));
    if (!entries.empty())
        u.conf("hxweigh.conf", entries);
    if (with_classes)
        u.add(oru_tag::conf, vehicle_classes());
    return u;
}

// One unit of work through a new core; the unit afterwards.
inline Unit weigh(const ORV_Event& event, const std::vector<Conf_Entry>& more = {})
{
    Unit u = unit(event, conf_entries(more));
    EXPECT_EQ(core()->process(u.get()), 0);
    return u;
}

// The labels of a block's analogue channels in order.
inline std::vector<std::string> labels(const ORV_ACQ_Data& block)
{
    std::vector<std::string> l;
    for (uint32_t c = 0; c < block.number_of_analogue_channels(); ++c)
        l.push_back(block.a(c).name());
    return l;
}

} // namespace hx

// What the tests of the influence-line calibration core share: its configuration (one
// channel, lanes 1 and 2 on [-8, 8] m, tight tolerances), the model line that
// configuration fits, passages at 128 Hz with two-axle lorries at 16 m/s (eight samples
// a metre), and runs of the core on a unit of work.
#pragma once

#include "core_test_support.h"
#include "m1weigh_test_support.h"
#include "weigh_passage.h"

#include "orv/orv_event.h"
#include "orv/orv_il.h"
#include "orv/orv_oru.h"
#include "workers/orv_core_factory.h"
#include "workers/orv_hxil_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace hxil {

inline std::string pre(const std::string& function)
{
    return prefix("hxil", "main", "ORV_HxIl_Core::" + function + "()");
}

// One channel, lanes 1 and 2 on [-8, 8] with a value knot halfway on either side of the peak.
inline std::vector<Conf_Entry> entries(const std::vector<Conf_Entry>& more = {})
{
    std::vector<Conf_Entry> e = {
        {"global", "channels", "1"},
        {"global", "min_amplitude__V", "0.1"},
        {"default_il_lane1", "left_boundary__m", "-8"},
        {"default_il_lane1", "right_boundary__m", "8"},
        {"default_il_lane1", "opt_points", "-0.5, 0.5"},
        {"default_il_lane2", "left_boundary__m", "-8"},
        {"default_il_lane2", "right_boundary__m", "8"},
        {"default_il_lane2", "opt_points", "-0.5, 0.5"},
        {"numerical", "chisqr_ftol", "1e-6"},
        {"numerical", "linmin_ftol", "1e-4"},
    };
    for (const Conf_Entry& m : more) {
        const auto same = std::find_if(e.begin(), e.end(), [&](const Conf_Entry& x) {
            return x.section == m.section && x.key == m.key;
        });
        if (same != e.end())
            *same = m;
        else
            e.push_back(m);
    }
    return e;
}

// The model line of lane 1 with its two value knots set to the given unbounded values.
inline ORV_IL model_line(const std::vector<float>& knots)
{
    ORV_IL line(-8.0f, {}, 0.0f, {}, 8.0f, 0.01f, 0.0f, 2, 1, std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::infinity());
    line.init_parameters(2, {-0.5f, 0.5f});
    line.apply_parameters(knots);
    return line;
}

// 128 Hz, 16 m/s: eight samples a metre.
inline Weigh_Passage passage(const ORV_IL& line, const unsigned& samples = 1024, const float& noise = 0.0f)
{
    return Weigh_Passage({.rate = 128, .samples = samples, .channels = 1, .lanes = 2, .noise = noise}, line);
}

inline Weigh_Vehicle lorry(const float& first_axle_s, const unsigned& lane = 0)
{
    return {.lane = lane, .first_axle_s = first_axle_s, .speed = 16.0f, .spacings = {4.0f},
            .loads = {60.0f, 90.0f}, .subclass = 61};
}

struct Core_Run {
    Unit unit;
    int result = 0;
};

inline Core_Run run(const ORV_Event& event, const std::vector<Conf_Entry>& conf_entries)
{
    Core_Run r{Unit(std::make_unique<ORV_Event>(event))};
    r.unit.conf("hxil.conf", conf_entries);
    r.unit.add(oru_tag::conf, m1::vehicle_classes());
    const auto core = orv_core::make("hxil", "hxil", "main");
    r.result = core->process(r.unit.get());
    return r;
}

// A core configured from the entries through a unit without data.
inline std::unique_ptr<ORV_HxIl_Core> configured(const std::vector<Conf_Entry>& conf_entries, Unit& unit)
{
    auto core = std::make_unique<ORV_HxIl_Core>("hxil", "main");
    unit.conf("hxil.conf", conf_entries);
    EXPECT_EQ(core->process(unit.get()), 0);
    return core;
}


} // namespace hxil

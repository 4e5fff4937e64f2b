// What the tests of the least-squares weighing core share: its configuration, the
// vehicle classes, a passage on a 16 m triangle influence line at 512 Hz and 16 m/s
// (one metre every 32 samples, so every on-bridge interval starts on a whole sample),
// and a run of the core on one event.
#pragma once

#include "core_test_support.h"
#include "weigh_passage.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "workers/orv_core_base.h"
#include "workers/orv_core_factory.h"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace m1 {

inline std::string pre(const std::string& function)
{
    return prefix("m1weigh", "main", "ORV_M1Weigh_Core::" + function + "()");
}

// (label, description) of every analogue channel of a block, in order.
using Labels = std::vector<std::pair<std::string, std::string>>;

inline Labels analogue_labels(const ORV_ACQ_Data& block)
{
    Labels labels;
    for (unsigned i = 0; i < block.number_of_analogue_channels(); ++i)
        labels.emplace_back(block.a(i).name(), block.a(i).description());
    return labels;
}

// [global] channels 1-4 and the default line on [-8, 8], with further entries.
inline std::vector<Conf_Entry> conf_entries(const std::vector<Conf_Entry>& more = {})
{
    std::vector<Conf_Entry> entries = {
        {"global", "channels", "1, 2, 3, 4"},
        {"default_il", "xL__m", "-8"},
        {"default_il", "xR__m", "8"},
    };
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

inline std::unique_ptr<ORV_Conf> vehicle_classes()
{
    auto conf = std::make_unique<ORV_Conf>(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf->set_path("vehicle_classes.conf");
    return conf;
}

inline Weigh_Spec spec(const unsigned& samples = 1024)
{
    return {.rate = 512, .samples = samples, .channels = 4, .lanes = 2};
}

inline Weigh_Passage passage(const unsigned& samples = 1024)
{
    return Weigh_Passage(spec(samples), Weigh_Passage::triangle_il(-8.0f, 8.0f));
}

// A noise-free five-axle truck on passage() whose axles, and so its on-bridge interval,
// lie `phase` of a sample after whole samples: its loads, then its gross weight.
inline Weigh_Vehicle phase_truck(const float& phase, const unsigned& rate = 512)
{
    return {.first_axle_s = (float(rate) + phase) / float(rate),
            .spacings = {3.5f, 1.25f, 6.0f, 1.25f},
            .loads = {60.0f, 90.0f, 85.0f, 75.0f, 70.0f}};
}

inline float gross(const std::vector<float>& loads)
{
    float sum = 0.0f;
    for (const float x : loads)
        sum += x;
    return sum;
}

// A core of type "m1weigh" named "m1weigh" in chain "main".
inline std::unique_ptr<ORV_Core_Base> core()
{
    return orv_core::make("m1weigh", "m1weigh", "main");
}

// A unit of work carrying the event, the configuration (unless empty) and the vehicle
// classes.
inline Unit unit(const ORV_Event& event, const std::vector<Conf_Entry>& entries, const bool& with_classes = true)
{
    Unit u(std::make_unique<ORV_Event>(event));
    if (!entries.empty())
        u.conf("m1weigh.conf", entries);
    if (with_classes)
        u.add(oru_tag::conf, vehicle_classes());
    return u;
}

// The event left under "data".
inline const ORV_Event& event_of(const Unit& u)
{
    return *u.all<ORV_Event>(oru_tag::data).at(0);
}

// Every axle's bw of the weighed vehicles, in vehicle and axle order.
inline std::vector<float> weighed_loads(const ORV_Event& event)
{
    std::vector<float> loads;
    for (const ORV_Vehicle& v : event.weighed_vehicles)
        for (const ORV_Axle& a : v.axles)
            loads.push_back(a.bw);
    return loads;
}

inline std::vector<float> true_loads(const Weigh_Passage& p)
{
    std::vector<float> loads;
    for (const Weigh_Vehicle& v : p.vehicles())
        loads.insert(loads.end(), v.loads.begin(), v.loads.end());
    return loads;
}

inline std::vector<std::string> messages(const ORV_ORU& oru)
{
    std::vector<std::string> texts;
    for (const Logged& e : logged(oru))
        texts.push_back(e.message);
    return texts;
}

inline std::vector<std::string> block_names(const ORV_Event& event)
{
    std::vector<std::string> names;
    for (const auto& [name, block] : event.diagnostics)
        names.push_back(name);
    return names;
}

// The reference loads of tests/fixtures/weigh/<file>, by passage name: one line per
// passage, its name and then its loads.
inline std::map<std::string, std::vector<float>> reference_loads(const std::string& file)
{
    std::map<std::string, std::vector<float>> reference;
    std::ifstream in(std::string(ORV_FIXTURES_DIR) + "/weigh/" + file);
    EXPECT_TRUE(in) << file;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        for (float x; fields >> x;)
            reference[name].push_back(x);
    }
    return reference;
}

} // namespace m1

// The vehicle detector on axle-detector channels, through the core factory.
#include "workers/orv_core_factory.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"

#include "core_test_support.h"
#include "detection_passage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string event_prefix = prefix("vehicle_ad", "main", "ORV_Vehicle_Ad_Core::process_event()");
const std::string conf_prefix = prefix("vehicle_ad", "main", "ORV_Vehicle_Ad_Core::load_conf()");
const std::string oru_prefix = prefix("vehicle_ad", "main", "ORV_Vehicle_Ad_Core::process_oru()");

constexpr unsigned rate = 512;

// Two lanes, two vehicles each, at 24 m/s and 18 m/s.
Smp_Passage two_lanes()
{
    Smp_Passage passage({.rate = rate, .samples = 3072});
    passage.add({.lane = 0, .first_axle_s = 0.6f, .speed = 24.0f, .spacings = {3.0f}});
    passage.add({.lane = 0, .first_axle_s = 2.5f, .speed = 24.0f, .spacings = {3.6f, 1.3f}});
    passage.add({.lane = 1, .first_axle_s = 1.1f, .speed = 18.0f, .spacings = {2.6f}});
    passage.add({.lane = 1, .first_axle_s = 4.0f, .speed = 18.0f, .spacings = {4.0f, 1.2f, 6.0f, 1.2f}});
    return passage;
}

// The detector of lane L (digital channel 2L) pulses `delay` samples after each true
// axle, 3 samples long; earlier marks are dropped.
void set_detectors(ORV_Event& event, const std::vector<ORV_Vehicle>& truth, const float& delay)
{
    for (unsigned c = 0; c < event.acq_data.number_of_digital_channels(); ++c)
        event.acq_data.d(c).intervals().clear();
    for (const ORV_Vehicle& v : truth)
        for (const ORV_Axle& a : v.axles)
            event.acq_data.d(2 * v.lane).intervals().add(Intrvl<float>(a.t0 + delay, a.t0 + delay + 3.0f));
}

std::vector<Conf_Entry> detector_conf(const std::string& tube_length)
{
    return {{"global", "max_axles", "12"},   {"lane1_ad1", "x__m", "0"},
            {"lane1_ad1", "ch", "1"},        {"lane1_ad1", "tube_length__m", tube_length},
            {"lane2_ad1", "x__m", "0.5"},    {"lane2_ad1", "correction__m", "-0.5"},
            {"lane2_ad1", "ch", "3"},        {"lane2_ad1", "tube_length__m", tube_length}};
}

struct Ad_Run {
    std::unique_ptr<Unit> unit;
    ORV_Event* event = nullptr;
};

Ad_Run run(ORV_Event event, const std::vector<Conf_Entry>& conf, const bool& classes = true)
{
    Ad_Run r{std::make_unique<Unit>(std::make_unique<ORV_Event>(std::move(event))), nullptr};
    r.unit->conf("/site/vehicle_ad.conf", conf);
    if (classes)
        r.unit->add("conf", test_vehicle_classes());
    const auto core = orv_core::make("vehicle_ad", "vehicle_ad", "main");
    EXPECT_EQ(core->process(r.unit->get()), 0);
    r.event = r.unit->all<ORV_Event>("data").front();
    return r;
}

} // namespace

TEST(VehicleAdCore, FindsTheAxlesAndVehiclesOfEveryLaneWithAndWithoutTubes)
{
    // 3.4 m of tube delay the pulses by 5.12 samples at 512 Hz.
    for (const auto& [tube, delay] : {std::pair<std::string, float>{"0", 0.0f}, {"3.4", 5.12f}}) {
        SCOPED_TRACE("tube " + tube);
        Detection_Passage passage = detection_passage(two_lanes());
        set_detectors(passage.event, passage.truth, delay);
        passage.event.diagnostics["vehicle_ad"] = ORV_ACQ_Data();
        passage.event.diagnostics["axle_ad"] = ORV_ACQ_Data();
        passage.event.diagnostics["speed"] = ORV_ACQ_Data();
        passage.event.weighed_vehicles.push_back(ORV_Vehicle());
        const Ad_Run r = run(passage.event, detector_conf(tube));
        EXPECT_TRUE(has_log(**r.unit, {}, false));

        std::vector<ORV_Vehicle> truth = passage.truth;
        std::sort(truth.begin(), truth.end());
        expect_vehicles(r.event->vehicles, truth, 0.01f, rate);
        for (const ORV_Vehicle& v : r.event->vehicles) {
            EXPECT_FALSE(v.event_timestamp < r.event->timestamp() || r.event->timestamp() < v.event_timestamp);
            for (const ORV_Axle& a : v.axles)
                EXPECT_FLOAT_EQ(a.x, 0.0f);
        }
        EXPECT_TRUE(r.event->weighed_vehicles.empty());

        const ORV_ACQ_Data& block = r.event->acq_data;
        ASSERT_EQ(block.number_of_digital_channels(), 6u);
        EXPECT_EQ(block.d(4).name(), "axle11");
        EXPECT_EQ(block.d(4).description(), "axle11(5)");
        EXPECT_EQ(block.d(5).name(), "axle21");
        EXPECT_EQ(block.d(5).description(), "axle21(6)");
        EXPECT_EQ(block.d(4).intervals()[0].r() - block.d(4).intervals()[0].l(), 2.0f);

        EXPECT_EQ(r.event->diagnostics.count("vehicle_ad"), 0u);
        EXPECT_EQ(r.event->diagnostics.count("axle_ad"), 0u);
        EXPECT_EQ(r.event->diagnostics.count("speed"), 1u);
        ASSERT_EQ(r.event->confs.count("vehicle_ad"), 1u);
        EXPECT_EQ(r.event->confs.at("vehicle_ad").getString("lane2_ad1", "ch"), "3");
    }
}

TEST(VehicleAdCore, ProcessingAgainReplacesTheAxleChannelsAndVehicles)
{
    Detection_Passage passage = detection_passage(two_lanes());
    set_detectors(passage.event, passage.truth, 0.0f);
    const Ad_Run first = run(passage.event, detector_conf("0"));
    const Ad_Run second = run(*first.event, detector_conf("0"));
    EXPECT_TRUE(has_log(**second.unit, {}, false));
    EXPECT_EQ(second.event->acq_data.number_of_digital_channels(), 6u);
    EXPECT_EQ(second.event->vehicles.size(), passage.truth.size());
}

TEST(VehicleAdCore, TubeDelayMovesPulsesAndTouchingPulsesMergeIntoOneAxle)
{
    // 3.4 m at 1000 Hz: 10 samples. Pulses at 250 and 251.5 become one axle at 240;
    // the pulse at 5 lands before the block.
    ORV_ACQ_Data block(1000, 0, 1, 2000, 3);
    block.d(0).intervals().add(Intrvl<float>(5.0f, 6.0f));
    block.d(0).intervals().add(Intrvl<float>(250.0f, 250.5f));
    block.d(0).intervals().add(Intrvl<float>(251.5f, 252.0f));
    ORV_Event event(block);
    set_lane_speed(event, 0, 20.0f);
    const Ad_Run r = run(event, {{"lane1_ad1", "x__m", "0"}, {"lane1_ad1", "ch", "1"}, {"lane1_ad1", "tube_length__m", "3.4"}});
    const Intervals<float>& axles = r.event->acq_data.d(1).intervals();
    ASSERT_EQ(axles.size(), 2u);
    EXPECT_FLOAT_EQ(axles[0].l(), -5.0f);
    EXPECT_FLOAT_EQ(axles[1].l(), 240.0f);
    EXPECT_FLOAT_EQ(axles[1].r(), 243.5f);
    ASSERT_EQ(r.event->vehicles.size(), 1u);
    ASSERT_EQ(r.event->vehicles[0].axles.size(), 1u);
    EXPECT_FLOAT_EQ(r.event->vehicles[0].axles[0].t0, 240.0f);
    EXPECT_TRUE(has_log(**r.unit, {{8, event_prefix, "Lane 1, ADMP pulse before signal"}}, false));
}

TEST(VehicleAdCore, NoPulsesOrNoKeptVehicleFailTheUnit)
{
    // No detector pulses: the axle channels exist, empty.
    {
        Detection_Passage passage = detection_passage(two_lanes());
        set_detectors(passage.event, {}, 0.0f);
        const Ad_Run r = run(passage.event, detector_conf("0"));
        EXPECT_TRUE(has_log(**r.unit, {{8, event_prefix, "No axles on any lane"}}, true));
        EXPECT_EQ(r.event->acq_data.number_of_digital_channels(), 6u);
        EXPECT_TRUE(r.event->acq_data.d(4).intervals().empty());
        EXPECT_TRUE(r.event->vehicles.empty());
    }
    // Single axles without a one-axle class are dropped with their messages first.
    {
        ORV_ACQ_Data block(1000, 0, 1, 2000, 3);
        block.set_timestamps({{0u, Timestamp(1273671930, 0)}});
        block.d(0).intervals().add(Intrvl<float>(500.0f, 501.0f));
        ORV_Event event(block);
        set_lane_speed(event, 0, 20.0f);
        Unit unit(std::make_unique<ORV_Event>(event));
        unit.conf("vehicle_ad.conf", {{"lane1_ad1", "x__m", "0"}, {"lane1_ad1", "ch", "1"}});
        unit.add("conf", vehicle_classes_without_single_axles());
        const auto core = orv_core::make("vehicle_ad", "vehicle_ad", "main");
        EXPECT_EQ(core->process(unit.get()), 0);
        const std::vector<Logged> entries = logged(*unit);
        ASSERT_EQ(entries.size(), 2u) << entries[0];
        EXPECT_EQ(entries[0].message.rfind("Lane 1, Ignoring single axle at ", 0), 0u) << entries[0].message;
        EXPECT_EQ(entries[1], (Logged{8, event_prefix, "No vehicles on any lane"}));
        EXPECT_TRUE(unit->error_flag);
    }
}

TEST(VehicleAdCore, DetectorChannelsTheBlockLacksAreSkippedWithANotice)
{
    // The block has 4 digital channels: 5 (just past them) and 0 name none. Neither
    // reaches an axle channel made during the run.
    Detection_Passage passage = detection_passage(two_lanes());
    set_detectors(passage.event, passage.truth, 0.0f);
    const Ad_Run r = run(passage.event, {{"lane1_ad1", "x__m", "0"},
                                      {"lane1_ad1", "ch", "1"},
                                      {"lane2_ad1", "x__m", "0"},
                                      {"lane2_ad1", "ch", "5"},
                                      {"lane3_ad1", "x__m", "0"},
                                      {"lane3_ad1", "ch", "0"}});
    EXPECT_TRUE(has_log(**r.unit,
                        {{16, event_prefix, "Lane 2: AD channel 5 not present in data, skipping"},
                         {16, event_prefix, "Lane 3: AD channel 0 not present in data, skipping"}},
                        false));
    EXPECT_EQ(r.event->acq_data.number_of_digital_channels(), 5u);
    EXPECT_EQ(r.event->vehicles.size(), 2u);
}

TEST(VehicleAdCore, ConfigurationMessages)
{
    Detection_Passage passage = detection_passage(two_lanes());
    set_detectors(passage.event, passage.truth, 0.0f);
    // A second detector of a lane is announced and left out.
    {
        std::vector<Conf_Entry> conf = detector_conf("0");
        conf.push_back({"lane1_ad2", "x__m", "3"});
        conf.push_back({"lane1_ad2", "ch", "2"});
        const Ad_Run r = run(passage.event, conf);
        EXPECT_TRUE(has_log(
            **r.unit,
            {{8, conf_prefix, "More than one AD per lane not implemented, ignoring section 'lane1_ad2'"}}, false));
        EXPECT_EQ(r.event->acq_data.number_of_digital_channels(), 6u);
    }
    // Missing or invalid required values refuse the configuration.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"x__m", ""}, {"x__m", "west"}, {"ch", "-1"}}) {
        SCOPED_TRACE(key + "=" + value);
        std::vector<Conf_Entry> conf = {{"lane1_ad1", "x__m", "0"}, {"lane1_ad1", "ch", "1"},
                                        {"lane2_ad1", "x__m", "0"}, {"lane2_ad1", "ch", "3"}};
        for (Conf_Entry& e : conf)
            if (e.section == "lane2_ad1" && e.key == key)
                e.value = value;
        if (value.empty())
            std::erase_if(conf, [&](const Conf_Entry& e) { return e.section == "lane2_ad1" && e.key == key; });

        Unit unit(std::make_unique<ORV_Event>(passage.event));
        unit.conf("vehicle_ad.conf", conf);
        unit.add("conf", test_vehicle_classes());
        const auto core = orv_core::make("vehicle_ad", "vehicle_ad", "main");
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {{128, conf_prefix, "Missing or invalid value 'lane2_ad1:" + key + "' in conf"}},
                            true));
        EXPECT_TRUE(unit.all<ORV_Event>("data").front()->confs.empty());

        Unit next(std::make_unique<ORV_Event>(passage.event));
        core->process(next.get());
        EXPECT_TRUE(has_log(*next, {{128, oru_prefix, "Conf not loaded"}}, true));
    }
}

TEST(VehicleAdCore, EntryChecks)
{
    Detection_Passage passage = detection_passage(two_lanes());
    set_detectors(passage.event, passage.truth, 0.0f);
    // Without vehicle classes.
    {
        const Ad_Run r = run(passage.event, detector_conf("0"), false);
        EXPECT_TRUE(has_log(**r.unit, {{128, oru_prefix, "Vehicle classes not loaded"}}, true));
        EXPECT_EQ(r.event->acq_data.number_of_digital_channels(), 4u);
    }
    // A unit that has already failed is passed over.
    {
        Unit unit(std::make_unique<ORV_Event>(passage.event));
        unit.conf("vehicle_ad.conf", detector_conf("0"));
        unit.add("conf", test_vehicle_classes());
        unit->error_flag = true;
        const auto core = orv_core::make("vehicle_ad", "vehicle_ad", "main");
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, true));
        EXPECT_EQ(unit.all<ORV_Event>("data").front()->acq_data.number_of_digital_channels(), 4u);
    }
    // Something other than an event: nothing happens.
    {
        Unit unit(std::make_unique<ORV_ACQ_Data>(passage.event.acq_data));
        unit.conf("vehicle_ad.conf", detector_conf("0"));
        const auto core = orv_core::make("vehicle_ad", "vehicle_ad", "main");
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
    }
}

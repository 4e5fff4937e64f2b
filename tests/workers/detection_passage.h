// What the tests of the two vehicle detectors share: synthetic passages (smp_passage.h)
// whose vehicle list A is taken out as the truth, the lanes' speeds set as the speed
// core would leave them, and the vehicle classes of the core tests.
#pragma once

#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_vehicle.h"
#include "smp_passage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The vehicle classes of the core tests (a one-axle class among them).
inline std::unique_ptr<ORV_Conf> test_vehicle_classes()
{
    auto conf = std::make_unique<ORV_Conf>(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf->set_path("vehicle_classes.conf");
    return conf;
}

// The same classes without the one-axle class.
inline std::unique_ptr<ORV_Conf> vehicle_classes_without_single_axles()
{
    const std::unique_ptr<ORV_Conf> all = test_vehicle_classes();
    auto conf = std::make_unique<ORV_Conf>();
    for (const std::string& section : all->sections())
        if (section != "subclass_1")
            for (const std::string& key : all->keys(section))
                conf->set(section, key, all->getString(section, key));
    conf->set_path("vehicle_classes.conf");
    return conf;
}

// The lane's speed as the speed core leaves it: one measurement, and the lane's speed.
inline void set_lane_speed(ORV_Event& event, const unsigned& lane, const float& speed)
{
    event.speed.speeds(lane) = {speed};
    event.speed.speed(lane) = speed;
}

// A passage event without vehicles, and the vehicles it was built with.
struct Detection_Passage {
    ORV_Event event;
    std::vector<ORV_Vehicle> truth;
};

// Every lane of the passage gets the speed of its vehicles (the first one's).
inline Detection_Passage detection_passage(const Smp_Passage& passage)
{
    Detection_Passage d{passage.event(), {}};
    d.truth = std::move(d.event.vehicles);
    d.event.vehicles.clear();
    for (const ORV_Vehicle& v : d.truth)
        if (!d.event.speed.has_speeds(v.lane))
            set_lane_speed(d.event, v.lane, v.v());
    return d;
}

// The found vehicles match the truth one by one: lane, axle count, every axle's t0
// within `samples` of the true one (after `shift`), and the spacings within the
// distance travelled in 2 * samples.
inline void expect_vehicles(const std::vector<ORV_Vehicle>& found, const std::vector<ORV_Vehicle>& truth,
                            const float& samples, const unsigned& rate, const float& shift = 0.0f)
{
    ASSERT_EQ(found.size(), truth.size());
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE("vehicle " + std::to_string(i));
        const ORV_Vehicle& f = found[i];
        const ORV_Vehicle& t = truth[i];
        EXPECT_EQ(f.lane, t.lane);
        EXPECT_FLOAT_EQ(f.v(), t.v());
        ASSERT_EQ(f.axles.size(), t.axles.size());
        for (size_t a = 0; a < f.axles.size(); ++a)
            EXPECT_NEAR(f.axles[a].t0, t.axles[a].t0 + shift, samples) << "axle " << a;
        ASSERT_EQ(f.axle_distance.size(), t.axle_distance.size());
        const float tolerance = 2.0f * samples * std::fabs(t.v()) / static_cast<float>(rate) + 1e-4f;
        for (size_t a = 0; a < f.axle_distance.size(); ++a)
            EXPECT_NEAR(f.axle_distance[a], t.axle_distance[a], tolerance) << "spacing " << a;
    }
}

// The general entry of the detection and speed cores, seen through a probe core that
// takes its own configuration and the vehicle classes in one pass and records every
// load; then the two cores that have nothing but the entry.
#include "workers/orv_core_base.h"
#include "workers/orv_core_factory.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_messages.h"
#include "orv/orv_vehicle_classes.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Probe_Core : public ORV_Core_Base {
public:
    using ORV_Core_Base::ORV_Core_Base;

    Entry entry() override
    {
        return {.class_name = "Probe",
                .passes = {conf_and_classes_pass([this](const ORV_Conf& c) { load_conf(c); },
                                                 [this](const ORV_Conf& c) { load_vehicle_classes(c); })},
                .needs = Needs::event,
                .requirements = {conf_required([this] { return conf != nullptr; })}};
    }

    int work(ORV_Object*) override
    {
        processed.push_back(conf->getString("global", "value"));
        return 0;
    }

    // Requires global:value (a number) and refuses a negative one.
    int load_conf(const ORV_Conf& c)
    {
        loads.push_back(object_file_name(&c));
        return load_conf_frame(conf, c, "Probe::load_conf()", [](Conf_Reader& r) {
            if (r.get_float("global", "value") < 0)
                r.refuse("Negative value");
        });
    }

    int load_vehicle_classes(const ORV_Conf& c)
    {
        loads.push_back(object_file_name(&c));
        return load_vehicle_classes_marked(c, classes, classes_conf, "Probe::load_vehicle_classes()");
    }

    std::unique_ptr<ORV_Conf> conf;
    ORV_Vehicle_Classes classes;
    std::unique_ptr<ORV_Conf> classes_conf;
    std::vector<std::string> loads;
    std::vector<std::string> processed;
};

std::unique_ptr<ORV_Conf> value_conf(const std::string& path, const std::string& value)
{
    return global_conf(path, {{"value", value}});
}

// The fixture's classes with another grouping distance.
std::unique_ptr<ORV_Conf> classes_conf(const std::string& group_distance)
{
    auto conf = std::make_unique<ORV_Conf>(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf->set("classes", "group_max_distance__m", group_distance);
    conf->set_path("/site/vehicle_classes.conf");
    return conf;
}

std::unique_ptr<ORV_Event> an_event()
{
    return std::make_unique<ORV_Event>(ORV_ACQ_Data(512, 1, 0, 16, 1));
}

const std::string conf_not_loaded = "Conf not loaded";

} // namespace

TEST(CoreKinds, FlushMessageLoadsNothing)
{
    Probe_Core core("cf", "main");
    Unit flush(std::make_unique<ORV_MSG_Flush_After_Replay>());
    flush.add("conf", value_conf("cf.conf", "1"));
    EXPECT_EQ(core.process(flush.get()), 0);
    EXPECT_TRUE(core.loads.empty());
    EXPECT_TRUE(has_log(*flush, {}, false));
}

// The configuration file is base_name() + ".conf", compared exactly, whatever the
// directory; an object without a path is named by its time stamp and never matches.
TEST(CoreKinds, ConfigurationFileNames)
{
    const struct {
        const char* path;
        bool taken;
    } cases[] = {
        {"cf.conf", true},  {"/etc/orv/cf.conf", true}, {"C:\\orv\\cf.conf", true}, {"CF.conf", false},
        {"cf.conf.bak", false}, {"cf:3.conf", false},   {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Probe_Core core("cf:3", "main");
        Unit unit(an_event());
        unit.add("conf", value_conf(c.path, "7"));
        EXPECT_EQ(core.process(unit.get()), 0);
        EXPECT_EQ(core.loads.size(), c.taken ? 1u : 0u);
        if (c.taken) {
            EXPECT_TRUE(has_log(*unit, {}, false));
            EXPECT_EQ(core.processed, std::vector<std::string>{"7"});
        } else {
            EXPECT_TRUE(has_log(*unit, {{128, "cf:3; main; Probe::process_oru()", conf_not_loaded}}, true));
        }
    }
}

// Every matching object is loaded in turn: the last one stays in force, and a last one
// that is refused leaves the core unconfigured although an earlier one loaded.
TEST(CoreKinds, SeveralMatchingConfigurations)
{
    const std::string missing = "Missing or invalid value 'global:value' in conf";
    const struct {
        const char* first;
        const char* second;
        std::vector<Logged> log;
        std::vector<std::string> processed;
    } cases[] = {
        {"1", "2", {}, {"2"}},
        {"1", "x",
         {{128, "cf; main; Probe::load_conf()", missing}, {128, "cf; main; Probe::process_oru()", conf_not_loaded}},
         {}},
        {"1", "-4",
         {{128, "cf; main; Probe::load_conf()", "Negative value"},
          {128, "cf; main; Probe::process_oru()", conf_not_loaded}},
         {}},
        {"x", "3", {{128, "cf; main; Probe::load_conf()", missing}}, {"3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        Probe_Core core("cf", "main");
        Unit unit(an_event());
        unit.add("conf", value_conf("cf.conf", c.first)).add("conf", value_conf("cf.conf", c.second));
        EXPECT_EQ(core.process(unit.get()), 0);
        EXPECT_EQ(core.loads.size(), 2u);
        EXPECT_TRUE(has_log(*unit, c.log, !c.log.empty()));
        EXPECT_EQ(core.processed, c.processed);
    }
}

// One pass, each object tested against the kinds in their order; a unit that brings
// only the vehicle classes keeps the configuration loaded before.
TEST(CoreKinds, VehicleClassesLoadBesideTheConfiguration)
{
    Probe_Core core("speed", "main");
    Unit first(an_event());
    first.add("conf", classes_conf("1.5")).add("conf", value_conf("speed.conf", "1"));
    core.process(first.get());
    EXPECT_EQ(core.loads, (std::vector<std::string>{"vehicle_classes.conf", "speed.conf"}));
    ASSERT_NE(core.classes_conf, nullptr);
    EXPECT_TRUE(has_log(*first, {}, false));

    Unit second(an_event());
    second.add("conf", classes_conf("2.5"));
    core.process(second.get());
    EXPECT_EQ(core.classes_conf->getString("classes", "group_max_distance__m"), "2.5");
    EXPECT_EQ(core.processed, (std::vector<std::string>{"1", "1"}));
    EXPECT_TRUE(has_log(*second, {}, false));

    // Refused classes: the marker is dropped and the refusal logged.
    Unit third(an_event());
    third.add("conf", conf_of("vehicle_classes.conf", {{"subclass_5", "number_of_axles", "many"}}));
    core.process(third.get());
    EXPECT_EQ(core.classes_conf, nullptr);
    EXPECT_TRUE(has_log(
        *third, {{128, "speed; main; Probe::load_vehicle_classes()", "Missing or invalid value in conf"}}, true));
}

TEST(CoreKinds, OnlyEventsAreProcessed)
{
    Probe_Core core("cf", "main");
    Unit block(std::make_unique<ORV_ACQ_Data>(512, 1, 0, 16, 1));
    EXPECT_EQ(core.process(block.get()), 0);
    Unit empty;
    EXPECT_EQ(core.process(empty.get()), 0);
    EXPECT_TRUE(has_log(*block, {}, false));
    EXPECT_TRUE(has_log(*empty, {}, false));
}

TEST(CoreKinds, OwnedVehicleClasses)
{
    struct Owner : ORV_Core_Base {
        using ORV_Core_Base::ORV_Core_Base;
        Entry entry() override { return {}; }
        int work(ORV_Object*) override { return 0; }
        using ORV_Core_Base::load_vehicle_classes_owned;
    };
    std::unique_ptr<ORV_Vehicle_Classes> classes;
    EXPECT_EQ(Owner::load_vehicle_classes_owned(*classes_conf("1.5"), classes), 0);
    ASSERT_NE(classes, nullptr);
    EXPECT_EQ(Owner::load_vehicle_classes_owned(*conf_of("vehicle_classes.conf",
                                                         {{"subclass_5", "number_of_axles", "many"}}),
                                                classes),
              -1);
    EXPECT_EQ(classes, nullptr);
}

// gpsrecv never becomes configured; m1il only says that it is retired.
TEST(PlaceholderCores, Answers)
{
    const std::string retired = "Core 'm1il' is supported only up to version v5.16.7, use use core 'hxil' instead.";
    enum Data { none, flush, event, block };
    const struct {
        const char* type;
        Data data;
        bool with_conf;
        std::vector<Logged> log;
        bool flag;
    } cases[] = {
        {"gpsrecv", none, true, {}, false},
        {"gpsrecv", flush, true, {}, false},
        {"gpsrecv", event, true, {{128, "gpsrecv:1; main; ORV_GPSrecv_Core::process_oru()", conf_not_loaded}}, true},
        {"gpsrecv", block, false, {{128, "gpsrecv:1; main; ORV_GPSrecv_Core::process_oru()", conf_not_loaded}}, true},
        {"m1il", none, false, {{128, "m1il:1; main; ORV_M1Il_Core::process_oru()", retired}}, false},
        {"m1il", event, true, {{128, "m1il:1; main; ORV_M1Il_Core::process_oru()", retired}}, false},
        {"m1il", flush, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " data " + std::to_string(c.data));
        const auto core = orv_core::make(c.type, std::string(c.type) + ":1", "main");
        ASSERT_NE(core, nullptr);
        Unit unit;
        if (c.data == flush)
            unit.add("data", std::make_unique<ORV_MSG_Flush_After_Replay>());
        else if (c.data == event)
            unit.add("data", an_event());
        else if (c.data == block)
            unit.add("data", std::make_unique<ORV_ACQ_Data>(512, 1, 0, 16, 1));
        if (c.with_conf)
            unit.add("conf", value_conf(std::string(c.type) + ".conf", "1"));
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, c.log, c.flag));
    }
}

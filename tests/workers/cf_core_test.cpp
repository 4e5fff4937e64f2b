// The calibration core: its configuration and refusals, the choice of calibration per
// lane and subclass, temperatures, reclassification and weight flags, and the records
// it hands on.
#include "workers/orv_core_factory.h"

#include "orv/orv_event.h"
#include "orv/orv_kvd.h"
#include "orv/orv_txt.h"

#include "channel_block.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string entry_prefix = "cf; main; ORV_CF_Core::process_oru()";
const std::string conf_prefix = "cf; main; ORV_CF_Core::load_conf()";
const std::string event_prefix = "cf; main; ORV_CF_Core::process_event()";

const Logged not_loaded = {128, entry_prefix, "Conf not loaded"};
const Logged no_temperature = {8, event_prefix, "Missing temperature, compensation not performed"};
const Logged endless = {16, event_prefix, "Reclassification inifinite loop, check configuration file!"};

Logged missing_cf(const unsigned& lane)
{
    return {16, event_prefix, "Missing CF for lane " + std::to_string(lane) + ", skipping vehicle"};
}

constexpr uint32_t overloaded_group = 0x400000;
constexpr uint32_t overweight = 0x800000;

// A weighed vehicle on the lane (index from 0) with the axles' raw weights.
ORV_Vehicle weighed(const uint32_t& lane, const uint32_t& subclass, const std::vector<float>& bw,
                    const std::string& groups = "", const char* stamp = "2026-12-14-15-40-05-123")
{
    ORV_Vehicle v;
    v.vehicle_timestamp = Timestamp(stamp, "-");
    v.lane = lane;
    v.subclass = subclass;
    for (size_t i = 0; i < bw.size(); ++i)
        v.axles.emplace_back(100.0f * static_cast<float>(i), 0.0f, 0.0f, bw[i], 0.0f, 0.0f);
    v.set_v(20.0f, 1000);
    v.axle_distance.assign(bw.empty() ? 0 : bw.size() - 1, 2.0f);
    v.groups = groups.empty() ? std::string(bw.size(), '1') : groups;
    return v;
}

std::unique_ptr<ORV_Event> event_of(const std::vector<ORV_Vehicle>& vehicles,
                                    const std::map<std::string, float>& temps = {})
{
    auto event = std::make_unique<ORV_Event>(ORV_ACQ_Data(1000, 0, 0, 0, 0));
    event->acq_data.set_timestamps({{0, Timestamp("2026-12-14-15-40-00-250", "-")}});
    event->acq_data.set_temp_and_volt(temperatures(temps));
    event->weighed_vehicles = vehicles;
    return event;
}

std::unique_ptr<ORV_Conf> fixture_classes()
{
    auto conf =
        std::make_unique<ORV_Conf>(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf->set_path("vehicle_classes.conf");
    return conf;
}

std::unique_ptr<ORV_Filter> filter_of(const std::vector<std::string>& patterns)
{
    auto filter = std::make_unique<ORV_Filter>();
    filter->elements() = patterns;
    filter->set_filename("cf.filter");
    return filter;
}

struct Outcome {
    std::unique_ptr<Unit> unit;
    ORV_Event* event = nullptr;

    const ORV_Vehicle& vehicle(const size_t& i) const { return event->weighed_vehicles.at(i); }
    std::vector<float> cw(const size_t& i) const { return vehicle(i).axle_weights(); }
};

// One unit with the event, the configuration and the fixture's vehicle classes, and
// any further "conf" objects.
Outcome run(ORV_Core_Base& core, std::unique_ptr<ORV_Event> event, const std::vector<Conf_Entry>& conf,
            std::vector<std::unique_ptr<ORV_Object>> more = {})
{
    Outcome r;
    r.unit = std::make_unique<Unit>(std::move(event));
    r.unit->conf("cf.conf", conf);
    r.unit->add("conf", fixture_classes());
    for (auto& object : more)
        r.unit->add("conf", std::move(object));
    EXPECT_EQ(core.process(r.unit->get()), 0);
    r.event = r.unit->all<ORV_Event>("data").at(0);
    return r;
}

Outcome run(const std::vector<ORV_Vehicle>& vehicles, const std::vector<Conf_Entry>& conf,
            std::vector<std::unique_ptr<ORV_Object>> more = {})
{
    const auto core = orv_core::make("cf", "cf", "main");
    return run(*core, event_of(vehicles), conf, std::move(more));
}

} // namespace

TEST(CFConf, RefusedConfigurations)
{
    const auto problems = [](const std::string& section) {
        return Logged{128, conf_prefix, "Problems in section '" + section + "' of cf.conf"};
    };
    const std::vector<Conf_Entry> good = {{"lane1_dcf", "cf", "1"}};
    const auto with = [&](std::vector<Conf_Entry> more) {
        more.insert(more.end(), good.begin(), good.end());
        return more;
    };
    const struct {
        const char* name;
        std::vector<Conf_Entry> conf;
        Logged refusal;
    } cases[] = {
        {"temperature names are compared exactly",
         with({{"global", "use_temperature", "ti"}}),
         {128, conf_prefix, "Illegal temperature name 'ti' in cf.conf"}},
        {"default calibration without factor", with({{"lane2_dcf", "cf_speed_comp_enabled", "false"}}),
         problems("lane2_dcf")},
        {"subclass calibration without subclasses", with({{"lane1_cf1", "cf", "1.1"}}), problems("lane1_cf1")},
        {"subclasses not numbers", with({{"lane1_cf1", "cf", "1.1"}, {"lane1_cf1", "subclasses", "5, x"}}),
         problems("lane1_cf1")},
        {"axle factor without factor", with({{"lane3_dcf", "cf", "1"}, {"lane3_dcf", "axle_factor", "1,1.02;2"}}),
         problems("lane3_dcf")},
        {"temperature table of unequal lengths",
         with({{"lane2_dcf", "cf", "1"},
               {"lane2_dcf", "cf_temp_comp_enabled", "true"},
               {"lane2_dcf", "cf_temp_comp_temp__C", "0, 20"},
               {"lane2_dcf", "cf_temp_comp_f", "1, 1.1, 1.2"}}),
         problems("lane2_dcf")},
        {"speeds not increasing",
         with({{"lane2_dcf", "cf", "1"},
               {"lane2_dcf", "cf_speed_comp_enabled", "true"},
               {"lane2_dcf", "cf_speed_comp_speed__m/s", "10, 10"},
               {"lane2_dcf", "cf_speed_comp_f", "1, 1.1"}}),
         problems("lane2_dcf")},
        {"a speed compensation factor of 0",
         with({{"lane1_dcf", "cf_speed_comp_enabled", "true"},
               {"lane1_dcf", "cf_speed_comp_speed__m/s", "10, 30"},
               {"lane1_dcf", "cf_speed_comp_f", "0, 1"}}),
         problems("lane1_dcf")},
        {"speed compensation factors that change sign",
         with({{"lane1_dcf", "cf_speed_comp_enabled", "true"},
               {"lane1_dcf", "cf_speed_comp_speed__m/s", "0, 44"},
               {"lane1_dcf", "cf_speed_comp_f", "-1, 1"}}),
         problems("lane1_dcf")},
        {"a temperature compensation factor of 0",
         with({{"lane1_dcf", "cf_temp_comp_enabled", "true"},
               {"lane1_dcf", "cf_temp_comp_temp__C", "0, 20"},
               {"lane1_dcf", "cf_temp_comp_f", "1, 0"}}),
         problems("lane1_dcf")},
        // Numbers beyond a float read as infinities, which would make every weight
        // infinite or NaN.
        {"an infinite speed in the speed table",
         with({{"lane1_dcf", "cf_speed_comp_enabled", "true"},
               {"lane1_dcf", "cf_speed_comp_speed__m/s", "-1e39, 30"},
               {"lane1_dcf", "cf_speed_comp_f", "1, 1.1"}}),
         problems("lane1_dcf")},
        {"an infinite temperature in the temperature table",
         with({{"lane1_dcf", "cf_temp_comp_enabled", "true"},
               {"lane1_dcf", "cf_temp_comp_temp__C", "-1e39, 40"},
               {"lane1_dcf", "cf_temp_comp_f", "1, 1.1"}}),
         problems("lane1_dcf")},
        {"an infinite speed in the first-group adjustment's table",
         with({{"lane1_dcf", "adjust_W1_speed_comp_enabled", "true"},
               {"lane1_dcf", "adjust_W1_speed_comp_speed__m/s", "1, 1e39"},
               {"lane1_dcf", "adjust_W1_speed_comp_f", "1, 1.1"}}),
         problems("lane1_dcf")},
        {"an infinite factor", {{"lane1_dcf", "cf", "1e39"}}, problems("lane1_dcf")},
        {"an infinite negative factor", {{"lane1_dcf", "cf", "-1e39"}}, problems("lane1_dcf")},
        {"an infinite first-group adjustment",
         with({{"lane1_dcf", "adjust_W1", "true"}, {"lane1_dcf", "adjust_W1__%", "1e39"}}), problems("lane1_dcf")},
        {"an infinite axle factor", with({{"lane1_dcf", "axle_factor", "1,1e39"}}), problems("lane1_dcf")},
        {"an infinite axle factor in a subclass calibration",
         with({{"lane1_cf1", "cf", "1"}, {"lane1_cf1", "subclasses", "5"}, {"lane1_cf1", "axle_factor", "0,1;1,-1e39"}}),
         problems("lane1_cf1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run({weighed(0, 5, {10.0f, 10.0f})}, c.conf);
        EXPECT_TRUE(has_log(**r.unit, {c.refusal, not_loaded}, true));
        EXPECT_EQ(r.cw(0), (std::vector<float>{0.0f, 0.0f}));
    }
}

// Only numbers that are not finite are refused: a factor of 0 or below, an axle factor of
// 0 or below and a table reaching far out still calibrate as configured.
TEST(CFConf, FiniteExtremesCalibrate)
{
    const struct {
        const char* name;
        std::vector<Conf_Entry> conf;
        std::vector<float> cw;
    } cases[] = {
        {"a factor of 0", {{"lane1_dcf", "cf", "0"}}, {0.0f, 0.0f}},
        {"a negative factor", {{"lane1_dcf", "cf", "-2"}}, {-20.0f, -40.0f}},
        {"axle factors of 0 and below", {{"lane1_dcf", "cf", "2"}, {"lane1_dcf", "axle_factor", "1,0;2,-1"}},
         {0.0f, -40.0f}},
        {"a speed table reaching far out",
         {{"lane1_dcf", "cf", "2"},
          {"lane1_dcf", "cf_speed_comp_enabled", "true"},
          {"lane1_dcf", "cf_speed_comp_speed__m/s", "-3e38, 30"},
          {"lane1_dcf", "cf_speed_comp_f", "0.5, 0.5"}},
         {40.0f, 80.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run({weighed(0, 5, {10.0f, 20.0f})}, c.conf);
        EXPECT_TRUE(has_log(**r.unit, {}, false));
        EXPECT_EQ(r.cw(0), c.cw);
    }
}

TEST(CFConf, AcceptedConfigurations)
{
    const struct {
        const char* name;
        std::vector<Conf_Entry> conf;
        std::vector<Logged> log;
    } cases[] = {
        {"global section only", {{"global", "use_temperature", "T3"}}, {missing_cf(0)}},
        {"empty configuration", {}, {missing_cf(0)}},
        // lane0 has no lane; lane10 matches neither section pattern.
        {"sections that serve no lane",
         {{"lane0_dcf", "cf", "2"}, {"lane10_dcf", "cf", "2"}, {"lane10_dcf", "subclasses", "5"}},
         {missing_cf(0)}},
        {"other sections and keys are ignored",
         {{"lane1_dcf", "cf", "2"}, {"lane1_dcf", "colour", "red"}, {"lane1_dcfx", "cf", "x"}, {"site", "cf", "x"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run({weighed(0, 5, {10.0f, 10.0f})}, c.conf);
        EXPECT_TRUE(has_log(**r.unit, c.log, false));
    }
}

TEST(CFCalibration, CalibrationOfTheLaneAndSubclass)
{
    const struct {
        const char* name;
        std::vector<Conf_Entry> conf;
        ORV_Vehicle vehicle;
        float factor; // applied to the raw weights
    } cases[] = {
        {"lane default", {{"lane1_dcf", "cf", "2"}, {"lane2_dcf", "cf", "3"}}, weighed(0, 5, {10.0f, 20.0f}), 2.0f},
        {"default of the second lane", {{"lane1_dcf", "cf", "2"}, {"lane2_dcf", "cf", "3"}},
         weighed(1, 5, {10.0f, 20.0f}), 3.0f},
        {"first entry listing the subclass",
         {{"lane1_cf1", "cf", "3"},
          {"lane1_cf1", "subclasses", "3, 5"},
          {"lane1_cf2", "cf", "4"},
          {"lane1_cf2", "subclasses", "5"},
          {"lane1_dcf", "cf", "2"}},
         weighed(0, 5, {10.0f, 20.0f}),
         3.0f},
        // lane1_cf10 sorts before lane1_cf2.
        {"names in byte order",
         {{"lane1_cf2", "cf", "4"},
          {"lane1_cf2", "subclasses", "5"},
          {"lane1_cf10", "cf", "1.5"},
          {"lane1_cf10", "subclasses", "5"}},
         weighed(0, 5, {10.0f, 20.0f}),
         1.5f},
        {"subclass not listed falls back to the default",
         {{"lane1_cf1", "cf", "3"}, {"lane1_cf1", "subclasses", "3, 5"}, {"lane1_dcf", "cf", "2"}},
         weighed(0, 7, {10.0f, 20.0f}),
         2.0f},
        {"repeated subclasses",
         {{"lane1_cf1", "cf", "3"}, {"lane1_cf1", "subclasses", "5 5,7"}, {"lane1_dcf", "cf", "2"}},
         weighed(0, 7, {10.0f, 20.0f}),
         3.0f},
        {"subclass entry of another lane",
         {{"lane2_cf1", "cf", "3"}, {"lane2_cf1", "subclasses", "5"}, {"lane1_dcf", "cf", "2"}},
         weighed(0, 5, {10.0f, 20.0f}),
         2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run({c.vehicle}, c.conf);
        EXPECT_TRUE(has_log(**r.unit, {}, false));
        EXPECT_EQ(r.cw(0), (std::vector<float>{10.0f * c.factor, 20.0f * c.factor}));
        EXPECT_EQ(r.vehicle(0).subclass, c.vehicle.subclass);
    }
}

TEST(CFCalibration, VehicleWithoutCalibrationIsSkipped)
{
    ORV_Vehicle skipped = weighed(1, 5, {10.0f, 20.0f});
    skipped.axles[0].cw = 7.0f;
    skipped.flags = overweight;
    const Outcome r = run({skipped, weighed(0, 5, {10.0f, 20.0f})}, {{"lane1_dcf", "cf", "2"}});
    EXPECT_TRUE(has_log(**r.unit, {missing_cf(1)}, false));
    EXPECT_EQ(r.cw(0), (std::vector<float>{7.0f, 0.0f}));
    EXPECT_EQ(r.vehicle(0).flags, overweight);
    EXPECT_EQ(r.cw(1), (std::vector<float>{20.0f, 40.0f}));
}

// A load after a refused one starts from empty tables: the entry the refused load
// stored does not win the subclass search.
TEST(CFCalibration, RefusedLoadLeavesNothingBehind)
{
    const auto core = orv_core::make("cf", "cf", "main");
    const Outcome refused = run(*core, event_of({}),
                                {{"lane1_cf1", "cf", "3"}, {"lane1_cf1", "subclasses", "5"}, {"lane2_dcf", "x", "1"}});
    EXPECT_TRUE(has_log(**refused.unit,
                        {{128, conf_prefix, "Problems in section 'lane2_dcf' of cf.conf"}, not_loaded}, true));
    const Outcome r =
        run(*core, event_of({weighed(0, 5, {10.0f})}), {{"lane1_cf1", "cf", "2"}, {"lane1_cf1", "subclasses", "5"}});
    EXPECT_TRUE(has_log(**r.unit, {}, false));
    EXPECT_EQ(r.cw(0), std::vector<float>{20.0f});
}

TEST(CFCalibration, UnweighableVehicles)
{
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        ORV_Vehicle v = weighed(0, 61, {10.0f, 20.0f});
        v.flags = 0x80 | overloaded_group;
        const Outcome r = run({v}, {{"global", "allow_negative_weights", allowed ? "true" : "false"},
                                    {"lane1_dcf", "cf", "2"}});
        EXPECT_TRUE(has_log(**r.unit, {}, false));
        if (allowed) {
            EXPECT_EQ(r.cw(0), (std::vector<float>{20.0f, 40.0f}));
            EXPECT_EQ(r.vehicle(0).flags, 0x80u);
        } else {
            EXPECT_EQ(r.cw(0), (std::vector<float>{0.0f, 0.0f}));
            EXPECT_EQ(r.vehicle(0).flags, 0x80u | overloaded_group);
        }
    }
}

TEST(CFCalibration, FirstGroupAdjustment)
{
    const Outcome r = run({weighed(0, 5, {50.0f, 60.0f, 60.0f}, "12")}, {{"lane1_dcf", "cf", "1"},
                                                                        {"lane1_dcf", "adjust_W1", "true"},
                                                                        {"lane1_dcf", "adjust_W1__%", "10"}});
    EXPECT_TRUE(has_log(**r.unit, {}, false));
    const std::vector<float> cw = r.cw(0);
    ASSERT_EQ(cw.size(), 3u);
    EXPECT_FLOAT_EQ(cw[0], 55.0f);
    EXPECT_FLOAT_EQ(cw[1], 57.5f);
    EXPECT_FLOAT_EQ(cw[2], 57.5f);
    EXPECT_FLOAT_EQ(r.vehicle(0).gvw(), 170.0f);
}

TEST(CFTemperature, CompensationAndMissingTemperature)
{
    const auto conf = [](const std::string& section) {
        return std::vector<Conf_Entry>{{"global", "use_temperature", "T2"},
                                       {section, "cf", "3"},
                                       {section, "subclasses", "5"},
                                       {section, "cf_temp_comp_enabled", "true"},
                                       {section, "cf_temp_comp_temp__C", "0, 20"},
                                       {section, "cf_temp_comp_f", "1, 2"}};
    };
    const struct {
        const char* name;
        const char* section;
        std::map<std::string, float> temps;
        float factor;
        float temp;
        uint32_t flags;
        std::vector<Logged> log;
    } cases[] = {
        {"default, temperature recorded", "lane1_dcf", {{"T2", 10.0f}, {"T1", 40.0f}}, 2.0f, 10.0f, 0, {}},
        {"default, temperature missing", "lane1_dcf", {{"T1", 10.0f}}, 3.0f, -273.0f, 0x20000, {no_temperature}},
        {"subclass, temperature recorded", "lane1_cf1", {{"T2", 20.0f}}, 1.5f, 20.0f, 0, {}},
        {"subclass, temperature missing", "lane1_cf1", {}, 3.0f, -273.0f, 0, {no_temperature}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto core = orv_core::make("cf", "cf", "main");
        const Outcome r = run(*core, event_of({weighed(0, 5, {10.0f}), weighed(0, 5, {20.0f})}, c.temps),
                              conf(c.section));
        EXPECT_TRUE(has_log(**r.unit, c.log, false));
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(r.cw(i).at(0), 10.0f * static_cast<float>(i + 1) * c.factor);
            EXPECT_EQ(r.vehicle(i).temp, c.temp);
            EXPECT_EQ(r.vehicle(i).flags, c.flags);
        }
    }
}

TEST(CFClasses, ReclassificationAndWeightFlags)
{
    ORV_Vehicle cleared = weighed(0, 61, {20.0f, 20.0f});
    cleared.flags = overloaded_group | overweight | 0x1;
    const Outcome r = run({weighed(0, 61, {120.0f, 70.0f}), weighed(0, 61, {110.0f, 50.0f, 50.0f}), cleared,
                           weighed(0, 21, {20.0f, 20.0f}), weighed(0, 61, {10.0f, 10.0f})},
                          {{"lane1_dcf", "cf", "1"}});
    EXPECT_TRUE(has_log(**r.unit, {}, false));
    const struct {
        uint32_t subclass;
        uint32_t flags;
    } expected[] = {
        {61, overweight | overloaded_group}, // 190 kN against 180 kN; first axle 120 against 100
        {98, 0x200 | overloaded_group},      // 210 kN goes up; first axle 110 against 100
        {61, 0x1},                           // the old weight flags are cleared
        {61, 0x200},                         // 40 kN goes up
        {21, 0x200},                         // 20 kN goes down
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.vehicle(i).subclass, expected[i].subclass);
        EXPECT_EQ(r.vehicle(i).flags, expected[i].flags);
    }
}

namespace {

// Two classes that send a vehicle of 37 kN to and fro: it is above the upper limit of
// subclass 40 (35 kN) and below the lower limit of subclass 50 (40 kN).
std::unique_ptr<ORV_Conf> endless_classes()
{
    return conf_of("vehicle_classes.conf", {{"subclass_40", "category", "1"},
                                            {"subclass_40", "max_GVW__kN", "0"},
                                            {"subclass_40", "number_of_axles", "1"},
                                            {"subclass_40", "upper_GVW_limit__kN", "35"},
                                            {"subclass_40", "reclassify_up_to_subclass", "50"},
                                            {"subclass_50", "category", "1"},
                                            {"subclass_50", "max_GVW__kN", "0"},
                                            {"subclass_50", "number_of_axles", "1"},
                                            {"subclass_50", "lower_GVW_limit__kN", "40"},
                                            {"subclass_50", "reclassify_down_to_subclass", "40"}});
}

} // namespace

TEST(CFClasses, EndlessReclassificationIsReportedOncePerEvent)
{
    const struct {
        const char* name;
        std::vector<ORV_Vehicle> vehicles;
        std::vector<Logged> log;
    } cases[] = {
        {"two endless vehicles", {weighed(0, 40, {37.0f}), weighed(0, 40, {37.0f})}, {endless}},
        {"the last reclassified vehicle counts", {weighed(0, 40, {37.0f}), weighed(0, 40, {30.0f})}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto core = orv_core::make("cf", "cf", "main");
        std::vector<std::unique_ptr<ORV_Object>> more;
        more.push_back(endless_classes());
        // The second vehicle-classes object is loaded last and stays in force.
        const Outcome r = run(*core, event_of(c.vehicles), {{"lane1_dcf", "cf", "1"}}, std::move(more));
        EXPECT_TRUE(has_log(**r.unit, c.log, false));
        // Eight moves from 40 end in 40.
        EXPECT_EQ(r.vehicle(0).subclass, 40u);
        EXPECT_EQ(r.vehicle(0).flags, 0x200u);
    }
}

TEST(CFRecords, CarsListOnlyWithAHeavyVehicle)
{
    const std::vector<ORV_Vehicle> light_and_heavy = {weighed(0, 2, {10.0f, 10.0f}),
                                                      weighed(1, 31, {50.0f, 60.0f}, "", "2026-12-14-15-40-06-500")};
    const struct {
        const char* name;
        std::vector<Conf_Entry> global;
        std::vector<ORV_Vehicle> vehicles;
        std::vector<std::string> files; // per-vehicle record files
    } cases[] = {
        {"write_cars absent", {}, light_and_heavy,
         {"2026-12-14-15-40-05-123.kvd", "2026-12-14-15-40-06-500.kvd"}},
        {"write_cars 2", {{"global", "write_cars", "2"}}, light_and_heavy,
         {"2026-12-14-15-40-05-123.kvd", "2026-12-14-15-40-06-500.kvd"}},
        {"write_cars not a number", {{"global", "write_cars", "some"}}, light_and_heavy,
         {"2026-12-14-15-40-05-123.kvd", "2026-12-14-15-40-06-500.kvd"}},
        {"write_cars 0", {{"global", "write_cars", "0"}}, light_and_heavy, {"2026-12-14-15-40-06-500.kvd"}},
        {"no heavy vehicle", {}, {weighed(0, 2, {10.0f, 10.0f}), weighed(1, 29, {10.0f, 10.0f})}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Conf_Entry> conf = c.global;
        conf.push_back({"lane1_dcf", "cf", "1"});
        conf.push_back({"lane2_dcf", "cf", "1"});
        const Outcome r = run(c.vehicles, conf);
        EXPECT_TRUE(has_log(**r.unit, {}, false));
        const auto records = r.unit->all<ORV_KVD>("append_lines");
        const auto veh = r.unit->all<ORV_Plain_Text>("plain_text");
        ASSERT_EQ(records.size(), c.files.size());
        ASSERT_EQ(veh.size(), c.files.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i]->filename(), c.files[i]);
            ASSERT_EQ(records[i]->vehicles.size(), 1u);
            const ORV_Vehicle& v = records[i]->vehicles[0];
            EXPECT_EQ(v.vehicle_timestamp.date_time_string("-", true) + ".kvd", c.files[i]);
            EXPECT_EQ(v.event_timestamp.date_time_string("-", true), "2026-12-14-15-40-00-250");
            EXPECT_EQ(veh[i]->name(), "");
            EXPECT_EQ(veh[i]->elements(), records[i]->veh_lines());
            ASSERT_EQ(veh[i]->elements().size(), 1u);
            EXPECT_EQ(veh[i]->elements()[0].substr(0, 4), "VEH\t");
        }
    }
}

TEST(CFRecords, FilterDecidesOverRecordFilesOnly)
{
    const std::vector<ORV_Vehicle> vehicles = {weighed(0, 2, {10.0f}),
                                               weighed(0, 31, {50.0f}, "", "2026-12-14-15-40-06-500")};
    const Logged notice = {16, conf_prefix, "Using filter, some vehicles may not be wrtten to KVD files!"};
    const struct {
        const char* name;
        const char* use_filter;
        std::vector<std::string> patterns;
        std::vector<Logged> log;
        size_t records;
    } cases[] = {
        {"no pattern matches", "true", {"^nothing"}, {notice}, 0},
        {"one record matches", "true", {"^nothing", "15-40-06-500"}, {notice}, 1},
        {"empty filter", "true", {}, {}, 2},
        {"filter not used", "false", {"^nothing"}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<ORV_Object>> more;
        more.push_back(filter_of(c.patterns));
        const Outcome r =
            run(vehicles, {{"global", "use_filter", c.use_filter}, {"lane1_dcf", "cf", "1"}}, std::move(more));
        EXPECT_TRUE(has_log(**r.unit, c.log, false));
        EXPECT_EQ(r.unit->count("append_lines"), c.records);
        EXPECT_EQ(r.unit->count("plain_text"), 2u);
    }
}

TEST(CFEvent, ConfigurationRecordedInTheEvent)
{
    const auto core = orv_core::make("cf", "cf:2", "main");
    Unit unit(event_of({}));
    unit.conf("cf.conf", {{"lane1_dcf", "cf", "2"}});
    EXPECT_EQ(core->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit, {}, false));
    const ORV_Event& event = *unit.all<ORV_Event>("data").at(0);
    ASSERT_EQ(event.confs.count("cf"), 1u);
    EXPECT_EQ(event.confs.at("cf").getString("lane1_dcf", "cf"), "2");
    EXPECT_EQ(unit.count("append_lines") + unit.count("plain_text") + unit.count("save"), 0u);
}

TEST(CFEvent, OnlyEventsAreProcessed)
{
    const auto core = orv_core::make("cf", "cf", "main");
    Unit block(std::make_unique<ORV_ACQ_Data>(1000, 0, 0, 0, 0));
    EXPECT_EQ(core->process(block.get()), 0);
    EXPECT_TRUE(has_log(*block, {}, false));
    Unit event(event_of({weighed(0, 5, {10.0f})}));
    EXPECT_EQ(core->process(event.get()), 0);
    EXPECT_TRUE(has_log(*event, {not_loaded}, true));
}

TEST(CFEvent, RefusedVehicleClasses)
{
    const auto core = orv_core::make("cf", "cf", "main");
    Unit unit(event_of({}));
    unit.add("conf", conf_of("vehicle_classes.conf", {{"subclass_5", "category", "1"}}));
    unit.conf("cf.conf", {{"lane1_dcf", "cf", "2"}});
    EXPECT_EQ(core->process(unit.get()), 0);
    EXPECT_TRUE(
        has_log(*unit, {{128, "cf; main; ORV_CF_Core::load_vehicle_classes()", "Missing or invalid value in conf"}},
                true));
}

// Vehicles are reported as they come; the notes on the whole event follow, each once.
TEST(CFEvent, MessagesOfOneEventInOrder)
{
    std::vector<std::unique_ptr<ORV_Object>> more;
    more.push_back(endless_classes());
    const auto core = orv_core::make("cf", "cf", "main");
    const Outcome r = run(*core,
                          event_of({weighed(0, 40, {37.0f}), weighed(2, 40, {37.0f}), weighed(0, 40, {37.0f}),
                                    weighed(2, 40, {37.0f})}),
                          {{"lane1_dcf", "cf", "1"},
                           {"lane1_dcf", "cf_temp_comp_enabled", "true"},
                           {"lane1_dcf", "cf_temp_comp_temp__C", "0, 20"},
                           {"lane1_dcf", "cf_temp_comp_f", "1, 1"}},
                          std::move(more));
    EXPECT_TRUE(has_log(**r.unit, {missing_cf(2), missing_cf(2), no_temperature, endless}, false));
}

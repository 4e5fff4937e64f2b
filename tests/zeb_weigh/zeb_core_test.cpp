// The weighing core driven through units of work, with the test weighing libraries of
// library/weigh_library.cpp (see there for what they compute).
#include "workers/orv_zeb_cores.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_il.h"
#include "orv/orv_messages.h"
#include "orv/orv_vehicle.h"
#include "platform/mx/mx_array.h"
#include "workers/orv_core_factory.h"

#include "core_test_support.h"
#include "error_text.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string complete_library = ORV_WEIGH_LIBRARY_COMPLETE;
const std::string library_without_weigh = ORV_WEIGH_LIBRARY_WITHOUT_WEIGH;
const std::string library_failing_init = ORV_WEIGH_LIBRARY_FAILING_INIT;

const char* const signature = "ORV_ZEB_Weigh_Core::process_oru()";
const char* const ready_line = "^[0-9]{4}-[0-9]{2}-[0-9]{2}; [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}; "
                               "ZEB library 'zeb_weigh' ready\n$";

constexpr unsigned rate = 512;
constexpr unsigned samples = 1000;

// Channel 0: 10 + 0.5 i with offset 10; channel 1: 100 - 0.25 i without offsets. So the
// analogue columns of row i sum to 100 + 0.25 i.
float column_sum(const unsigned i)
{
    return 100.0f + 0.25f * static_cast<float>(i);
}

ORV_Vehicle vehicle(const uint32_t lane, const std::vector<float>& t0)
{
    ORV_Vehicle v;
    v.vehicle_timestamp = Timestamp(1273671930, 250000);
    v.event_timestamp = Timestamp(1273671930, 123000);
    v.lane = lane;
    v.subclass = 41;
    v.groups = std::string(t0.size(), '1');
    for (const float t : t0)
        v.axles.emplace_back(t, 0.0f, 0.04f, 0.0f, 0.0f, 0.0f);
    v.axle_distance.assign(t0.size() > 0 ? t0.size() - 1 : 0, 3.0f);
    v.set_v(20.0f, rate);
    return v;
}

// Two lanes: a two-axle vehicle on lane 0 (axles at 100.2 and 300.7), a one-axle vehicle
// on lane 1 (axle at 600). The axle channels mark every axle but the one at 300.7.
std::unique_ptr<ORV_Event> event()
{
    ORV_ACQ_Data block(rate, 2, 2, samples, 3);
    std::vector<float> a(samples), b(samples);
    for (unsigned i = 0; i < samples; ++i) {
        a[i] = 10.0f + 0.5f * static_cast<float>(i);
        b[i] = 100.0f - 0.25f * static_cast<float>(i);
    }
    block.a(0).v(a);
    block.a(0).offsets()[0] = 10.0f;
    block.a(1).v(b);
    block.d(0).set_label("axle1");
    block.d(0).intervals().add(Intrvl<float>(100.0f, 100.5f));
    block.d(1).set_label("axle2");
    block.d(1).intervals().add(Intrvl<float>(598.0f, 602.0f));
    block.set_timestamps({{0u, Timestamp(1273671930, 123000)}});
    auto e = std::make_unique<ORV_Event>(block);
    e->vehicles = {vehicle(0, {100.2f, 300.7f}), vehicle(1, {600.0f})};
    return e;
}

// What the complete library makes of event() with factor f and the lane lines' xL.
std::vector<ORV_Vehicle> weighed(const float factor, const std::vector<float>& xL)
{
    std::vector<ORV_Vehicle> expected = event()->vehicles;
    const std::vector<std::vector<float>> on = {{1.0f, 0.0f}, {1.0f}};
    for (size_t i = 0; i < expected.size(); ++i) {
        ORV_Vehicle& v = expected[i];
        for (size_t j = 0; j < v.axles.size(); ++j) {
            v.axles[j].bw = column_sum(static_cast<unsigned>(v.axles[j].t0));
            v.axles[j].cw = v.axles[j].bw * factor * on[i][j];
        }
        v.set_rcs(xL[v.lane]);
        v.temp = static_cast<float>(rate);
    }
    return expected;
}

std::vector<Conf_Entry> settings(const std::string& library)
{
    return {{"global", "number_of_lanes", "2"},
            {"global", "library_path", library},
            {"global", "factor", "2"},
            {"default_il", "xL__m", "-5"},
            {"default_il", "xR__m", "5"},
            {"acquisition", "sampling_rate__Hz", "1"}};
}

std::unique_ptr<ORV_IL> line(const float xL, const std::string& name)
{
    auto il = std::make_unique<ORV_IL>(xL, std::set<float>(), 0.0f, std::set<float>(), xL + 10.0f, 0.01f, 0.5f, 1u,
                                       0u, 0.0f, 0.0f);
    il->set_path(name);
    return il;
}

std::unique_ptr<ORV_Core_Base> make_core(const std::string& module = "zeb_weigh")
{
    return orv_core::make("zeb_weigh", module, "main");
}

ORV_Event& event_of(Unit& unit)
{
    return *unit.all<ORV_Event>(oru_tag::data).at(0);
}

// Compares vehicles field by field (operator== looks at lanes and axles only).
void expect_vehicles(const std::vector<ORV_Vehicle>& actual, const std::vector<ORV_Vehicle>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        const ORV_Vehicle& a = actual[i];
        const ORV_Vehicle& e = expected[i];
        EXPECT_EQ(a.vehicle_timestamp.time_value(), e.vehicle_timestamp.time_value());
        EXPECT_EQ(a.event_timestamp.time_value(), e.event_timestamp.time_value());
        EXPECT_EQ(a.v(), e.v());
        EXPECT_EQ(a.subclass, e.subclass);
        EXPECT_EQ(a.groups, e.groups);
        EXPECT_EQ(a.lane, e.lane);
        EXPECT_EQ(a.axle_distance, e.axle_distance);
        EXPECT_EQ(a.flags, e.flags);
        EXPECT_FLOAT_EQ(a.rcs(), e.rcs());
        EXPECT_EQ(a.temp, e.temp);
        ASSERT_EQ(a.axles.size(), e.axles.size());
        for (size_t j = 0; j < a.axles.size(); ++j) {
            EXPECT_FLOAT_EQ(a.axles[j].t0, e.axles[j].t0);
            EXPECT_FLOAT_EQ(a.axles[j].bw, e.axles[j].bw) << "axle " << j;
            EXPECT_FLOAT_EQ(a.axles[j].cw, e.axles[j].cw) << "axle " << j;
        }
    }
}

} // namespace

TEST(ZebWeighCore, WeighsAnEventThroughTheLibrary)
{
    const auto core = make_core();
    Unit unit(event());
    unit.conf("zeb_weigh.conf", settings(complete_library));
    unit.add(oru_tag::conf, line(-7.0f, "zeb_weigh_2.il"));

    testing::internal::CaptureStdout();
    core->initialise();
    EXPECT_EQ(core->process(unit.get()), 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::MatchesRegex(ready_line));

    EXPECT_TRUE(has_log(*unit, {}, false));
    const ORV_Event& e = event_of(unit);
    // Lane 0 has the generated default line (from -5 m), lane 1 its own (from -7 m);
    // the library saw the event's rate, not the configured one.
    expect_vehicles(e.weighed_vehicles, weighed(2.0f, {-5.0f, -7.0f}));
    expect_vehicles(e.vehicles, event()->vehicles);
    core->terminate();
}

TEST(ZebWeighCore, InitialisingBeforeTheConfigurationHappensWhenTheLibraryIsLoaded)
{
    const auto core = make_core();
    testing::internal::CaptureStdout();
    core->initialise();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    Unit unit(event());
    unit.conf("zeb_weigh.conf", settings(complete_library));
    unit.add(oru_tag::conf, line(-3.0f, "zeb_weigh.il"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(core->process(unit.get()), 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::MatchesRegex(ready_line));
    // Both lanes take the default line object.
    expect_vehicles(event_of(unit).weighed_vehicles, weighed(2.0f, {-3.0f, -3.0f}));
}

TEST(ZebWeighCore, AnUninitialisedOrTerminatedLibraryReturnsNoVehicles)
{
    const auto core = make_core();
    Unit first(event());
    first.conf("zeb_weigh.conf", settings(complete_library));
    // The library leaves its output null when it was not initialised.
    EXPECT_EQ(orv_test::error_text<std::invalid_argument>([&] { core->process(first.get()); }),
              "zeb::mxarray2orv_vehicles(const mxArray* const &)");
    EXPECT_TRUE(event_of(first).weighed_vehicles.empty());

    testing::internal::CaptureStdout();
    core->initialise();
    testing::internal::GetCapturedStdout();
    core->terminate();
    Unit second(event());
    EXPECT_THROW(core->process(second.get()), std::invalid_argument);
}

TEST(ZebWeighCore, LibrariesThatCannotBeUsedAreRefusedWithALogEntry)
{
    const Temp_Dir dir;
    const std::string not_a_library = dir.path() + "/notes.so";
    std::ofstream(not_a_library) << "not a library\n";

    struct Case {
        std::string path;
        std::string message; // the beginning of the message
    };
    const Case cases[] = {
        {"", "Missing or invalid value 'global:library_path' in conf"},
        {"weigh/libzeb.so", "Weighing library path 'weigh/libzeb.so' is not absolute, not loaded"},
        // A bare name that the loader would find along its search path is refused too.
        {"libm.so.6", "Weighing library path 'libm.so.6' is not absolute, not loaded"},
        {dir.path() + "/missing.so", "Weighing library '" + dir.path() + "/missing.so' does not exist"},
        {dir.path(), "Weighing library '" + dir.path() + "' does not exist"},
        {not_a_library, "Cannot load weighing library '" + not_a_library + "': "},
        {library_without_weigh, "Weighing library '" + library_without_weigh + "' has no entry point 'mlfZeb_weigh'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto core = make_core();
        core->initialise(); // nothing to initialise yet
        Unit unit(event());
        std::vector<Conf_Entry> entries = settings(c.path);
        if (c.path.empty())
            entries.erase(entries.begin() + 1);
        unit.conf("zeb_weigh.conf", entries);
        EXPECT_EQ(core->process(unit.get()), 0);
        const std::vector<Logged> log = logged(*unit);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].level, 128u);
        EXPECT_EQ(log[0].prefix, prefix("zeb_weigh", "main", signature));
        EXPECT_THAT(log[0].message, testing::StartsWith(c.message));
        EXPECT_TRUE(unit->error_flag);
        EXPECT_TRUE(event_of(unit).weighed_vehicles.empty());
        // Once configured, initialising tries the library at once and says why it cannot.
        if (!c.path.empty()) {
            EXPECT_THAT(orv_test::error_text<std::runtime_error>([&] { core->initialise(); }),
                        testing::StartsWith("Cannot initialise zeb_weigh: " + c.message));
        }
    }
}

TEST(ZebWeighCore, ALibraryThatFailsToInitialiseGivesItsLastError)
{
    const auto core = make_core();
    Unit unit;
    unit.conf("zeb_weigh.conf", settings(library_failing_init));
    EXPECT_EQ(core->process(unit.get()), 0);
    EXPECT_EQ(orv_test::error_text<std::runtime_error>([&] { core->initialise(); }),
              "Cannot initialise zeb_weigh: licence expired");
}

TEST(ZebWeighCore, SettingsThatCannotWeighAreLoggedAndTheLibraryIsNotCalled)
{
    struct Case {
        std::vector<Conf_Entry> change;
        std::string message;
    };
    const Case cases[] = {
        {{{"global", "number_of_lanes", "0"}}, "Missing or invalid value 'global:number_of_lanes' in conf"},
        {{{"global", "number_of_lanes", "two"}}, "Missing or invalid value 'global:number_of_lanes' in conf"},
        {{{"default_il", "xR__m", "-5"}}, "Default influence line lenght is not positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto core = make_core();
        Unit unit(event());
        auto conf = conf_of("zeb_weigh.conf", settings(complete_library));
        for (const Conf_Entry& e : c.change)
            conf->set(e.section, e.key, e.value);
        unit.add(oru_tag::conf, std::move(conf));
        // Lines of every lane do not make a default line length unnecessary.
        unit.add(oru_tag::conf, line(-7.0f, "zeb_weigh_1.il"));
        unit.add(oru_tag::conf, line(-7.0f, "zeb_weigh_2.il"));
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {{128, prefix("zeb_weigh", "main", signature), c.message}}, true));
        EXPECT_TRUE(event_of(unit).weighed_vehicles.empty());
    }

    // Without any configuration.
    const auto core = make_core();
    Unit unit(event());
    EXPECT_EQ(core->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit,
                        {{128, prefix("zeb_weigh", "main", signature),
                          "Missing or invalid value 'global:number_of_lanes' in conf"}},
                        true));
}

TEST(ZebWeighCore, ConfigurationAndLinesPersistAcrossUnitsWithoutEvents)
{
    const auto core = make_core();
    testing::internal::CaptureStdout();
    core->initialise();
    {
        Unit no_data;
        no_data.conf("zeb_weigh.conf", settings(complete_library));
        no_data.add(oru_tag::conf, line(-6.0f, "zeb_weigh_1.il"));
        EXPECT_EQ(core->process(no_data.get()), 0);
        EXPECT_TRUE(has_log(*no_data, {}, false));
        Unit not_an_event(std::make_unique<ORV_ACQ_Data>());
        not_an_event.add(oru_tag::conf, line(-4.0f, "zeb_weigh_2.il"));
        // Lane number 0 is one below lane 0: kept, never handed on.
        not_an_event.add(oru_tag::conf, line(-1.0f, "zeb_weigh_0.il"));
        EXPECT_EQ(core->process(not_an_event.get()), 0);
        EXPECT_TRUE(has_log(*not_an_event, {}, false));
        // A flush is passed over, its configuration with it.
        Unit flush(std::make_unique<ORV_MSG_Flush_After_Replay>());
        flush.conf("zeb_weigh.conf", settings("relative.so"));
        EXPECT_EQ(core->process(flush.get()), 0);
    }
    Unit unit(event());
    EXPECT_EQ(core->process(unit.get()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has_log(*unit, {}, false));
    expect_vehicles(event_of(unit).weighed_vehicles, weighed(2.0f, {-6.0f, -4.0f}));
}

TEST(ZebWeighCore, LaneLinesMatchTheModuleNameLiterally)
{
    // "zeb.w" as a pattern would also take "zebXw_1.il".
    const auto core = make_core("zeb.w:2");
    testing::internal::CaptureStdout();
    core->initialise();
    Unit unit(event());
    unit.conf("zeb.w.conf", settings(complete_library));
    unit.add(oru_tag::conf, line(-9.0f, "zebXw_1.il"));
    unit.add(oru_tag::conf, line(-8.0f, "old_zeb.w_2.il"));
    EXPECT_EQ(core->process(unit.get()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has_log(*unit, {}, false));
    expect_vehicles(event_of(unit).weighed_vehicles, weighed(2.0f, {-5.0f, -8.0f}));
}

TEST(ZebWeighCore, AValueThatIsNotANumberStopsTheCallBeforeTheLibrary)
{
    const auto core = make_core();
    Unit unit(event());
    std::vector<Conf_Entry> entries = settings(complete_library);
    entries.push_back({"site", "name", "north bridge"});
    unit.conf("zeb_weigh.conf", entries);
    const long long live = orv_mx_live_blocks();
    EXPECT_EQ(orv_test::error_text<std::invalid_argument>([&] { core->process(unit.get()); }),
              "float Convert::str2float(const std::string&)");
    EXPECT_EQ(orv_mx_live_blocks(), live);
    EXPECT_TRUE(event_of(unit).weighed_vehicles.empty());
}

TEST(ZebWeighCore, ArraysThatCannotBeMadeAreLogged)
{
    const auto core = make_core();
    testing::internal::CaptureStdout();
    core->initialise();
    Unit unit(event());
    unit.conf("zeb_weigh.conf", settings(complete_library));
    const long long live = orv_mx_live_blocks();
    orv_mx_fail_allocation(0);
    EXPECT_EQ(core->process(unit.get()), 0);
    orv_mx_fail_allocation(-1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(orv_mx_live_blocks(), live);
    EXPECT_TRUE(has_log(*unit,
                        {{128, prefix("zeb_weigh", "main", signature),
                          "Cannot create the arrays for the weighing library"}},
                        true));
    EXPECT_TRUE(event_of(unit).weighed_vehicles.empty());
}

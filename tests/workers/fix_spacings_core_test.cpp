// The spacing correction core: its configuration, the choice of the reference pattern,
// the speed and spacing corrections on vehicles of known spacings, the diagnostics
// table, and vehicles the corrections cannot handle.
#include "workers/orv_core_factory.h"

#include "orv/orv_event.h"
#include "orv/orv_messages.h"
#include "orv/orv_txt.h"
#include "utils/parseline.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string entry_prefix = "fix_spacings; main; ORV_Fix_Spacings_Core::process_oru()";
const std::string conf_prefix = "fix_spacings; main; ORV_Fix_Spacings_Core::load_conf()";
const std::string event_prefix = "fix_spacings; main; ORV_Fix_Spacings_Core::process_event()";
const std::string speed_prefix = "fix_spacings; main; ORV_Fix_Spacings_Core::fix_speed()";
const std::string spacings_prefix = "fix_spacings; main; ORV_Fix_Spacings_Core::fix_axle_spacings()";

constexpr unsigned rate = 1000;
const char* const stamp = "2026-12-14-15-40-05-123";

// A vehicle whose axles were seen at the sample positions t0, all at speed v (m/s),
// with the spacings as a detector reported them.
ORV_Vehicle vehicle(const std::vector<float>& t0, const float& v, const std::vector<float>& spacings)
{
    ORV_Vehicle vehicle;
    vehicle.vehicle_timestamp = Timestamp(stamp, "-");
    vehicle.lane = 0;
    for (const float t : t0)
        vehicle.axles.emplace_back(t, 0.0f, 0.0f, 10.0f, 10.0f, 0.0f);
    vehicle.set_v(v, rate);
    vehicle.axle_distance = spacings;
    return vehicle;
}

// A vehicle passing at v (m/s) whose axles lie the spacings apart.
ORV_Vehicle passing(const std::vector<float>& spacings, const float& v = 10.0f)
{
    std::vector<float> t0 = {1000.0f};
    for (const float d : spacings)
        t0.push_back(t0.back() + d / (v / static_cast<float>(rate)));
    return vehicle(t0, v, spacings);
}

std::unique_ptr<ORV_Event> event_of(const std::vector<ORV_Vehicle>& vehicles)
{
    auto event = std::make_unique<ORV_Event>(ORV_ACQ_Data(rate, 0, 0, 0, 0));
    event->acq_data.set_timestamps({{0, Timestamp("2026-12-14-15-40-00-000", "-")}});
    event->vehicles = vehicles;
    return event;
}

std::unique_ptr<ORV_Conf> classes()
{
    return conf_of("vehicle_classes.conf", {{"classes", "group_max_distance__m", "1.75"}});
}

// A configuration with the spacing correction (limit in m) and the speed correction
// (limit in %), each switched on by a non-empty limit, and the reference patterns.
std::vector<Conf_Entry> settings(const std::string& max_spacing, const std::string& max_speed,
                                 const std::vector<std::pair<std::string, std::string>>& patterns,
                                 const bool& diags = false)
{
    std::vector<Conf_Entry> e = {{"global", "spacing_correction_enabled", max_spacing.empty() ? "false" : "true"},
                                 {"global", "speed_correction_enabled", max_speed.empty() ? "false" : "true"},
                                 {"global", "write_diags", diags ? "true" : "false"}};
    if (!max_spacing.empty())
        e.push_back({"global", "max_spacing_correction__m", max_spacing});
    if (!max_speed.empty())
        e.push_back({"global", "max_speed_correction__%", max_speed});
    for (const auto& [key, value] : patterns)
        e.push_back({"spacings", key, value});
    return e;
}

struct Outcome {
    std::unique_ptr<Unit> unit;
    ORV_Event* event = nullptr;
};

Outcome run(const std::vector<ORV_Vehicle>& vehicles, const std::vector<Conf_Entry>& conf)
{
    const auto core = orv_core::make("fix_spacings", "fix_spacings", "main");
    Outcome r;
    r.unit = std::make_unique<Unit>(event_of(vehicles));
    r.unit->conf("fix_spacings.conf", conf).add("conf", classes());
    EXPECT_EQ(core->process(r.unit->get()), 0);
    r.event = r.unit->all<ORV_Event>("data").at(0);
    return r;
}

Logged fixed(const char* what)
{
    return {8, event_prefix, std::string("Vehicle ") + stamp + " had " + what + " fixed"};
}

std::vector<float> times(const ORV_Vehicle& v)
{
    std::vector<float> t;
    for (const ORV_Axle& a : v.axles)
        t.push_back(a.t0);
    return t;
}

std::vector<std::string> table_lines(Unit& unit)
{
    const auto texts = unit.all<ORV_TXT>("save");
    EXPECT_EQ(texts.size(), 1u);
    if (texts.empty() || texts[0]->elements().size() != 1)
        return {};
    return ParseLine(texts[0]->elements()[0], "\n", 0, false).tokens();
}

} // namespace

TEST(FixSpacingsEntry, NeedsConfigurationAndVehicleClassesForEveryUnit)
{
    const std::vector<Logged> refused = {{128, entry_prefix, "Conf or vehicle classes not loaded"}};
    const struct {
        const char* name;
        bool data, own_conf, vehicle_classes;
        std::vector<Logged> log;
        bool flag;
    } cases[] = {
        {"nothing, no data", false, false, false, refused, true},
        {"configuration only", true, true, false, refused, true},
        {"vehicle classes only", true, false, true, refused, true},
        {"both, no data", false, true, true, {}, false},
        {"both, event", true, true, true, {fixed("axle spacings")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto core = orv_core::make("fix_spacings", "fix_spacings", "main");
        Unit unit;
        if (c.data)
            unit.add("data", event_of({passing({2.5f})}));
        if (c.own_conf)
            unit.conf("fix_spacings.conf", settings("0.1", "", {{"spacing1__m", "2.5"}}));
        if (c.vehicle_classes)
            unit.add("conf", classes());
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, c.log, c.flag));
    }
}

TEST(FixSpacingsEntry, FlushMessageLoadsNothing)
{
    const auto core = orv_core::make("fix_spacings", "fix_spacings", "main");
    Unit flush(std::make_unique<ORV_MSG_Flush_After_Replay>());
    flush.conf("fix_spacings.conf", settings("0.1", "", {})).add("conf", classes());
    EXPECT_EQ(core->process(flush.get()), 0);
    EXPECT_TRUE(has_log(*flush, {}, false));
    Unit event(event_of({}));
    EXPECT_EQ(core->process(event.get()), 0);
    EXPECT_TRUE(has_log(*event, {{128, entry_prefix, "Conf or vehicle classes not loaded"}}, true));
}

TEST(FixSpacingsConf, RequiredValuesAndPatterns)
{
    const auto missing = [](const std::string& what) {
        return std::vector<Logged>{{128, conf_prefix, "Missing or invalid value '" + what + "' in conf"},
                                   {128, entry_prefix, "Conf or vehicle classes not loaded"}};
    };
    const struct {
        const char* name;
        std::vector<Conf_Entry> conf;
        std::vector<Logged> log;
    } cases[] = {
        {"spacing limit missing", {{"global", "spacing_correction_enabled", "true"}},
         missing("global:max_spacing_correction__m")},
        {"speed limit not a number",
         {{"global", "speed_correction_enabled", "TRUE"}, {"global", "max_speed_correction__%", "5%"}},
         missing("global:max_speed_correction__%")},
        {"pattern not numbers",
         {{"spacings", "spacing1__m", "1.2"}, {"spacings", "spacing2__m", "1.2, x"}},
         missing("spacings:spacing2__m")},
        {"limit missing while switched off",
         {{"global", "spacing_correction_enabled", "false"}, {"spacings", "spacing1__m", "1.2"}},
         {}},
        {"switch other than true or false reads as off",
         {{"global", "spacing_correction_enabled", "yes"}, {"global", "speed_correction_enabled", "on"}},
         {}},
        {"keys that are not patterns are ignored", {{"spacings", "spacingA__m", "x"}, {"spacings", "spacing1", "x"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A vehicle whose spacing equals the pattern would log a correction.
        const Outcome r = run({passing({2.5f})}, c.conf);
        EXPECT_TRUE(has_log(**r.unit, c.log, !c.log.empty()));
    }
}

TEST(FixSpacingsCorrection, ClosestPatternWithinTheLimit)
{
    const std::vector<std::pair<std::string, std::string>> two_patterns = {{"spacing1__m", "1.2, 3.5"},
                                                                         {"spacing2__m", "4.0"}};
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> patterns;
        const char* limit;
        std::vector<float> spacings;
        std::vector<float> expected; // empty: unchanged
    } cases[] = {
        // Deviations 0.05 and 0.1: the largest equals the limit.
        {"within the limit", two_patterns, "0.1", {1.25f, 3.4f}, {1.2f, 3.5f}},
        {"beyond the limit", two_patterns, "0.09", {1.25f, 3.4f}, {}},
        {"one spacing against the single-spacing pattern", two_patterns, "0.5", {3.7f}, {4.0f}},
        {"no pattern with as many spacings", two_patterns, "10", {1.0f, 1.0f, 1.0f}, {}},
        // Equal sums: the larger number wins, not the name that sorts last.
        {"tie to the larger number",
         {{"spacing10__m", "2.5"}, {"spacing9__m", "1.5"}},
         "0.5",
         {2.0f},
         {2.5f}},
        {"one key per number, the later read wins",
         {{"spacing01__m", "9"}, {"spacing1__m", "2.25"}},
         "0.5",
         {2.0f},
         {2.25f}},
        {"smallest sum, not smallest largest deviation",
         {{"spacing1__m", "1.3, 1.3"}, {"spacing2__m", "1.0, 1.45"}},
         "0.5",
         {1.0f, 1.0f},
         {1.0f, 1.45f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ORV_Vehicle before = passing(c.spacings);
        const Outcome r = run({before}, settings(c.limit, "", c.patterns));
        const ORV_Vehicle& after = r.event->vehicles.at(0);
        if (c.expected.empty()) {
            EXPECT_TRUE(has_log(**r.unit, {}, false));
            EXPECT_EQ(after.axle_distance, before.axle_distance);
            EXPECT_EQ(times(after), times(before));
        } else {
            EXPECT_TRUE(has_log(**r.unit, {fixed("axle spacings")}, false));
            EXPECT_EQ(after.axle_distance, c.expected);
            EXPECT_EQ(after.v(), before.v());
        }
    }
}

TEST(FixSpacingsCorrection, RebuiltAxleTimesKeepTheirMean)
{
    const ORV_Vehicle before = vehicle({0.0f, 100.0f, 200.0f}, 10.0f, {1.0f, 1.0f});
    ASSERT_FLOAT_EQ(before.axles[0].v, 0.01f);
    const Outcome r = run({before}, settings("0.2", "", {{"spacing1__m", "1.1, 0.9"}}));
    const ORV_Vehicle& after = r.event->vehicles.at(0);
    // 0, 110, 200 moved back by 10/3.
    const std::vector<float> expected = {-10.0f / 3, 110.0f - 10.0f / 3, 200.0f - 10.0f / 3};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(after.axles[i].t0, expected[i], 1e-3) << i;
    EXPECT_NEAR((after.axles[0].t0 + after.axles[1].t0 + after.axles[2].t0) / 3, 100.0f, 1e-3);
    EXPECT_EQ(after.axle_distance, (std::vector<float>{1.1f, 0.9f}));
    // The rebuilt times give the pattern back.
    ORV_Vehicle recomputed = after;
    recomputed.calc_axle_distances();
    EXPECT_NEAR(recomputed.axle_distance[0], 1.1f, 1e-5);
    EXPECT_NEAR(recomputed.axle_distance[1], 0.9f, 1e-5);
}

TEST(FixSpacingsCorrection, SpeedScaledByTheRatioOfLengths)
{
    const struct {
        const char* name;
        const char* pattern;
        float speed; // 0: unchanged
    } cases[] = {
        {"ratio 5.0 / 4.9 within 5 %", "1.5, 3.5", 10.0f * 5.0f / 4.9f},
        {"ratio 5.5 / 4.9 beyond 5 %", "2.0, 3.5", 0.0f},
        {"shorter pattern", "1.4, 3.3", 10.0f * 4.7f / 4.9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ORV_Vehicle before = passing({1.4f, 3.5f});
        const Outcome r = run({before}, settings("", "5", {{"spacing1__m", c.pattern}}));
        const ORV_Vehicle& after = r.event->vehicles.at(0);
        EXPECT_EQ(times(after), times(before));
        if (c.speed == 0.0f) {
            EXPECT_TRUE(has_log(**r.unit, {}, false));
            EXPECT_EQ(after.v(), before.v());
            EXPECT_EQ(after.axle_distance, before.axle_distance);
            continue;
        }
        EXPECT_TRUE(has_log(**r.unit, {fixed("speed")}, false));
        EXPECT_NEAR(after.v(), c.speed, 1e-4);
        EXPECT_FLOAT_EQ(after.axles[1].v, after.v() / rate);
        // The spacings follow the new speed.
        const float ratio = c.speed / 10.0f;
        ASSERT_EQ(after.axle_distance.size(), 2u);
        EXPECT_NEAR(after.axle_distance[0], 1.4f * ratio, 1e-4);
        EXPECT_NEAR(after.axle_distance[1], 3.5f * ratio, 1e-4);
    }
}

TEST(FixSpacingsCorrection, SpacingCorrectionSeesTheSpeedCorrectedVehicle)
{
    // 4.8 m against 5.0 m: too far off for the spacing limit before the speed is
    // corrected, exact after it.
    const ORV_Vehicle before = passing({1.44f, 3.36f});
    const std::vector<std::pair<std::string, std::string>> pattern = {{"spacing1__m", "1.5, 3.5"}};
    {
        const Outcome r = run({before}, settings("0.05", "", pattern));
        EXPECT_TRUE(has_log(**r.unit, {}, false));
        EXPECT_EQ(r.event->vehicles.at(0).axle_distance, before.axle_distance);
    }
    const Outcome r = run({before}, settings("0.05", "5", pattern));
    EXPECT_TRUE(has_log(**r.unit, {fixed("speed"), fixed("axle spacings")}, false));
    const ORV_Vehicle& after = r.event->vehicles.at(0);
    EXPECT_NEAR(after.v(), 10.0f * 5.0f / 4.8f, 1e-4);
    EXPECT_EQ(after.axle_distance, (std::vector<float>{1.5f, 3.5f}));
}

TEST(FixSpacingsCorrection, VehicleOnThePatternIsCorrectedWithoutChange)
{
    const ORV_Vehicle before = vehicle({0.0f, 250.0f}, 10.0f, {2.5f});
    const Outcome r = run({before, before}, settings("0", "0", {{"spacing1__m", "2.5"}}));
    EXPECT_TRUE(has_log(**r.unit, {fixed("speed"), fixed("axle spacings"), fixed("speed"), fixed("axle spacings")},
                        false));
    for (const ORV_Vehicle& after : r.event->vehicles) {
        EXPECT_EQ(after.v(), before.v());
        EXPECT_EQ(after.axle_distance, before.axle_distance);
        EXPECT_EQ(times(after), times(before));
    }
}

// Vehicles the corrections cannot place are left as they were, with a note, and the
// vehicles after them are still corrected.
TEST(FixSpacingsCorrection, VehiclesThatCannotBeCorrectedStayAsTheyWere)
{
    const std::string T = stamp;
    const ORV_Vehicle normal = passing({1.25f});
    const struct {
        const char* name;
        ORV_Vehicle vehicle;
        std::vector<Conf_Entry> conf;
        Logged note;
    } cases[] = {
        {"spacings summing to 0 against a pattern of 0",
         vehicle({0.0f, 0.0f}, 10.0f, {0.0f}),
         settings("", "5", {{"spacing1__m", "0"}, {"spacing2__m", "1.2"}}),
         {8, speed_prefix, "Vehicle " + T + " has axle spacings summing to 0, speed not fixed"}},
        {"axles without speed",
         vehicle({0.0f, 100.0f}, 0.0f, {0.0f}),
         settings("0.1", "", {{"spacing1__m", "0.05"}, {"spacing2__m", "1.2"}}),
         {8, spacings_prefix, "Vehicle " + T + " has no axle speed, axle spacings not fixed"}},
        {"fewer axles than spacings",
         vehicle({0.0f}, 10.0f, {1.2f}),
         settings("0.1", "", {{"spacing1__m", "1.2"}}),
         {8, spacings_prefix, "Vehicle " + T + " has 1 axles for 1 axle spacings, axle spacings not fixed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run({c.vehicle, normal}, c.conf);
        const ORV_Vehicle& after = r.event->vehicles.at(0);
        EXPECT_EQ(after.v(), c.vehicle.v());
        EXPECT_EQ(times(after), times(c.vehicle));
        EXPECT_EQ(after.axle_distance, c.vehicle.axle_distance);
        const std::vector<Logged> log = logged(**r.unit);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], c.note);
        EXPECT_NE(r.event->vehicles.at(1).axle_distance, normal.axle_distance);
    }
}

TEST(FixSpacingsDiagnostics, TableOfEveryVehicleBeforeAndAfter)
{
    const std::string header =
        "vehicle\ttimestamp\tv_orig\tv_calc\tv_chng"
        "\tA2_orig\tA3_orig\tA4_orig\tA5_orig\tA6_orig\tA7_orig\tA8_orig"
        "\tA2_calc\tA3_calc\tA4_calc\tA5_calc\tA6_calc\tA7_calc\tA8_calc"
        "\tA2_chng\tA3_chng\tA4_chng\tA5_chng\tA6_chng\tA7_chng\tA8_chng";
    ORV_Vehicle backwards = passing({2.0f});
    backwards.set_v(-8.0f, rate);
    const Outcome r = run({passing({1.25f, 3.4f}), backwards},
                      settings("0.1", "", {{"spacing1__m", "1.2, 3.5"}, {"spacing2__m", "4.0"}}, true));
    const auto texts = r.unit->all<ORV_TXT>("save");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->filename(), "2026-12-14-15-40-00-000.txt");
    EXPECT_EQ(table_lines(*r.unit),
              (std::vector<std::string>{
                  header,
                  "1\t154005.123\t10\t10\t0\t1.25\t3.4\t\t\t\t\t\t1.2\t3.5\t\t\t\t\t\t-0.04\t0.0294117\t\t\t\t\t",
                  "2\t154005.123\t8\t8\t0\t2\t\t\t\t\t\t\t2\t\t\t\t\t\t\t0\t\t\t\t\t\t"}));
}

TEST(FixSpacingsDiagnostics, RowWidthFollowsTheNumberOfSpacings)
{
    const auto cells = [](const std::string& line) { return ParseLine(line, "\t", 0, false).size(); };
    const struct {
        const char* name;
        std::vector<float> spacings;
        size_t cells;
    } cases[] = {
        {"one spacing", {2.0f}, 26},
        {"seven spacings", std::vector<float>(7, 1.3f), 26},
        {"eight spacings: one cell more per group", std::vector<float>(8, 1.3f), 29},
        {"no spacing: one cell more per group", {}, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run({passing(c.spacings)}, settings("", "", {}, true));
        const std::vector<std::string> lines = table_lines(*r.unit);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(cells(lines[0]), 26u);
        EXPECT_EQ(cells(lines[1]), c.cells);
    }
}

TEST(FixSpacingsDiagnostics, OnlyOnRequest)
{
    EXPECT_EQ(run({passing({2.0f})}, settings("0.1", "", {})).unit->count("save"), 0u);
    const Outcome empty = run({}, settings("", "", {}, true));
    const std::vector<std::string> lines = table_lines(*empty.unit);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 8), "vehicle\t");
}

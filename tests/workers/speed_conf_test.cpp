// The speed core's configuration: required values, defaults, the checks with their
// texts, and which lane sections become which pairs (seen through the labels of event
// mode's diagnostic channels).
#include "workers/orv_core_factory.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string load_prefix = "speed; main; ORV_Speed_Core::load_conf()";
const std::string entry_prefix = "speed; main; ORV_Speed_Core::process_oru()";
const std::string event_prefix = "speed; main; ORV_Speed_Core::process_event_event_mode()";

// Four analogue channels of ones and four digital channels with three marks each, so
// that every configured pair reaches the correlation (and gives lag 0).
std::unique_ptr<ORV_Event> flat_event()
{
    ORV_ACQ_Data block(512, 4, 4, 64, 1);
    for (unsigned c = 0; c < 4; ++c) {
        block.a(c).v(std::vector<float>(64, 1.0f));
        for (float l : {5.0f, 20.0f, 40.0f})
            block.d(c).intervals().add(Intrvl<float>(l, l + 2.0f));
    }
    return std::make_unique<ORV_Event>(block);
}

std::vector<Conf_Entry> base()
{
    return {{"global", "max_speed__m/s", "60"}, {"global", "min_speed__m/s", "1"}};
}

std::vector<Conf_Entry> pair(const std::string& section, const std::vector<Conf_Entry>& extra = {},
                             const bool& analogue = true)
{
    std::vector<Conf_Entry> e = {{section, "smp1_ch", "1"},
                                 {section, "smp2_ch", "2"},
                                 {section, "smp1_x__m", "0"},
                                 {section, "smp2_x__m", "3"}};
    if (analogue) {
        e.push_back({section, "smp1_trigger_above__V", "0.5"});
        e.push_back({section, "smp2_trigger_above__V", "0.5"});
    }
    for (const Conf_Entry& x : extra) {
        std::erase_if(e, [&](const Conf_Entry& y) { return y.section == x.section && y.key == x.key; });
        if (!x.value.empty())
            e.push_back(x);
    }
    return e;
}

std::vector<Conf_Entry> join(std::vector<std::vector<Conf_Entry>> parts)
{
    std::vector<Conf_Entry> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<std::string> diag_labels(Unit& unit)
{
    std::vector<std::string> names;
    ORV_Event& event = *unit.all<ORV_Event>("data").at(0);
    const auto it = event.diagnostics.find("speed");
    if (it != event.diagnostics.end())
        for (unsigned i = 0; i < it->second.number_of_analogue_channels(); i += 3)
            names.push_back(it->second.a(i).name());
    return names;
}

Logged zero_lag(const std::string& lp, const std::string& ch1 = "1", const std::string& ch2 = "2")
{
    return {8, event_prefix,
            "Lane " + lp.substr(0, lp.size() - 1) + ": Xcorr speed between smp" + lp + "1 (channel " + ch1 +
                ") and smp" + lp + "2 (channel " + ch2 + ") is 0 m/s"};
}

const Logged no_speed = {8, event_prefix, "No speed on any lane"};
const Logged not_loaded = {128, entry_prefix, "Conf not loaded"};

Logged refused(const std::string& message)
{
    return {128, load_prefix, message};
}

} // namespace

TEST(SpeedConf, LoadingTable)
{
    const auto missing = [](const std::string& sk) { return "Missing or invalid value '" + sk + "' in conf"; };
    const struct {
        const char* name;
        std::vector<Conf_Entry> conf;
        std::vector<Logged> log;
        std::vector<std::string> pairs; // first diagnostic label of each pair
    } cases[] = {
        {"minimal", join({base(), pair("lane1_speed1")}), {zero_lag("11"), no_speed}, {"smp111"}},
        {"max speed missing",
         pair("lane1_speed1"),
         {refused(missing("global:max_speed__m/s")), not_loaded},
         {}},
        {"min speed not a number",
         join({{{"global", "max_speed__m/s", "60"}, {"global", "min_speed__m/s", "slow"}}, pair("lane1_speed1")}),
         {refused(missing("global:min_speed__m/s")), not_loaded},
         {}},
        {"channel list missing",
         join({base(), pair("lane2_speed1", {{"lane2_speed1", "smp2_ch", ""}})}),
         {refused(missing("lane2_speed1:smp2_ch")), not_loaded},
         {}},
        {"position missing",
         join({base(), pair("lane2_speed1", {{"lane2_speed1", "smp1_x__m", ""}})}),
         {refused(missing("lane2_speed1:smp1_x__m")), not_loaded},
         {}},
        {"no SMP 1 threshold, refused before SMP 2 is read",
         join({base(), pair("lane1_speed1",
                            {{"lane1_speed1", "smp1_trigger_above__V", ""}, {"lane1_speed1", "smp2_trigger_above__V", ""}})}),
         {refused("Missing or invalid value 'lane1_speed1:smp1_trigger_above__V' or "
                  "'lane1_speed1:smp1_trigger_below__V' in conf"),
          not_loaded},
         {}},
        {"thresholds given as the defaults",
         join({base(), pair("lane1_speed1", {{"lane1_speed1", "smp2_trigger_above__V", "3.40282347e+38"}})}),
         {refused("Missing or invalid value 'lane1_speed1:smp2_trigger_above__V' or "
                  "'lane1_speed1:smp2_trigger_below__V' in conf"),
          not_loaded},
         {}},
        {"one threshold per SMP",
         join({base(), pair("lane1_speed1",
                            {{"lane1_speed1", "smp2_trigger_above__V", ""}, {"lane1_speed1", "smp2_trigger_below__V", "2"}})}),
         {zero_lag("11"), no_speed},
         {"smp111"}},
        {"digital needs no thresholds and ignores bad ones",
         join({base(), pair("lane1_speed1",
                            {{"lane1_speed1", "digital", "True"}, {"lane1_speed1", "smp1_moving_average__s", "x"}},
                            false)}),
         {zero_lag("11"), no_speed},
         {"smp111"}},
        {"digital with an empty channel list",
         join({base(), pair("lane1_speed1", {{"lane1_speed1", "digital", "true"}, {"lane1_speed1", "smp1_ch", ","}},
                            false)}),
         {refused(missing("lane1_speed1:smp1_ch")), not_loaded},
         {}},
        {"envelope note even for false",
         join({base(), pair("lane1_speed1", {{"lane1_speed1", "smp1_subtract_envelope", "false"}})}),
         {{8, load_prefix,
           "Missing or invalid value 'lane1_speed1:smp1_trigger_below__V' in conf, will not subtract envelope"},
          zero_lag("11"),
          no_speed},
         {"smp111"}},
        {"envelope key that is not a boolean",
         join({base(), pair("lane1_speed1", {{"lane1_speed1", "smp1_subtract_envelope", "yes"}})}),
         {zero_lag("11"), no_speed},
         {"smp111"}},
        {"disabled, unmatched and doubled sections",
         join({base(), pair("lane1_speed01", {{"lane1_speed01", "smp1_ch", "3"}}), pair("lane1_speed1"),
               pair("lane2_speed1", {{"lane2_speed1", "enabled", "FALSE"}}), pair("lane10_speed1"), pair("lane3_speed")}),
         {zero_lag("11"), no_speed},
         {"smp111"}},
        {"channels in listed order",
         join({base(), pair("lane2_speed3", {{"lane2_speed3", "smp1_ch", "3, 1"}})}),
         {zero_lag("23", "3,1"), no_speed},
         {"smp231"}},
        {"vehicle mode enabled is not a boolean",
         join({base(), {{"global", "vehicle_mode_enabled", "yes"}}, pair("lane1_speed1")}),
         {zero_lag("11"), no_speed},
         {"smp111"}},
        {"acceleration mode alone",
         join({base(), {{"global", "acceleration_mode_enabled", "true"}}, pair("lane1_speed1")}),
         {zero_lag("11"), no_speed},
         {"smp111"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto core = orv_core::make("speed", "speed", "main");
        Unit unit(flat_event());
        unit.conf("speed.conf", c.conf);
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, c.log, true));
        EXPECT_EQ(diag_labels(unit), c.pairs);
    }
}

TEST(SpeedConf, VehicleModeValues)
{
    const std::string even_average = "Invalid value 'vehicle_mode:speed_error_average_points' in conf, must be odd";
    const std::string even_moving = "Invalid value 'vehicle_mode:moving_average_points' in conf, must be odd";
    const std::vector<Conf_Entry> on = {{"global", "vehicle_mode_enabled", "true"},
                                        {"vehicle_mode", "xL__m", "-1"},
                                        {"vehicle_mode", "xR__m", "1"}};
    const std::vector<Conf_Entry> correction = {{"vehicle_mode", "speed_error_correction_enabled", "true"},
                                                {"vehicle_mode", "speed_error_max_deviation__%", "10"}};
    const auto average = [](const char* v) {
        return std::vector<Conf_Entry>{{"vehicle_mode", "speed_error_average_points", v}};
    };
    const auto moving = [](const char* v) {
        return std::vector<Conf_Entry>{{"vehicle_mode", "moving_average_points", v}};
    };
    const Logged classes_missing = {128, entry_prefix, "Vehicle classes not loaded"};
    const struct {
        const char* name;
        std::vector<Conf_Entry> conf;
        std::vector<Logged> log;
    } cases[] = {
        {"accepted", join({base(), on}), {classes_missing}},
        {"xR missing", join({base(), {on[0], on[1]}}), {refused("Missing or invalid value 'vehicle_mode:xR__m' in conf"), not_loaded}},
        {"correction without its values",
         join({base(), on, {correction[0]}}),
         {refused("Missing or invalid value 'vehicle_mode:speed_error_max_deviation__%' in conf"), not_loaded}},
        {"average points 0", join({base(), on, correction, average("0")}), {classes_missing}},
        {"average points 5", join({base(), on, correction, average("5")}), {classes_missing}},
        {"average points 4", join({base(), on, correction, average("4")}), {refused(even_average), not_loaded}},
        {"average points 4 without correction", join({base(), on, average("4")}), {classes_missing}},
        {"moving average 4", join({base(), on, moving("4")}), {refused(even_moving), not_loaded}},
        {"moving average 3", join({base(), on, moving("3")}), {classes_missing}},
        {"vehicle mode section unread when off", join({base(), moving("4")}), {no_speed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto core = orv_core::make("speed", "speed", "main");
        Unit unit(flat_event());
        unit.conf("speed.conf", c.conf);
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, c.log, true));
    }
}

// With vehicle mode each lane keeps one section marked for it: the first in name order.
TEST(SpeedConf, OneVehicleModeSectionPerLane)
{
    const auto core = orv_core::make("speed", "speed", "main");
    Unit unit(flat_event());
    unit.conf("speed.conf", join({base(),
                                  {{"global", "vehicle_mode_enabled", "true"},
                                   {"vehicle_mode", "xL__m", "-1"},
                                   {"vehicle_mode", "xR__m", "1"}},
                                  pair("lane1_speed2", {{"lane1_speed2", "use_in_vehicle_mode", "true"}}),
                                  pair("lane1_speed10", {{"lane1_speed10", "use_in_vehicle_mode", "true"}}),
                                  pair("lane2_speed1")}));
    core->process(unit.get());
    EXPECT_TRUE(has_log(*unit,
                        {{8, load_prefix,
                          "Value 'lane1_speed2:use_in_vehicle_mode' can only be used once per lane, ignoring speed2"},
                         {128, entry_prefix, "Vehicle classes not loaded"}},
                        true));
}

TEST(SpeedConf, RefusedConfigurationStaysRefusedUntilOneLoads)
{
    const auto core = orv_core::make("speed", "speed", "main");
    Unit good(flat_event());
    good.conf("speed.conf", join({base(), pair("lane1_speed1")}));
    core->process(good.get());
    Unit bad(flat_event());
    bad.conf("speed.conf", pair("lane1_speed1"));
    core->process(bad.get());
    EXPECT_TRUE(has_log(*bad, {refused("Missing or invalid value 'global:max_speed__m/s' in conf"), not_loaded}, true));
    Unit later(flat_event());
    core->process(later.get());
    EXPECT_TRUE(has_log(*later, {not_loaded}, true));
}

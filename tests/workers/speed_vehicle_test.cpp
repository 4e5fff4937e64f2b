// The speed core's vehicle and acceleration modes on passages with known speeds: each
// vehicle's own speed, the speed table's correction and smoothing, the diagnostics and
// text tables, and the acceleration of vehicles that speed up or slow down.
#include "workers/orv_core_factory.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_txt.h"
#include "utils/convert.h"
#include "utils/parseline.h"

#include "core_test_support.h"
#include "smp_passage.h"
#include "sample_passage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string vehicle_prefix = "speed; main; ORV_Speed_Core::process_event_vehicle_mode()";
const std::string acceleration_prefix = "speed; main; ORV_Speed_Core::process_event_acceleration_mode()";

std::unique_ptr<ORV_Conf> fixture_classes()
{
    auto conf = std::make_unique<ORV_Conf>(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf->set_path("vehicle_classes.conf");
    return conf;
}

std::vector<Conf_Entry> vehicle_mode(std::vector<Conf_Entry> more = {})
{
    std::vector<Conf_Entry> e = {{"global", "max_speed__m/s", "60"},  {"global", "min_speed__m/s", "1"},
                                 {"global", "vehicle_mode_enabled", "true"}, {"vehicle_mode", "xL__m", "-1"},
                                 {"vehicle_mode", "xR__m", "1"},       {"vehicle_mode", "write_diags", "true"}};
    e.insert(e.end(), more.begin(), more.end());
    return e;
}

// A vehicle-mode pair of a lane on analogue (or digital) channels ch1, ch2.
std::vector<Conf_Entry> lane_pair(const std::string& lane, const std::string& ch1, const std::string& ch2,
                                  const std::string& gap, const bool& digital = false)
{
    const std::string s = "lane" + lane + "_speed1";
    return {{s, "smp1_ch", ch1},
            {s, "smp2_ch", ch2},
            {s, "smp1_x__m", "0"},
            {s, "smp2_x__m", gap},
            {s, "digital", digital ? "true" : "false"},
            {s, "smp1_trigger_above__V", "0.5"},
            {s, "smp2_trigger_above__V", "0.5"},
            {s, "use_in_vehicle_mode", "true"}};
}

std::unique_ptr<Unit> run(ORV_Event event, const std::vector<Conf_Entry>& conf)
{
    const auto core = orv_core::make("speed", "speed", "main");
    auto unit = std::make_unique<Unit>(std::make_unique<ORV_Event>(std::move(event)));
    unit->conf("speed.conf", conf).add("conf", fixture_classes());
    EXPECT_EQ(core->process(unit->get()), 0);
    return unit;
}

ORV_Event& event_of(Unit& unit)
{
    return *unit.all<ORV_Event>("data").at(0);
}

std::vector<std::string> lines_of(Unit& unit, const std::string& tag)
{
    const auto texts = unit.all<ORV_TXT>(tag);
    EXPECT_EQ(texts.size(), 1u);
    if (texts.empty())
        return {};
    EXPECT_EQ(texts[0]->elements().size(), 1u);
    std::vector<std::string> lines;
    std::string rest = texts[0]->elements().at(0);
    for (size_t at; (at = rest.find('\n')) != std::string::npos; rest = rest.substr(at + 1))
        lines.push_back(rest.substr(0, at));
    lines.push_back(rest);
    return lines;
}

std::vector<std::string> fields(const std::string& line)
{
    return ParseLine(line, "\t", 0, false).tokens();
}

} // namespace

// The sample passage's vehicles start with wrong speeds; lane 1 is measured on its
// analogue detectors, lane 2 on its digital ones.
TEST(SpeedVehicleMode, SamplePassageVehicleSpeeds)
{
    const orv_sample::Passage_Options options;
    ORV_Event passage = orv_sample::passage(options);
    passage.vehicles[0].set_v(18.0f, options.rate);
    passage.vehicles[1].set_v(31.0f, options.rate);
    passage.diagnostics["speed"] = ORV_ACQ_Data(1, 1, 0, 1, 1);
    std::vector<Conf_Entry> conf = vehicle_mode();
    for (const auto& part : {lane_pair("1", "7", "8", "3"), lane_pair("2", "3", "4", "3", true)})
        conf.insert(conf.end(), part.begin(), part.end());
    auto unit = run(passage, conf);
    EXPECT_TRUE(has_log(**unit, {}, false));
    ORV_Event& event = event_of(*unit);

    const struct {
        float truth;
        std::vector<float> spacings;
        unsigned subclass;
        const char* groups;
    } truth[] = {{22.0f, {3.6f, 1.3f, 6.2f, 1.3f}, 112, "122"}, {27.0f, {2.6f}, 21, "11"}};
    ASSERT_EQ(event.vehicles.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ORV_Vehicle& v = event.vehicles[i];
        const float step = truth[i].truth * truth[i].truth / (3.0f * static_cast<float>(options.rate));
        EXPECT_NEAR(v.v(), truth[i].truth, step);
        for (const ORV_Axle& axle : v.axles)
            EXPECT_FLOAT_EQ(axle.v, v.v() / static_cast<float>(options.rate));
        ASSERT_EQ(v.axle_distance.size(), truth[i].spacings.size());
        for (size_t k = 0; k < v.axle_distance.size(); ++k)
            EXPECT_NEAR(v.axle_distance[k], truth[i].spacings[k], 0.02f * truth[i].spacings[k]);
        EXPECT_EQ(v.subclass, truth[i].subclass);
        EXPECT_EQ(v.groups, truth[i].groups);
    }

    EXPECT_EQ(event.diagnostics.count("speed"), 0u);
    EXPECT_EQ(event.confs.count("speed"), 1u);
    const ORV_ACQ_Data& diags = event.diagnostics.at("speed_veh");
    EXPECT_EQ(diags.number_of_samples(), 4096u);
    const std::vector<std::pair<std::string, std::string>> channels = {
        {"001:smp111", "vehicle 2010-05-12-13-45-31-373, smp111"},
        {"001:smp112", "vehicle 2010-05-12-13-45-31-373, smp112"},
        {"001:x(001:smp111,001:smp112)", "vehicle 2010-05-12-13-45-31-373, x(001:smp111,001:smp112)"},
        {"001:smp211", "vehicle 2010-05-12-13-45-33-023, smp211"},
        {"001:smp212", "vehicle 2010-05-12-13-45-33-023, smp212"},
        {"001:x(001:smp211,001:smp212)", "vehicle 2010-05-12-13-45-33-023, x(001:smp211,001:smp212)"},
    };
    ASSERT_EQ(diags.number_of_analogue_channels(), channels.size());
    for (unsigned c = 0; c < channels.size(); ++c) {
        EXPECT_EQ(diags.a(c).name(), channels[c].first);
        EXPECT_EQ(diags.a(c).description(), channels[c].second);
    }
    // The windows keep the pulses of the vehicle's own axles only.
    const std::vector<float> window = diags.a(0).v(false);
    EXPECT_EQ(window[100], 0.0f);
    EXPECT_GT(window[static_cast<size_t>(1.25 * 512)], 2.0f);

    const auto texts = unit->all<ORV_TXT>("save");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->filename(), Convert::strip_extension((*unit)->filename()) + "_veh.txt");
    const std::vector<std::string> lines = lines_of(*unit, "save");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "vehicle\ttimestamp\tv_orig\tv_calc");
    EXPECT_EQ(lines[1], "1\t134531.373\t18\t" + Convert::float2str_g(event.vehicles[0].v(), 6));
    EXPECT_EQ(lines[2], "1\t134533.023\t31\t" + Convert::float2str_g(event.vehicles[1].v(), 6));
}

// Measurements that fail (an unusable channel) leave each vehicle's own speed in the
// table; the correction and the smoothing then act on those.
TEST(SpeedVehicleMode, SpeedTableCorrectionAndSmoothing)
{
    const struct {
        const char* name;
        std::vector<float> speeds;
        std::vector<Conf_Entry> conf;
        std::vector<std::string> notes;
        std::vector<std::string> v_calc;
    } cases[] = {
        {"median",
         {20, 20, 40, 20},
         {{"vehicle_mode", "speed_error_correction_enabled", "true"},
          {"vehicle_mode", "speed_error_max_deviation__%", "50"},
          {"vehicle_mode", "speed_error_average_points", "3"}},
         {"Lane 1: Possible speed error of 100% for vehicle 3, using 20 m/s instead of 40 m/s"},
         {"20", "20", "20", "20"}},
        {"deviation at the limit",
         {100, 100, 110, 100},
         {{"vehicle_mode", "speed_error_correction_enabled", "true"},
          {"vehicle_mode", "speed_error_max_deviation__%", "10"},
          {"vehicle_mode", "speed_error_average_points", "3"}},
         {"Lane 1: Possible speed error of 10% for vehicle 3, using 100 m/s instead of 110 m/s"},
         {"100", "100", "100", "100"}},
        {"one point",
         {20, 20, 40, 20},
         {{"vehicle_mode", "speed_error_correction_enabled", "true"},
          {"vehicle_mode", "speed_error_max_deviation__%", "50"},
          {"vehicle_mode", "speed_error_average_points", "1"}},
         {},
         {"20", "20", "40", "20"}},
        {"median of 0",
         {0, 0, 30},
         {{"vehicle_mode", "speed_error_correction_enabled", "true"},
          {"vehicle_mode", "speed_error_max_deviation__%", "50"},
          {"vehicle_mode", "speed_error_average_points", "3"}},
         {"Lane 1: Speed of vehicle 1 is 0 m/s, no windows, skipping",
          "Lane 1: Speed of vehicle 2 is 0 m/s, no windows, skipping"},
         {"0", "0", "30"}},
        {"moving average", {10, 20, 30}, {{"vehicle_mode", "moving_average_points", "3"}}, {}, {"13.3333", "20", "26.6667"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Smp_Passage passage({.rate = 512, .samples = 2048, .lanes = 1});
        for (size_t i = 0; i < c.speeds.size(); ++i)
            passage.add({.lane = 0, .first_axle_s = 0.2f + 0.5f * i, .speed = 20.0f, .spacings = {3.0f}});
        ORV_Event event = passage.event();
        for (size_t i = 0; i < c.speeds.size(); ++i)
            event.vehicles[i].set_v(c.speeds[i], 512);
        // The vehicle with speed 0 is the only one the unusable channel does not stop
        // before its windows: the digital pair is built, the analogue one never is.
        const bool digital = c.speeds.front() == 0.0f;
        if (!digital)
            event.acq_data.a(1).intervals().add(Intrvl<unsigned>(0, 4));
        else
            event.acq_data.d(0).intervals().clear();
        if (digital) {
            // Two marks far from every axle, so that each measurement meets no pulse.
            event.acq_data.d(0).intervals().add(Intrvl<float>(1.0f, 2.0f)).add(Intrvl<float>(5.0f, 6.0f));
        }
        std::vector<Conf_Entry> conf = vehicle_mode(c.conf);
        const auto pair = lane_pair("1", "1", "2", "3", digital);
        conf.insert(conf.end(), pair.begin(), pair.end());
        conf.push_back({"global", "no_diags", "true"});
        auto unit = run(event, conf);
        std::vector<std::string> notes;
        for (const Logged& e : logged(**unit))
            if (e.message.find("Xcorr") == std::string::npos)
                notes.push_back(e.message);
        EXPECT_EQ(notes, c.notes);
        const std::vector<std::string> lines = lines_of(*unit, "save");
        ASSERT_EQ(lines.size(), c.speeds.size() + 1);
        for (size_t i = 0; i < c.speeds.size(); ++i) {
            const std::vector<std::string> f = fields(lines[i + 1]);
            ASSERT_EQ(f.size(), 4u);
            EXPECT_EQ(f[0], std::to_string(i + 1));
            EXPECT_EQ(f[2], Convert::float2str_g(c.speeds[i], 6));
            EXPECT_EQ(f[3], c.v_calc[i]);
            EXPECT_EQ(Convert::float2str_g(event_of(*unit).vehicles[i].v(), 6), c.v_calc[i]);
        }
        EXPECT_EQ(event_of(*unit).diagnostics.count("speed_veh"), 0u);
    }
}

// A lane without a record and a record whose channel the block lacks: both lanes are
// passed over with a message and their vehicles are left as they were.
TEST(SpeedVehicleMode, LanesPassedOver)
{
    Smp_Passage passage({.rate = 512, .samples = 2048, .lanes = 2});
    passage.add({.lane = 0, .first_axle_s = 0.5f, .speed = 20.0f})
        .add({.lane = 1, .first_axle_s = 0.5f, .speed = 25.0f})
        .add({.lane = 1, .first_axle_s = 1.5f, .speed = 25.0f});
    const ORV_Event event = passage.event();
    for (const bool acceleration : {false, true}) {
        SCOPED_TRACE(acceleration);
        std::vector<Conf_Entry> conf = vehicle_mode(lane_pair("1", "1", "9", "3"));
        if (acceleration)
            conf.push_back({"global", "acceleration_mode_enabled", "true"});
        auto unit = run(event, conf);
        std::vector<Logged> expected = {
            {16, vehicle_prefix, "Lane 1: SMP channel 9 not present in data, skipping"},
            {8, vehicle_prefix, "Missing parameters for lane 2, skipping"},
        };
        if (acceleration) {
            expected.push_back({16, acceleration_prefix, "Lane 1: SMP channel 9 not present in data, skipping"});
            expected.push_back({8, acceleration_prefix, "Missing parameters for lane 2, skipping"});
        }
        EXPECT_TRUE(has_log(**unit, expected, false));
        const ORV_Event& out = event_of(*unit);
        ASSERT_EQ(out.vehicles.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(out.vehicles[i], event.vehicles[i]);
            EXPECT_EQ(out.vehicles[i].v(), event.vehicles[i].v());
        }
        EXPECT_EQ(lines_of(*unit, "save"), std::vector<std::string>{"vehicle\ttimestamp\tv_orig\tv_calc"});
        EXPECT_EQ(out.confs.count("speed"), 1u);
    }
}

// Two five-axle vehicles, one speeding up and one slowing down by 2.5 m/s^2, and a
// single axle that has no windows, so no line. The acceleration is that of the passage; the
// vehicles are those vehicle mode left.
TEST(SpeedAccelerationMode, ConstantAcceleration)
{
    const float a = 2.5f;
    // Pulses wide enough that the axles' different lags make one peak for the vehicle.
    Smp_Passage passage({.rate = 2048, .samples = 8192, .lanes = 2, .gap = 5.0f, .pulse_sigma = 20.0f});
    const std::vector<float> spacings = {3.6f, 1.3f, 6.2f, 1.3f};
    passage.add({.lane = 0, .first_axle_s = 0.8f, .speed = 20.0f, .acceleration = a, .spacings = spacings})
        .add({.lane = 0, .first_axle_s = 2.9f, .speed = 20.0f, .spacings = {}})
        .add({.lane = 1, .first_axle_s = 0.8f, .speed = 25.0f, .acceleration = -a, .spacings = spacings});
    std::vector<Conf_Entry> conf = vehicle_mode();
    for (const auto& part : {lane_pair("1", "1", "2", "5"), lane_pair("2", "3", "4", "5")})
        conf.insert(conf.end(), part.begin(), part.end());
    auto vehicle_only = run(passage.event(), conf);
    conf.push_back({"global", "acceleration_mode_enabled", "true"});
    auto unit = run(passage.event(), conf);

    EXPECT_TRUE(has_log(**unit, {}, false));
    const ORV_Event& event = event_of(*unit);
    const ORV_Event& reference = event_of(*vehicle_only);
    ASSERT_EQ(event.vehicles.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(event.vehicles[i], reference.vehicles[i]);
        EXPECT_EQ(event.vehicles[i].v(), reference.vehicles[i].v());
        EXPECT_EQ(event.vehicles[i].axle_distance, reference.vehicles[i].axle_distance);
    }
    EXPECT_EQ(unit->count("save"), 1u);

    const std::vector<std::string> lines = lines_of(*unit, "append_lines");
    EXPECT_EQ(unit->all<ORV_TXT>("append_lines").at(0)->filename(), "acceleration.txt");
    ASSERT_EQ(lines.size(), 2u);
    const struct {
        const char* time;
        float g;
    } expected[] = {{"2010-05-12-13-45-30-800", a / 9.80665f}, {"2010-05-12-13-45-30-800", -a / 9.80665f}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(lines[i]);
        const std::vector<std::string> f = fields(lines[i]);
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(f[0], expected[i].time);
        EXPECT_NEAR(std::stof(f[1]), expected[i].g, 0.03f * std::fabs(expected[i].g));
        EXPECT_EQ(ParseLine(f[2], ", ", 0, true).size(), 5u);
        EXPECT_EQ(ParseLine(f[3], ", ", 0, true).size(), 5u);
        EXPECT_EQ(f[2].substr(0, 4), "0.80");
    }

    const ORV_ACQ_Data& diags = event.diagnostics.at("speed_acc");
    EXPECT_EQ(diags.number_of_samples(), 8192u);
    ASSERT_EQ(diags.number_of_analogue_channels(), 30u);
    EXPECT_EQ(diags.a(0).name(), "001:smp111:1");
    EXPECT_EQ(diags.a(1).name(), "001:smp112:1");
    EXPECT_EQ(diags.a(2).name(), "001:x(001:smp111:1,001:smp112:1)");
    EXPECT_EQ(diags.a(2).description(), "vehicle 2010-05-12-13-45-30-800, x(001:smp111:1,001:smp112:1)");
    EXPECT_EQ(diags.a(3).description(), "vehicle 2010-05-12-13-45-30-800, smp111, axle2");
    EXPECT_EQ(diags.a(15).name(), "001:smp211:1");
    EXPECT_EQ(event.diagnostics.count("speed"), 0u);
}

TEST(SpeedAccelerationMode, NoVehiclesGiveAnEmptyText)
{
    Smp_Passage passage({.rate = 512, .samples = 1024, .lanes = 1});
    ORV_Event event = passage.event();
    event.diagnostics["speed_acc"] = ORV_ACQ_Data(1, 1, 0, 1, 1);
    std::vector<Conf_Entry> conf = vehicle_mode(lane_pair("1", "1", "2", "3"));
    conf.push_back({"global", "acceleration_mode_enabled", "true"});
    auto unit = run(event, conf);
    EXPECT_TRUE(has_log(**unit, {}, false));
    EXPECT_EQ(lines_of(*unit, "append_lines"), std::vector<std::string>{""});
    EXPECT_TRUE(event_of(*unit).diagnostics.empty());
}

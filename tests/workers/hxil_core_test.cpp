// The influence-line calibration core: configuration intake, what becomes of an event
// without a usable interval, the rejections per interval, and calibration of a known
// line from a synthetic passage.
#include "hxil_test_support.h"

#include "orv/orv_event.h"
#include "orv/orv_il.h"
#include "orv/orv_oru.h"
#include "orv/orv_txt.h"
#include "workers/orv_core_factory.h"
#include "workers/orv_hxil_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace hxil;

// A passage over a known line calibrates back to that line: normalised alike, the
// fitted shape matches at the knots within 1 % of the peak, and the axle loads keep
// their ratio.
TEST(HxIlCore, CalibratesKnownLine)
{
    ORV_IL truth = model_line({0.7f, -0.4f});
    Weigh_Passage p = passage(truth, 512);
    p.add(lorry(1.0f));
    Core_Run r = run(p.event(), entries({{"global", "write_text_file", "true"}}));
    ASSERT_EQ(r.result, 1) << ::testing::PrintToString(logged(*r.unit));
    const std::vector<ORV_IL*> lines = r.unit.all<ORV_IL>(oru_tag::save);
    ASSERT_EQ(lines.size(), 1u);
    const ORV_IL& fitted = *lines[0];

    // The model line holds only its knots; its area is that of the curve through them.
    ORV_Interpolating_Vector curve = truth.line;
    curve.resample(1602);
    const float truth_area = curve.integral(true, Intrvl<float>(-8.0f, 8.0f));
    const float peak = truth.y(0.0f) / truth_area;
    for (const float x : {-6.0f, -4.0f, -2.0f, 0.0f, 2.0f, 4.0f, 6.0f})
        EXPECT_NEAR(fitted.y(x), truth.y(x) / truth_area, 0.01f * peak) << "at " << x;
    EXPECT_NEAR(fitted.line.integral(true, Intrvl<float>(-8.0f, 8.0f)), 1.0f, 1e-3f);
    EXPECT_EQ(fitted.values().size(), 1602u);
    EXPECT_EQ(fitted.lane, 0);
    EXPECT_EQ(fitted.number, 0u);
    ASSERT_EQ(fitted.vehicles.size(), 1u);
    EXPECT_EQ(fitted.il_timestamp.date_time_string(",", true),
              r.unit.all<ORV_Event>(oru_tag::data).at(0)->timestamp().date_time_string(",", true));

    const ORV_Event& event = *r.unit.all<ORV_Event>(oru_tag::data).at(0);
    const std::vector<ORV_Axle>& axles = event.vehicles.at(0).axles;
    // Line times loads is unchanged by the normalisation: the loads come out in the
    // line's units, in the true ratio.
    EXPECT_NEAR(axles[1].bw / axles[0].bw, 1.5f, 0.015f);
    EXPECT_NEAR(axles[0].bw, 60.0f * truth_area, 0.01f * 60.0f * truth_area);

    const std::vector<ORV_TXT*> texts = r.unit.all<ORV_TXT>(oru_tag::append_lines);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->filename(), "IL.txt");
    std::ostringstream values;
    const std::vector<float> ys = fitted.values();
    for (size_t i = 0; i < ys.size(); ++i)
        values << (i ? "\t" : "") << ys[i];
    EXPECT_EQ(texts[0]->object_lines(),
              std::vector<std::string>{"2010,05,12,13,45,30,000,1,1,11\t-273\t-273\t-273\t-273\t-273\t-273\t" +
                                       values.str()});
}

// Each way an interval is turned down, logged with its number; none of them fits, so
// the event is discarded.
TEST(HxIlCore, RejectsIntervals)
{
    Weigh_Passage p = passage(model_line({0.0f, 0.0f}), 1664);
    Weigh_Vehicle car = lorry(1.0f);
    car.subclass = 11;
    Weigh_Vehicle unclassified = lorry(3.0f);
    unclassified.subclass = 140;
    Weigh_Vehicle other_lane = lorry(5.0f, 1);
    Weigh_Vehicle tandem = lorry(7.0f);
    tandem.spacings = {1.2f};
    Weigh_Vehicle light = lorry(11.0f);
    light.loads = {0.001f, 0.001f};
    p.add(car).add(unclassified).add(other_lane).add(tandem).add(lorry(9.0f)).add(lorry(9.2f)).add(light);
    ORV_Event event = p.event();
    Core_Run r = run(event, entries({{"global", "lane", "1"}, {"global", "axle_groups", "11"}}));
    EXPECT_EQ(r.result, 0);
    const std::string name = event.filename();
    EXPECT_TRUE(has_log(*r.unit,
                        {{8, pre("process_oru"), "Cars not allowed in interval 1"},
                         {8, pre("process_oru"), "Cars not allowed in interval 1"},
                         {8, pre("process_oru"), "Unclassified vehicle in interval 2"},
                         {8, pre("process_oru"), "Wrong lane in interval 3"},
                         {8, pre("process_oru"), "Wrong lane in interval 3"},
                         {8, pre("process_oru"), "Invalid axle groups in interval 4"},
                         {8, pre("process_oru"), "MP not allowed in interval 5"},
                         {8, pre("process_oru"), "Insufficient signal in interval 6, 0.0123929 < 0.1"},
                         {8, pre("process_oru"), "Discarding " + name}},
                        false));
    EXPECT_EQ(r.unit.count(oru_tag::data), 0u);
    EXPECT_EQ(r.unit.count(oru_tag::save), 0u);
}

// The intake: what each setting becomes, and the entries of refusals and notices.
TEST(HxIlCore, ReadsConfiguration)
{
    const float inf = std::numeric_limits<float>::infinity();
    {
        Unit u;
        const auto core = configured(
            entries({{"global", "channels", "1 3"},
                     {"global", "lane", "2"},
                     {"global", "subtract_linear_trend_max_delta__%", "5"},
                     {"numerical", "model_peak", "true"},
                     {"numerical", "optimise_peak_height", "TRUE"},
                     {"numerical", "optimise_right_boundary_position", "yes"},
                     {"default_il_lane02", "left_boundary__m", "-5"},
                     {"default_il_lane02", "right_boundary__m", "5"},
                     {"default_il_lane02", "opt_points", "0.5"},
                     {"default_il_lane02", "left_derivative", "0.25"},
                     {"default_il_lane1", "left_support_positions__m", "-7, -6"},
                     {"default_il_lane1", "peak_position__m", "1"}}),
            u);
        EXPECT_TRUE(has_log(*u, {}, false));
        EXPECT_EQ(core->lane, 1);
        EXPECT_FLOAT_EQ(core->subtract_linear_trend_max_delta, 0.05f);
        EXPECT_EQ(core->options, ORV_IL::kModel | ORV_IL::kModelPeak | ORV_IL::kOptimisePeakHeight);
        EXPECT_EQ(core->interp_method, 1u);
        // "default_il_lane2" sorts after "default_il_lane02" and wins.
        const ORV_HxIl_Core_Parameters& lane2 = core->default_il_parameters.at(1);
        EXPECT_EQ(lane2.left_boundary, -8.0f);
        EXPECT_EQ(lane2.left_derivative, inf);
        EXPECT_EQ(lane2.right_derivative, inf);
        const ORV_HxIl_Core_Parameters& lane1 = core->default_il_parameters.at(0);
        EXPECT_EQ(lane1.left_support_positions, (std::set<float>{-7.0f, -6.0f}));
        EXPECT_EQ(lane1.peak_position, 1.0f);
        EXPECT_EQ(lane1.opt_points, (std::vector<float>{-0.5f, 0.5f}));
    }
    for (const char* lane : {"0", ""}) {
        Unit u;
        std::vector<Conf_Entry> e = entries();
        if (*lane)
            e.push_back({"global", "lane", lane});
        EXPECT_EQ(configured(e, u)->lane, -1) << lane;
    }

    struct Case {
        std::vector<Conf_Entry> more;
        std::vector<Logged> log;
        bool flag;
        bool loaded;
    };
    const auto load = pre("load_conf");
    const std::vector<Case> cases = {
        {{{"numerical", "calc_method", "1"}},
         {{128, load, "Equidistant calculation method is not supported since Engine v5.21.21"}},
         true,
         false},
        {{{"default_il_lane1", "opt_points", ""}},
         {{128, load, "Missing or invalid value 'default_il_lane1:opt_points' in conf"}},
         true,
         false},
        {{{"default_il_lane2", "opt_points", "0.5, x"}},
         {{128, load, "Missing or invalid value 'default_il_lane2:opt_points' in conf"}},
         true,
         false},
        // Without a channel there is no signal to average.
        {{{"global", "channels", ""}}, {{128, load, "Missing or invalid value 'global:channels' in conf"}}, true, false},
        {{{"global", "subtract_global_linear_trend_enabled", "true"}},
         {{128, load, "Missing or invalid value 'global:subtract_global_linear_trend__s' in conf"}},
         true,
         false},
        {{{"global", "allow_MP", "true"},
          {"numerical", "optimise_axle_distance", "true"},
          {"global", "fixed_axle_weight_ratio", "true"},
          {"global", "axle_weight_ratio", "1, 2"}},
         {{16, load, "Cannot optimise axle distance in MP events, will switch off 'allow_MP'"}},
         false,
         true},
        {{{"global", "allow_MP", "true"},
          {"global", "fixed_axle_weight_ratio", "true"},
          {"global", "axle_weight_ratio", "1, 2"}},
         {{16, load, "Cannot use fixed axle weight ratio in MP events, will switch off 'allow_MP'"}},
         false,
         true},
        {{{"global", "fixed_axle_weight_ratio", "true"}, {"global", "axle_weight_ratio", "1, -1"}},
         {{16, load, "Missing or invalid value 'global:axle_weight_ratio' in conf, will not fix axle weight ratio"}},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.log));
        const ORV_Event event = passage(model_line({0.0f, 0.0f}), 64).event();
        Unit u(std::make_unique<ORV_Event>(event));
        u.add(oru_tag::conf, m1::vehicle_classes());
        const auto core = configured(entries(c.more), u);
        std::vector<Logged> expected = c.log;
        if (c.loaded)
            expected.push_back({8, pre("process_oru"), "Discarding " + event.filename()});
        else
            expected.push_back({128, pre("process_oru"), "Conf not loaded"});
        EXPECT_TRUE(has_log(*u, expected, c.flag || !c.loaded));
        if (c.loaded) {
            EXPECT_FALSE(core->allow_MP);
        }
    }
}

// An event without a fitted line is kept, flagged, when asked; otherwise the unit is
// named after it and its data emptied.
TEST(HxIlCore, DumpsOrDiscardsUnusedEvents)
{
    const ORV_Event event = passage(model_line({0.0f, 0.0f}), 64).event();
    const std::string name = event.filename();
    Core_Run kept = run(event, entries({{"global", "dump_unused_events", "true"}}));
    EXPECT_EQ(kept.result, 0);
    EXPECT_TRUE(has_log(*kept.unit, {{8, pre("process_oru"), "Dumping " + name}}, true));
    EXPECT_EQ(kept.unit.count(oru_tag::data), 1u);

    Core_Run dropped = run(event, entries());
    EXPECT_TRUE(has_log(*dropped.unit, {{8, pre("process_oru"), "Discarding " + name}}, false));
    EXPECT_EQ(dropped.unit.count(oru_tag::data), 0u);
    EXPECT_EQ(dropped.unit->filename(), std::filesystem::path(name).stem().string() + ".oru");
}

// A failed fit ends the event with 0, so the event is not passed on: the line of the
// interval before it stays stored, and the failed line is not kept in the core.
TEST(HxIlCore, FailedFitEndsTheEventKeepingEarlierLines)
{
    Weigh_Passage p = passage(model_line({0.7f, -0.4f}), 512);
    p.add(lorry(1.0f)).add(lorry(3.0f));
    ORV_Event event = p.event();
    ORV_ACQ_Analogue_Data& channel = event.acq_data.a(0);
    for (unsigned i = 384; i < 416; ++i)
        channel[i] = std::numeric_limits<float>::infinity();
    Unit u(std::make_unique<ORV_Event>(event));
    u.add(oru_tag::conf, m1::vehicle_classes());
    u.conf("hxil.conf", entries());
    ORV_HxIl_Core core("hxil", "main");
    EXPECT_EQ(core.process(u.get()), 0);
    EXPECT_EQ(core.il_under_fit(), nullptr);
    const std::vector<Logged> log = logged(*u);
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].level, 128u);
    EXPECT_EQ(log[0].prefix, pre("process_event"));
    EXPECT_EQ(log[0].message, "Error in calculation: OS exception occured: FLT_INVALID_OPERATION");
    EXPECT_EQ(log[1].message, "Discarding " + event.filename());
    ASSERT_EQ(u.all<ORV_IL>(oru_tag::save).size(), 1u);
    EXPECT_EQ(u.all<ORV_IL>(oru_tag::save)[0]->number, 0u);
    EXPECT_EQ(u.count(oru_tag::data), 0u);
}

// A minimisation that cannot converge ends at the iteration limit.
TEST(HxIlCore, ReportsIterationLimit)
{
    Weigh_Passage p = Weigh_Passage({.rate = 16, .samples = 48, .channels = 1, .lanes = 1, .noise = 0.5f},
                                    model_line({0.7f, -0.4f}));
    Weigh_Vehicle single = lorry(1.0f);
    single.spacings = {};
    single.loads = {60.0f};
    p.add(single);
    // Coarse line searches over two variables keep the 200 iterations cheap.
    Core_Run r = run(p.event(), entries({{"numerical", "chisqr_ftol", "-1"},
                                         {"numerical", "linmin_ftol", "0.1"},
                                         {"default_il_lane1", "opt_points", "0.5"}}));
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(has_log(*r.unit,
                        {{128, pre("process_event"), "Error in calculation: powell exceeding maximum iterations."},
                         {8, pre("process_oru"), "Discarding " + p.event().filename()}},
                        true));
}

// Intervals the fit cannot use: a standing vehicle, and a lane shape that leaves the
// axle outside its own window.
TEST(HxIlCore, TurnsDownIntervalsWithoutAUsableAxle)
{
    Weigh_Passage p = passage(model_line({0.0f, 0.0f}), 512);
    p.add(lorry(1.0f)).add({.lane = 0, .first_axle_s = 1.1f, .speed = 0.0f, .spacings = {}, .loads = {0.0f},
                            .subclass = 61});
    Weigh_Vehicle single = lorry(3.0f, 1);
    single.spacings = {};
    single.loads = {60.0f};
    p.add(single);
    Core_Run r = run(p.event(), entries({{"default_il_lane2", "left_boundary__m", "1"}, {"global", "allow_MP", "true"}}));
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(has_log(*r.unit,
                        {{8, pre("process_oru"), "Vehicle without speed in interval 1"},
                         {8, pre("process_oru"), "No axles in interval 2"},
                         {8, pre("process_oru"), "Discarding " + p.event().filename()}},
                        false));
}

// Axles within one sample are all fitted; the entry notes them.
TEST(HxIlCore, KeepsAxlesSharingASample)
{
    Weigh_Passage p = passage(model_line({0.7f, -0.4f}), 512);
    Weigh_Vehicle close = lorry(1.0f);
    close.spacings = {4.0f, 0.05f};
    close.loads = {60.0f, 45.0f, 45.0f};
    p.add(close);
    Core_Run r = run(p.event(), entries());
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(has_log(*r.unit, {{8, pre("process_oru"), "Axles in one sample in interval 1"}}, false));
    const std::vector<ORV_Axle>& axles = r.unit.all<ORV_Event>(oru_tag::data).at(0)->vehicles.at(0).axles;
    EXPECT_NEAR(axles[1].bw + axles[2].bw, 1.5f * axles[0].bw, 0.03f * axles[0].bw);
}

// An exception out of the calibration is logged with its text; the event stays.
TEST(HxIlCore, LogsExceptionOfTheCalibration)
{
    Weigh_Passage p = passage(model_line({0.0f, 0.0f}), 512);
    p.add(lorry(1.0f));
    Core_Run r = run(p.event(), entries({{"global", "subtract_global_linear_trend_enabled", "true"},
                                         {"global", "subtract_global_linear_trend__s", "10"}}));
    EXPECT_EQ(r.result, 0);
    const std::vector<Logged> log = logged(*r.unit);
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].level, 128u);
    EXPECT_EQ(log[0].prefix, pre("process_oru"));
    // The trend of an event shorter than its head and tail has no length.
    EXPECT_EQ(log[0].message, "ORV_Interpolating_Vector::y()");
    EXPECT_TRUE(r.unit->error_flag);
    EXPECT_EQ(r.unit.count(oru_tag::data), 1u);
}

// The diagnostics blocks of the influence-line calibration core, the local trend's
// limit and a fitted line without area.
#include "hxil_test_support.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_il.h"
#include "utils/intervals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace hxil;

namespace {

using m1::Labels;

using Spans = std::vector<std::pair<float, float>>;

Spans spans(const Intervals<float>& intervals)
{
    Spans out;
    for (size_t i = 0; i < intervals.size(); ++i)
        out.emplace_back(intervals[i].l(), intervals[i].r());
    return out;
}

const ORV_Event& event_of(const Core_Run& r)
{
    return *r.unit.all<ORV_Event>(oru_tag::data).at(0);
}

float peak_of(const std::vector<float>& v)
{
    float peak = 0.0f;
    for (const float x : v)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

// The fitted line laid over the signal at the axle: the model points at the axle's
// sample positions (eight samples a metre), scaled by its load.
void expect_overlay(const std::vector<std::pair<float, float>>& points, const ORV_IL& line, const ORV_Axle& axle)
{
    const std::vector<std::pair<float, float>> model = line.model_points();
    ASSERT_EQ(points.size(), model.size());
    for (size_t k = 0; k < model.size(); ++k) {
        EXPECT_NEAR(points[k].first, axle.t() + model[k].first * 8.0f, 1e-3f) << k;
        EXPECT_NEAR(points[k].second, model[k].second * axle.bw, 1e-4f * std::fabs(model[k].second * axle.bw) + 1e-6f)
            << k;
    }
}

// The channels one fitted interval writes: from channel `signal` on the fit signal,
// the sum of the lines and two group contributions, and the difference in channel
// `diff`. They hold samples [from, to) only; there the fit signal is `expected` (within
// tolerance), the difference is the fit signal less the sum, within `diff_bound` of 0,
// and the sum is the total of the groups.
void expect_fitted(const ORV_ACQ_Data& block, const unsigned& diff, const unsigned& signal, const unsigned& from,
                   const unsigned& to, const std::vector<float>& expected, const float& tolerance,
                   const float& diff_bound)
{
    const std::vector<float> d = block.a(diff).v(false);
    std::vector<std::vector<float>> c;
    for (unsigned k = 0; k < 4; ++k)
        c.push_back(block.a(signal + k).v(false));
    for (unsigned i = 0; i < block.number_of_samples(); ++i) {
        SCOPED_TRACE(i);
        if (i < from || i >= to) {
            for (const std::vector<float>& channel : c)
                EXPECT_EQ(channel[i], 0.0f);
            continue;
        }
        EXPECT_NEAR(c[0][i], expected[i], tolerance);
        EXPECT_FLOAT_EQ(d[i], c[0][i] - c[1][i]);
        EXPECT_FLOAT_EQ(c[1][i], c[2][i] + c[3][i]);
        EXPECT_LE(std::fabs(d[i]), diff_bound);
    }
}

} // namespace

// One fitted interval leaves one block under the module's name: the averaged signal over
// the whole event, and over the fitted range the fit signal, the fitted sum, their
// difference and each axle's contribution, with the fitted line laid over each axle.
// Blocks of earlier runs of the module are removed, others kept.
TEST(HxIlDiags, BlockOfOneFittedInterval)
{
    Weigh_Passage p = passage(model_line({0.7f, -0.4f}), 512);
    p.add(lorry(1.0f));
    ORV_Event event = p.event();
    event.diagnostics.emplace("hxil.1.0003:0", ORV_ACQ_Data());
    event.diagnostics.emplace("other", ORV_ACQ_Data());
    Core_Run r = run(event, entries());
    ASSERT_EQ(r.result, 1) << ::testing::PrintToString(logged(*r.unit));
    const ORV_Event& out = event_of(r);
    EXPECT_EQ(m1::block_names(out), (std::vector<std::string>{"hxil", "other"}));
    const ORV_ACQ_Data& block = out.diagnostics.at("hxil");

    EXPECT_EQ(block.sampling_rate(), 128u);
    EXPECT_EQ(block.number_of_samples(), 512u);
    EXPECT_EQ(block.block_number(), ORV_ACQ_Data::no_block_number);
    EXPECT_EQ(block.timestamps().at(0).as_double(), event.acq_data.timestamps().at(0).as_double());
    EXPECT_EQ(m1::analogue_labels(block), (Labels{{"sig", "signal"},
                                                  {"diff", "difference between signal and ILs"},
                                                  {"1sig", "signal for IL1"},
                                                  {"1sum", "sum of ILs for IL1"},
                                                  {"1ax1", ""},
                                                  {"1ax2", ""}}));
    ASSERT_EQ(block.number_of_digital_channels(), 2u);
    EXPECT_EQ(block.d(0).name(), "on");
    EXPECT_EQ(block.d(0).description(), "on bridge");
    EXPECT_EQ(block.d(1).name(), "ax");
    EXPECT_EQ(block.d(1).description(), "axles used");
    // The window of the lorry's axles at samples 128 and 160 is [64, 224]; the fit
    // positions run from 64 to 223.
    EXPECT_EQ(spans(block.d(0).intervals()), (Spans{{64.0f, 223.0f}}));
    EXPECT_EQ(spans(block.d(1).intervals()), (Spans{{128.0f, 129.0f}, {160.0f, 161.0f}}));

    const std::vector<float> raw = event.acq_data.a(0).v(false);
    const std::vector<float> sig = block.a(0).v(false);
    for (unsigned i = 0; i < 512; ++i)
        EXPECT_FLOAT_EQ(sig[i], raw[i] - 0.5f) << i;
    const float peak = peak_of(sig);
    ASSERT_GT(peak, 0.1f);
    // The last fit position closes the range and is not written.
    expect_fitted(block, 1, 2, 64, 223, sig, 0.0f, 0.01f * peak);
    EXPECT_EQ(block.a(1)[223], 0.0f);

    // Line times load is what the normalisation keeps.
    const ORV_IL& line = *r.unit.all<ORV_IL>(oru_tag::save).at(0);
    const std::vector<ORV_Axle>& axles = out.vehicles.at(0).axles;
    for (unsigned i = 64; i < 223; ++i)
        for (const unsigned k : {0u, 1u})
            EXPECT_NEAR(block.a(4 + k)[i], line.y((float(i) - axles[k].t()) / 8.0f) * axles[k].bw, 1e-3f * peak)
                << i;
    expect_overlay(block.a(4).points(), line, axles[0]);
    expect_overlay(block.a(5).points(), line, axles[1]);
    for (const unsigned c : {0u, 1u, 2u, 3u})
        EXPECT_TRUE(block.a(c).points().empty()) << c;
}

// Later fitted intervals add their channels to the block of the first; a rejected
// interval leaves a gap in the numbers. With the global trend removed the block also
// holds the signal without it.
TEST(HxIlDiags, LaterIntervalsAddChannels)
{
    Weigh_Passage p({.rate = 128, .samples = 1024, .channels = 1, .lanes = 2, .drift = 0.05f},
                    model_line({0.7f, -0.4f}));
    Weigh_Vehicle car = lorry(1.0f);
    car.subclass = 11;
    Weigh_Vehicle tridem = lorry(5.0f);
    tridem.spacings = {4.0f, 1.2f};
    tridem.loads = {60.0f, 80.0f, 80.0f};
    p.add(car).add(lorry(3.0f)).add(tridem);
    Core_Run r = run(p.event(), entries({{"global", "autogroup__m", "2"},
                                         {"global", "subtract_global_linear_trend_enabled", "true"},
                                         {"global", "subtract_global_linear_trend__s", "0.25"}}));
    ASSERT_EQ(r.result, 2) << ::testing::PrintToString(logged(*r.unit));
    const ORV_Event& out = event_of(r);
    EXPECT_EQ(m1::block_names(out), std::vector<std::string>{"hxil"});
    const ORV_ACQ_Data& block = out.diagnostics.at("hxil");
    EXPECT_EQ(m1::analogue_labels(block), (Labels{{"sig", "signal"},
                                                  {"sig'", "Sum of all signals without global linear trend"},
                                                  {"diff", "difference between signal and ILs"},
                                                  {"1sig", "signal for IL1"},
                                                  {"1sum", "sum of ILs for IL1"},
                                                  {"2ax1", ""},
                                                  {"2ax2", ""},
                                                  {"3sig", "signal for IL3"},
                                                  {"3sum", "sum of ILs for IL3"},
                                                  {"3ax1", ""},
                                                  {"3gr2", ""}}));
    // Interval 2 is [320, 480], interval 3 [576, 745.6].
    EXPECT_EQ(spans(block.d(0).intervals()), (Spans{{320.0f, 479.0f}, {576.0f, 745.0f}}));
    const std::vector<ORV_Vehicle>& vehicles = out.vehicles;
    const float third = vehicles[2].axles[2].t();
    EXPECT_EQ(spans(block.d(1).intervals()), (Spans{{384.0f, 385.0f},
                                                    {416.0f, 417.0f},
                                                    {640.0f, 641.0f},
                                                    {672.0f, 673.0f},
                                                    {third, third + 1.0f}}));

    const std::vector<float> sig = block.a(0).v(false);
    const std::vector<float> detrended = block.a(1).v(false);
    const float peak = peak_of(detrended);
    // The drift is a straight line; the trend runs through the means of the first and
    // the last 32 samples, taken at samples 16 and 1008, half a sample after the
    // middles of the drift they average.
    for (unsigned i = 0; i < 1024; ++i)
        EXPECT_NEAR(sig[i] - detrended[i], 0.05f * (float(i) - 0.5f) / 128.0f, 1e-5f + 4e-7f * std::fabs(sig[i]))
            << i;

    struct Fitted {
        unsigned signal;    // channel of the fit signal; the sum follows, then the groups
        unsigned from, to;  // written samples
        unsigned vehicle;
    };
    for (const Fitted& f : {Fitted{3, 320, 479, 1}, Fitted{7, 576, 745, 2}}) {
        SCOPED_TRACE(f.signal);
        expect_fitted(block, 2, f.signal, f.from, f.to, detrended, 1e-5f, 0.01f * peak);
        const std::vector<ORV_Axle>& axles = vehicles[f.vehicle].axles;
        const ORV_IL& line = *r.unit.all<ORV_IL>(oru_tag::save).at(f.signal == 3 ? 0 : 1);
        expect_overlay(block.a(f.signal + 2).points(), line, axles.front());
        expect_overlay(block.a(f.signal + 3).points(), line, axles.back());
    }
}

// With iteration diagnostics every evaluation of the minimisation leaves a block of
// its own, numbered from 0000 in call order, besides the block of the final fit.
TEST(HxIlDiags, BlockPerEvaluation)
{
    Weigh_Passage p = passage(model_line({0.7f, -0.4f}), 256);
    p.add(lorry(1.0f));
    Core_Run r = run(p.event(), entries({{"numerical", "iteration_diags", "true"},
                                         {"numerical", "chisqr_ftol", "0.1"},
                                         {"numerical", "linmin_ftol", "0.1"}}));
    ASSERT_EQ(r.result, 1) << ::testing::PrintToString(logged(*r.unit));
    const ORV_Event& out = event_of(r);
    std::vector<std::string> expected;
    const size_t evaluations = out.diagnostics.size() - 1;
    ASSERT_GT(evaluations, 100u);
    for (size_t k = 0; k < evaluations; ++k) {
        char key[32];
        std::snprintf(key, sizeof key, "hxil.1.%04zu:0", k);
        expected.push_back(key);
    }
    expected.insert(expected.begin(), "hxil");
    EXPECT_EQ(m1::block_names(out), expected);
    EXPECT_EQ(m1::analogue_labels(out.diagnostics.at("hxil"))[2].first, "1sig");

    for (const std::string& key :
         {std::string("hxil.1.0000:0"), std::string("hxil.1.0010:0"), std::string("hxil.1.0100:0"), expected.back()}) {
        SCOPED_TRACE(key);
        const ORV_ACQ_Data& block = out.diagnostics.at(key);
        EXPECT_EQ(m1::analogue_labels(block), (Labels{{"sig", "signal"},
                                                      {"diff", "difference between signal and ILs"},
                                                      {"fsig", "signal fitted"},
                                                      {"sum", "sum of ILs"},
                                                      {"ax1", ""},
                                                      {"ax2", ""}}));
        EXPECT_EQ(spans(block.d(0).intervals()), (Spans{{64.0f, 223.0f}}));
        EXPECT_EQ(spans(block.d(1).intervals()), (Spans{{128.0f, 129.0f}, {160.0f, 161.0f}}));
        expect_fitted(block, 1, 2, 64, 223, block.a(0).v(false), 0.0f, std::numeric_limits<float>::infinity());
        // Only the first axle carries the line.
        EXPECT_FALSE(block.a(4).points().empty());
        EXPECT_TRUE(block.a(5).points().empty());
    }
    // The start: the default shape with the total load 1 shared equally.
    const ORV_ACQ_Data& start = out.diagnostics.at("hxil.1.0000:0");
    ORV_IL shape(-8.0f, {}, 0.0f, {}, 8.0f, 0.01f, 0.0f, 2, 1, std::numeric_limits<float>::infinity(),
                 std::numeric_limits<float>::infinity());
    std::vector<float> knots;
    for (const ORV_IL::Parameter& k : shape.init_parameters(2, {-0.5f, 0.5f}))
        knots.push_back(k.first);
    shape.apply_parameters(knots);
    for (const unsigned i : {100u, 128u, 150u, 190u})
        EXPECT_NEAR(start.a(4)[i], 0.5f * shape.y((float(i) - 128.0f) / 8.0f), 1e-5f) << i;
}

// A limit on the trends: a local trend level whose samples spread more than the limit's
// share of the signal's range is taken as 0, and the event's entry says so.
TEST(HxIlDiags, LocalTrendLimit)
{
    // The lorry's window is [192, 352]; the local trend's head runs over samples
    // [160, 192), its tail over [352, 384), both quiet but for the spike.
    struct Case {
        float spike;       // added to samples 170 to 175
        const char* limit; // subtract_linear_trend_max_delta__%
        bool exceeded;
        float removed_at_192; // the local trend at the first fit position
    };
    // Without a limit the head's level is the spike's mean over the head (6 / 32 of
    // it), the tail's 0; the line through them at samples 176 and 368 is
    // 176 / 192 of the head's level at 192.
    // The spike makes most of the signal's range.
    const std::vector<Case> cases = {
        {1000.0f, "50", true, 0.0f},
        {1000.0f, "0", false, 1000.0f * 6.0f / 32.0f * 176.0f / 192.0f},
        {0.0f, "50", false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spike) + " " + c.limit);
        Weigh_Passage p = passage(model_line({0.7f, -0.4f}), 512);
        p.add(lorry(2.0f));
        ORV_Event event = p.event();
        for (unsigned i = 170; i < 176; ++i)
            event.acq_data.a(0)[i] += c.spike;
        Core_Run r = run(event, entries({{"global", "subtract_local_linear_trend_enabled", "true"},
                                         {"global", "subtract_local_linear_trend__s", "0.25"},
                                         {"global", "subtract_linear_trend_max_delta__%", c.limit},
                                         {"global", "dump_unused_events", "true"}}));
        const std::vector<Logged> log = logged(*r.unit);
        const Logged note{8, pre("process_event"), "One or more subtract linear trend max deltas exceeded"};
        EXPECT_EQ(std::count(log.begin(), log.end(), note), c.exceeded ? 1 : 0) << ::testing::PrintToString(log);
        const ORV_ACQ_Data& block = event_of(r).diagnostics.at("hxil");
        EXPECT_NEAR(block.a(0)[192] - block.a(2)[192], c.removed_at_192, 1e-3f);
        if (c.exceeded || c.spike == 0.0f) {
            EXPECT_EQ(r.result, 1);
            EXPECT_NEAR(peak_of(block.a(1).v(false)), 0.0f, 0.01f * peak_of(block.a(2).v(false)));
        }
    }
}

// A lane whose innermost supports coincide gives a fitted line without area between
// them: that line is neither normalised nor stored, and the event ends there with 0
// (the line of the interval before it stays stored; the interval after it is not
// fitted).
TEST(HxIlDiags, LineWithoutAreaIsNotStoredAndEndsTheEvent)
{
    Weigh_Passage p = passage(model_line({0.7f, -0.4f}), 768);
    p.add(lorry(1.0f, 1)).add(lorry(3.0f)).add(lorry(5.0f, 1));
    Unit u(std::make_unique<ORV_Event>(p.event()));
    u.add(oru_tag::conf, m1::vehicle_classes());
    u.conf("hxil.conf", entries({{"default_il_lane1", "left_support_positions__m", "2"},
                                 {"default_il_lane1", "right_support_positions__m", "2"},
                                 {"default_il_lane1", "opt_points", "5.5"}}));
    ORV_HxIl_Core core("hxil", "main");
    EXPECT_EQ(core.process(u.get()), 0);
    EXPECT_EQ(core.il_under_fit(), nullptr);
    EXPECT_TRUE(has_log(*u,
                        {{16, pre("process_event"), "Negative IL norm, IL not normalised"},
                         {8, pre("process_oru"), "Discarding " + p.event().filename()}},
                        false));
    EXPECT_EQ(u.count(oru_tag::data), 0u);
    const std::vector<ORV_IL*> lines = u.all<ORV_IL>(oru_tag::save);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->number, 0u);
    for (const float y : lines[0]->values())
        ASSERT_TRUE(std::isfinite(y));
    EXPECT_NEAR(lines[0]->line.integral(true, Intrvl<float>(-8.0f, 8.0f)), 1.0f, 1e-3f);
}

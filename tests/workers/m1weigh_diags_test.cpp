// The diagnostics block and the load distributions of the least-squares weighing core.
#include "m1weigh_test_support.h"

#include "orv/orv_distribution.h"
#include "orv/orv_txt.h"
#include "utils/convert.h"
#include "workers/orv_weigh_core_base.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace m1;

const ORV_ACQ_Data& weigh_block(const Unit& u)
{
    return event_of(u).diagnostics.at("m1weigh");
}

Unit weigh(const ORV_Event& event, const std::vector<Conf_Entry>& more, const bool& expect_quiet = true)
{
    Unit u = unit(event, conf_entries(more));
    EXPECT_EQ(core()->process(u.get()), 0);
    if (expect_quiet) {
        EXPECT_TRUE(has_log(*u, {}, false));
    }
    return u;
}

TEST(M1WeighDiags, SingleStripBlock)
{
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f, 1.25f}, .loads = {50, 75, 75}});
    const Unit u = weigh(p.event(), {{"global", "autogroup__m", "1.5"}});
    const ORV_ACQ_Data& block = weigh_block(u);
    EXPECT_EQ(block.number_of_samples(), 1024u);
    EXPECT_EQ(block.timestamps().at(0).as_double(), p.event().acq_data.timestamps().at(0).as_double());
    EXPECT_EQ(analogue_labels(block), (Labels{{"sig", "Sum of all signals"},
                                              {"1sig", "Signal for interval 1"},
                                              {"1sum", "Sum of ILs for interval 1"},
                                              {"1diff", "Difference between sum of ILs and signal for interval 1"},
                                              {"1ax1", "Contribution of axle 1 for interval 1"},
                                              {"1gr2", "Contribution of group 2 for interval 1"}}));
    ASSERT_EQ(block.number_of_digital_channels(), 2u);
    EXPECT_EQ(block.d(0).name(), "on");
    EXPECT_EQ(block.d(0).description(), "On bridge");
    ASSERT_EQ(block.d(0).intervals().size(), 1u);
    EXPECT_EQ(block.d(0).intervals()[0].l(), 256.0f);
    EXPECT_EQ(block.d(0).intervals()[0].r(), 936.0f);
    EXPECT_EQ(block.d(1).name(), "ax");
    EXPECT_EQ(block.d(1).description(), "Axles used");
    EXPECT_EQ(block.d(1).intervals().size(), 3u);

    // Contributions add up to the sum, the sum plus the difference is the signal, and the
    // signal is the summed signal inside the interval.
    const std::vector<float> sig = block.a(0).v(false);
    const std::vector<float> s1 = block.a(1).v(false);
    const std::vector<float> sum = block.a(2).v(false);
    const std::vector<float> diff = block.a(3).v(false);
    const std::vector<float> ax1 = block.a(4).v(false);
    const std::vector<float> gr2 = block.a(5).v(false);
    for (unsigned i = 0; i < 1024; ++i) {
        EXPECT_FLOAT_EQ(sum[i], ax1[i] + gr2[i]);
        EXPECT_FLOAT_EQ(diff[i], s1[i] - sum[i]);
        EXPECT_NEAR(diff[i], 0.0f, 1e-3f);
        EXPECT_EQ(s1[i], i >= 256 && i < 936 ? sig[i] : 0.0f);
    }
    EXPECT_NEAR(ax1[512], 50.0f / 8.0f, 1e-3f);
    EXPECT_NEAR(gr2[640 + 20], 150.0f * (1.0f - 20.0f / 256.0f) / 8.0f, 1e-2f);
}

TEST(M1WeighDiags, TrendChannelsAndPrimes)
{
    Weigh_Passage p = passage(2048);
    p.add({.first_axle_s = 1.5f, .spacings = {4.0f}, .loads = {60, 90}});
    const Unit u = weigh(p.event(), {{"global", "subtract_global_linear_trend_enabled", "true"},
                                      {"global", "subtract_global_linear_trend__s", "0.25"},
                                      {"global", "subtract_local_linear_trend_enabled", "true"},
                                      {"global", "subtract_local_linear_trend__s", "0.2"}});
    EXPECT_EQ(analogue_labels(weigh_block(u)),
              (Labels{{"sig", "Sum of all signals"},
                      {"sig'", "Sum of all signals without global linear trend"},
                      {"1sig'", "Signal for interval 1 without local linear trend"},
                      {"1sum", "Sum of ILs for interval 1"},
                      {"1diff", "Difference between sum of ILs and signal for interval 1"},
                      {"1ax1", "Contribution of axle 1 for interval 1"},
                      {"1ax2", "Contribution of axle 2 for interval 1"}}));
}

// Two strips of two channels each; the distributions (of lanes 1 and 2 unless given)
// load channels 1 and 2 twice as much as 3 and 4.
struct Two_Strips {
    Weigh_Passage passage = m1::passage();
    Unit unit;

    explicit Two_Strips(const std::vector<Weigh_Vehicle>& vehicles, const std::vector<unsigned>& dist_lanes = {0, 1})
    {
        passage.set_gains(0, {1.0f, 1.0f, 0.5f, 0.5f});
        for (const Weigh_Vehicle& v : vehicles)
            passage.add(v);
        unit = m1::unit(passage.event(), conf_entries({{"strips", "enabled", "true"}}));
        unit.conf("strips.conf", {{"global", "number_of_strips", "2"},
                                  {"global", "channels_strip1", "1, 2"},
                                  {"global", "channels_strip2", "3, 4"}});
        auto dists = std::make_unique<ORV_Distributions>();
        for (const unsigned lane : dist_lanes)
            dists->distributions[lane].values = {{0, 1.0f}, {1, 1.0f}, {2, 0.5f}, {3, 0.5f}};
        dists->set_path("m1weigh.dists");
        unit.add(oru_tag::conf, std::move(dists));
    }
};

TEST(M1WeighDiags, TwoStripBlock)
{
    Two_Strips t(std::vector<Weigh_Vehicle>{{.spacings = {4.0f}, .loads = {60, 90}}});
    EXPECT_EQ(core()->process(t.unit.get()), 0);
    EXPECT_TRUE(has_log(*t.unit, {}, false));
    const Labels labels = analogue_labels(weigh_block(t.unit));
    EXPECT_EQ(labels,
              (Labels{{"sig", "Sum of all signals"},
                      {"1.1sig", "Signal for interval 1, strip 1"},
                      {"1.1sum", "Sum of ILs for interval 1, strip 1"},
                      {"1.1diff", "Difference between sum of ILs and signal for interval 1, strip 1"},
                      {"1.1ax1", "Contribution of axle 1 for interval 1, strip 1"},
                      {"1.1ax2", "Contribution of axle 2 for interval 1, strip 1"},
                      {"1.2sig", "Signal for interval 1, strip 2"},
                      {"1.2sum", "Sum of ILs for interval 1, strip 2"},
                      {"1.2diff", "Difference between sum of ILs and signal for interval 1, strip 2"},
                      {"1.2ax1", "Contribution of axle 1 for interval 1, strip 2"},
                      {"1.2ax2", "Contribution of axle 2 for interval 1, strip 2"}}));
    // Strip factors 2/3 and 1/3 carry the strips' shares: the fit is exact and finds the
    // load the mean gain of 0.75 shows.
    const std::vector<float> loads = weighed_loads(event_of(t.unit));
    EXPECT_NEAR(loads[0], 45.0f, 0.05f);
    EXPECT_NEAR(loads[1], 67.5f, 0.07f);
}

TEST(M1WeighDiags, LanesWithoutStripFactorsFallBackToOneStrip)
{
    struct Case {
        const char* name;
        unsigned lane;
        std::vector<unsigned> dist_lanes;
    };
    // Lane 3 without a distribution; lane 3 with one, but beyond the factor table, whose
    // rows cover as many lanes as there are strips.
    const Case cases[] = {{"no distribution", 2, {0, 1}}, {"beyond the factor table", 2, {0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Two_Strips t({{.lane = c.lane, .spacings = {4.0f}, .loads = {60, 90}}}, c.dist_lanes);
        EXPECT_EQ(core()->process(t.unit.get()), 0);
        EXPECT_TRUE(has_log(*t.unit,
                            {{8, pre("weigh_vehicles"),
                              "Missing data for lane " + std::to_string(c.lane + 1) +
                                  " distribution, will not use strips"}},
                            false));
        EXPECT_EQ(weigh_block(t.unit).a(1).name(), "1sig");
        const std::vector<float> loads = weighed_loads(event_of(t.unit));
        EXPECT_NEAR(loads[1], 90.0f, 0.09f);
    }
}

// The time-average of each channel's absolute offset-free signal over the interval.
ORV_Distribution::Values expected_distribution(const ORV_Event& event, const unsigned& l, const unsigned& r)
{
    ORV_Distribution::Values values;
    for (unsigned ch = 0; ch < 4; ++ch) {
        std::vector<float> s = event.acq_data.a(ch).v(true);
        double sum = 0.0;
        for (unsigned i = l; i <= std::min(r, unsigned(s.size() - 1)); ++i)
            sum += std::fabs(s[i]) * (i == l || i == r ? 0.5 : 1.0);
        values[ch] = static_cast<float>(sum / (r - l));
    }
    return values;
}

void expect_values(const ORV_Distribution::Values& actual, const ORV_Distribution::Values& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [ch, v] : expected)
        EXPECT_NEAR(actual.at(ch), v, 1e-4f * v) << "channel " << ch;
}

TEST(M1WeighDiags, DistributionsOfASingleLaneInterval)
{
    Weigh_Passage p = passage();
    p.set_gains(0, {1.0f, 2.0f, 3.0f, 4.0f});
    p.add({.spacings = {4.0f}, .loads = {60, 90}});
    const ORV_Event event = p.event();
    const Unit u = weigh(event, {{"global", "write_dists", "true"}, {"global", "write_dists_txt", "true"}});
    const ORV_Distribution::Values expected = expected_distribution(event, 256, 896);

    const auto saved = u.all<ORV_Distributions>(oru_tag::save);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->filename(), "2010-05-12-13-45-30-500.dists");
    ASSERT_EQ(saved[0]->distributions.size(), 1u);
    expect_values(saved[0]->distributions.at(0).values, expected);
    const auto average = u.all<ORV_Distributions>(oru_tag::add_to_average);
    ASSERT_EQ(average.size(), 1u);
    EXPECT_EQ(average[0]->filename(), "average.dists");
    expect_values(average[0]->distributions.at(0).values, expected);

    const auto lines = u.all<ORV_TXT>(oru_tag::append_lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->filename(), "dists.txt");
    EXPECT_EQ(lines[1]->filename(), "dists_lane1.txt");
    const ORV_Distribution::Values& got = saved[0]->distributions.at(0).values;
    const std::string line = "2010,05,12,13,45,31,000\t0\t1\t" + Convert::float2str_g(sum_values(got), 6) + "\t" +
                             join_values(got, "\t");
    EXPECT_EQ(lines[0]->object_lines(), std::vector<std::string>{line});
    EXPECT_EQ(lines[1]->object_lines(), std::vector<std::string>{line});
}

TEST(M1WeighDiags, DistributionTextWithIsoTimeAndTwoLanes)
{
    Weigh_Passage p = passage();
    p.add({.lane = 0, .spacings = {4.0f}, .loads = {60, 90}});
    p.add({.lane = 1, .first_axle_s = 1.28125f, .spacings = {3.0f}, .loads = {40, 70}});
    const Unit u = weigh(p.event(), {{"global", "write_dists", "true"},
                                      {"global", "write_dists_txt", "true"},
                                      {"global", "iso_timestamp", "true"}});
    EXPECT_EQ(u.count(oru_tag::save), 0u);
    EXPECT_EQ(u.count(oru_tag::add_to_average), 0u);
    const auto lines = u.all<ORV_TXT>(oru_tag::append_lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->object_lines().at(0).substr(0, 29), "2010-05-12T13:45:31.000Z\t1\t1\t");
    EXPECT_EQ(lines[1]->object_lines().at(0).substr(0, 29), "2010-05-12T13:45:31.281Z\t1\t2\t");
    EXPECT_EQ(lines[1]->filename(), "dists.txt");
}

TEST(M1WeighDiags, NoDistributionsInTrialsDiagnosticsOnlyOrWithNegativeLoads)
{
    const std::vector<Conf_Entry> all = {{"global", "write_dists", "true"}, {"global", "write_dists_txt", "true"}};
    Weigh_Passage p = passage();
    p.add({.spacings = {4.0f}, .loads = {60, 90}});

    std::vector<Conf_Entry> diags_only = all;
    diags_only.push_back({"global", "diags_only", "true"});
    const Unit d = weigh(p.event(true), diags_only);
    EXPECT_EQ(d.count(oru_tag::save) + d.count(oru_tag::add_to_average) + d.count(oru_tag::append_lines), 0u);

    Weigh_Passage n = passage();
    n.add({.spacings = {4.0f}, .loads = {60, -90}});
    const Unit neg = weigh(n.event(), all);
    EXPECT_EQ(neg.count(oru_tag::save) + neg.count(oru_tag::add_to_average) + neg.count(oru_tag::append_lines), 0u);

    // With reconstruction trials only the weighing of the detected vehicles writes.
    std::vector<Conf_Entry> trials = all;
    trials.push_back({"global", "reconstruction_enabled", "true"});
    trials.push_back({"global", "reconstruction_min_cs_improvement__%", "10"});
    Unit r = unit(p.event(), conf_entries(trials));
    r.conf("reconstruct.conf", {{"item_1", "min_axle_distance__m", "3.5"},
                                {"item_1", "max_axle_distance__m", "4.5"},
                                {"item_1", "force", "false"},
                                {"item_1", "rule_1", "2,1.25"}});
    EXPECT_EQ(core()->process(r.get()), 0);
    EXPECT_EQ(r.count(oru_tag::save), 1u);
    EXPECT_EQ(r.count(oru_tag::add_to_average), 1u);
    EXPECT_EQ(r.count(oru_tag::append_lines), 2u);

    // Without diagnostics the distributions are still written.
    std::vector<Conf_Entry> quiet = all;
    quiet.push_back({"global", "no_diags", "true"});
    const Unit q = weigh(p.event(), quiet);
    EXPECT_EQ(event_of(q).diagnostics.count("m1weigh"), 0u);
    EXPECT_EQ(q.count(oru_tag::save), 1u);
}

// An interval that ends with the event has no sample at its right end: the
// distribution stops at the last sample, and the log says so.
TEST(M1WeighDiags, IntervalClippedAtTheEventsEnd)
{
    Weigh_Passage p = passage();
    p.add({.first_axle_s = 1.75f, .spacings = {}, .loads = {60}});
    const ORV_Event event = p.event();
    Unit u = weigh(event, {{"global", "write_dists", "true"}}, false);
    EXPECT_TRUE(has_log(
        *u, {{8, pre("weigh_vehicles"), "Interval 1 ends with the event, distribution up to its last sample"}}, false));
    const auto saved = u.all<ORV_Distributions>(oru_tag::save);
    ASSERT_EQ(saved.size(), 1u);
    // 640 to 1024, the last sample 1023 taken as the right end.
    ORV_Distribution::Values expected;
    for (unsigned ch = 0; ch < 4; ++ch) {
        const std::vector<float> s = event.acq_data.a(ch).v(true);
        std::vector<float> part(s.begin() + 640, s.end());
        expected[ch] = trapezoid_integral(vector_abs(part), 1.0f / 512) / (384.0f / 512);
    }
    expect_values(saved[0]->distributions.at(0).values, expected);
}

TEST(M1WeighDiags, SmallFunctions)
{
    EXPECT_EQ(vector_abs({-1.5f, 0.0f, 2.0f}), (std::vector<float>{1.5f, 0.0f, 2.0f}));
    EXPECT_EQ(trapezoid_integral({}, 1.0f), 0.0f);
    EXPECT_EQ(trapezoid_integral({5.0f}, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(trapezoid_integral({1.0f, 2.0f, 3.0f}, 0.5f), 2.0f);
    EXPECT_EQ(join_values({{0, 0.5f}, {3, 1234567.0f}}, "\t"), "0.5\t1.23457e+06");
    EXPECT_EQ(join_values({}, "\t"), "");
    EXPECT_FLOAT_EQ(sum_values({{0, 0.5f}, {3, 1.5f}}), 2.0f);
}

} // namespace

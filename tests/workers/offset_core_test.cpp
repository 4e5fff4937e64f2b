#include "workers/orv_core_factory.h"
#include "workers/orv_offset_core.h"

#include "orv/orv_acq_data.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

using Offsets = std::map<uint32_t, float>;
using Samples = std::vector<float>;

const Logged conf_not_loaded = {128, "offset; main; ORV_Offset_Core::process_oru()", "Conf not loaded"};
const Logged max_delta_missing = {128, "offset; main; ORV_Offset_Core::load_conf()",
                                  "Missing or invalid value 'global:max_delta__V' in conf"};

// n samples alternating lo and hi (peak-to-peak hi - lo).
Samples alternating(size_t n, float lo, float hi)
{
    Samples s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = i % 2 ? hi : lo;
    return s;
}

Samples flat(size_t n, float v)
{
    return Samples(n, v);
}

Samples operator+(Samples a, const Samples& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Noise of peak-to-peak 2: never quiet for the maximum delta of 0.5 used below.
Samples noisy(size_t n)
{
    return alternating(n, -1.0f, 1.0f);
}

using Conf_Values = std::initializer_list<std::pair<std::string, std::string>>;

// One unit of work: the configurations it carries, one analogue channel at 100 Hz, and
// what the channel's offsets and the unit's log are afterwards.
struct Step {
    std::vector<std::vector<std::pair<std::string, std::string>>> confs;
    Samples samples;
    Offsets expected;
    std::vector<Logged> log = {};
    Offsets before = {};
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

const std::vector<std::pair<std::string, std::string>> strict = {{"max_delta__V", "0.5"}};
const std::vector<std::pair<std::string, std::string>> strict_hold = {{"max_delta__V", "0.5"}, {"hold", "true"}};

const Case cases[] = {
    {"quiet only in the third subinterval",
     {{{strict}, noisy(200) + flat(100, 5.0f) + noisy(100), {{200, 5.0f}}}}},
    {"quiet in the first and third subintervals, the third held",
     {{{strict_hold}, flat(100, 1.0f) + noisy(100) + flat(100, 3.0f), {{0, 1.0f}, {200, 3.0f}}},
      {{}, noisy(300), {{0, 3.0f}}}}},
    {"peak-to-peak equal to the maximum delta is quiet",
     {{{strict}, alternating(100, 0.25f, 0.75f), {{0, 0.5f}}}}},
    {"peak-to-peak just above the maximum delta is not",
     {{{strict}, alternating(100, 0.25f, 0.7500001f), {}}}},
    {"1.5 s block: only the first second is examined",
     {{{strict}, noisy(100) + flat(50, 4.0f), {}}}},
    {"subinterval length and maximum count from the configuration",
     {{{{{"max_delta__V", "0.5"}, {"subinterval_length__s", "0.5"}, {"max_subintervals", "3"}}},
       flat(50, 1.0f) + noisy(50) + flat(50, 2.0f) + flat(50, 7.0f),
       {{0, 1.0f}, {100, 2.0f}}}}},
    {"hold: a channel never quiet in the first block gets nothing",
     {{{strict_hold}, noisy(100), {}}}},
    {"max_subintervals 0 examines nothing; hold gives the held offset",
     {{{strict_hold}, flat(100, 6.0f), {{0, 6.0f}}},
      {{{{"max_delta__V", "0.5"}, {"hold", "true"}, {"max_subintervals", "0"}}}, flat(100, 1.0f), {{0, 6.0f}}}}},
    {"without hold a never-quiet channel keeps its entries",
     {{{strict}, flat(100, 6.0f), {{0, 6.0f}}}, {{}, noisy(100), {{10, 9.0f}}, {}, {{10, 9.0f}}}}},
    {"entries already present stay unless at the same index",
     {{{strict}, flat(100, 2.0f) + noisy(100), {{0, 2.0f}, {150, 8.0f}}, {}, {{0, 9.0f}, {150, 8.0f}}}}},
    {"max_delta__V missing",
     {{{{{"hold", "true"}}}, flat(100, 1.0f), {}, {max_delta_missing, conf_not_loaded}}}},
    {"max_delta__V not a number",
     {{{{{"max_delta__V", "small"}}}, flat(100, 1.0f), {}, {max_delta_missing, conf_not_loaded}}}},
    {"several configurations: the last one decides",
     {{{{{"max_delta__V", "5"}}, strict}, noisy(100), {}}}},
    {"several configurations: a failing last one leaves the core unconfigured",
     {{{strict, {{"subinterval_length__s", "2"}}}, flat(100, 1.0f), {}, {max_delta_missing, conf_not_loaded}}}},
    {"a later unit without a configuration uses the earlier one",
     {{{strict}, flat(100, 1.0f), {{0, 1.0f}}}, {{}, flat(100, 4.0f), {{0, 4.0f}}}}},
    {"nacq mode needs no max_delta__V and takes the first tenth of a second",
     {{{{{"nacq_mode", "TRUE"}}}, flat(10, 2.0f) + noisy(90), {{0, 2.0f}}}}},
    {"nacq mode ignores the other keys",
     {{{{{"nacq_mode", "true"}, {"max_delta__V", "x"}, {"max_subintervals", "5"}}}, noisy(100), {{0, 0.0f}}}}},
    {"nacq mode after a configuration with hold keeps hold",
     {{{strict_hold}, flat(100, 3.0f), {{0, 3.0f}}},
      // 5 samples are shorter than a tenth of a second: no subinterval, the held offset.
      {{{{"nacq_mode", "true"}}}, flat(5, 1.0f), {{0, 3.0f}}}}},
    {"a subinterval shorter than one sample examines nothing",
     {{{{{"max_delta__V", "0.5"}, {"subinterval_length__s", "0.001"}}}, flat(100, 1.0f), {}}}},
    {"a subinterval length of zero examines nothing",
     {{{{{"max_delta__V", "0.5"}, {"subinterval_length__s", "0"}}}, flat(100, 1.0f), {}}}},
};

} // namespace

TEST(OffsetCore, Cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto core = orv_core::make("offset", "offset", "main");
        for (size_t s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE("unit " + std::to_string(s + 1));
            const Step& step = c.steps[s];
            auto* block = new ORV_ACQ_Data(100, 1, 0, static_cast<unsigned>(step.samples.size()), 1);
            block->a(0).v(step.samples);
            block->a(0).offsets() = step.before;
            ORV_ORU oru(block);
            for (const auto& values : step.confs) {
                auto conf = std::make_unique<ORV_Conf>();
                for (const auto& [key, value] : values)
                    conf->set("global", key, value);
                conf->set_path("offset.conf");
                oru.put("conf", std::move(conf));
            }
            EXPECT_EQ(core->process(&oru), 0);
            EXPECT_EQ(block->a(0).offsets(), step.expected);
            EXPECT_EQ(logged(oru), step.log);
            EXPECT_EQ(block->a(0).v(false), step.samples);
        }
    }
}

// Unusable channels get no entry and no held offset; digital channels stay as they are.
TEST(OffsetCore, SkipsChannelsThatCannotBeUsed)
{
    const auto core = orv_core::make("offset", "offset", "main");
    auto first = std::make_unique<ORV_ACQ_Data>(100, 3, 1, 100, 1);
    for (unsigned i = 0; i < 3; ++i)
        first->a(i).v(Samples(100, 1.0f + i));
    ORV_ORU configure(first.release());
    configure.put("conf", global_conf("offset.conf", {{"max_delta__V", "0.5"}, {"hold", "true"}}));
    core->process(&configure);

    auto* block = new ORV_ACQ_Data(100, 3, 1, 100, 1);
    block->a(0).v(flat(100, 5.0f));
    block->a(1).intervals().add(Intrvl<unsigned int>(10, 20));
    block->a(1).v(flat(100, 5.0f));
    block->a(2).clear();
    block->d(0).set_intervals(Intervals<float>().add(Intrvl<float>(3, 4)));
    ORV_ORU oru(block);
    EXPECT_EQ(core->process(&oru), 0);
    EXPECT_EQ(block->a(0).offsets(), (Offsets{{0, 5.0f}}));
    EXPECT_TRUE(block->a(1).offsets().empty());
    EXPECT_TRUE(block->a(2).offsets().empty());
    ASSERT_EQ(block->d(0).intervals().size(), 1u);
    EXPECT_EQ(block->d(0).intervals()[0].l(), 3.0f);
}

// What the viewer does with a previous-generation file: nacq mode, 512 Hz, each usable
// channel gets the mean of its samples 0 to 50 at sample 0.
TEST(OffsetCore, NacqModeAt512Hz)
{
    const unsigned n = 1024;
    auto* block = new ORV_ACQ_Data(512, 3, 2, n, 2147483647);
    for (unsigned c = 0; c < 3; ++c) {
        Samples s(n);
        for (unsigned i = 0; i < n; ++i)
            s[i] = 0.01f * float(i) * float(c + 1) - float(c);
        block->a(c).v(s);
    }
    block->a(2).intervals().add(Intrvl<unsigned int>(0, 0));
    ORV_ORU oru(block);
    oru.put("conf", global_conf("offset.conf", {{"nacq_mode", "true"}, {"max_delta__V", "oops"}}));
    const auto core = orv_core::make("offset", "offset", "main");
    EXPECT_EQ(core->process(&oru), 0);
    EXPECT_TRUE(oru.log_list.empty());
    for (unsigned c = 0; c < 2; ++c) {
        const Samples s = block->a(c).v(false);
        const float mean = std::accumulate(s.begin(), s.begin() + 51, 0.0f) / 51.0f;
        ASSERT_EQ(block->a(c).offsets().size(), 1u) << c;
        EXPECT_FLOAT_EQ(block->a(c).offsets().at(0), mean) << c;
    }
    EXPECT_TRUE(block->a(2).offsets().empty());
}

// 51 samples at 512 Hz last just under a tenth of a second; 52 are enough.
TEST(OffsetCore, NacqModeNeedsATenthOfASecond)
{
    for (const unsigned n : {51u, 52u}) {
        auto* block = new ORV_ACQ_Data(512, 1, 0, n, 1);
        block->a(0).v(Samples(n, 1.5f));
        ORV_ORU oru(block);
        oru.put("conf", global_conf("offset.conf", {{"nacq_mode", "true"}}));
        const auto core = orv_core::make("offset", "offset", "main");
        core->process(&oru);
        EXPECT_EQ(block->a(0).offsets(), (n == 52 ? Offsets{{0, 1.5f}} : Offsets{})) << n;
    }
}

// The least-squares weighing core on a 10 s event at 512 Hz with 16 strain channels and
// five vehicles in two lanes (two of them side by side), with the diagnostics block,
// without it, and with reconstruction trials. The counter real_time_factor is the
// recorded duration divided by the time one unit of work took.
#include "workers/orv_core_factory.h"

#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "weigh_passage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr unsigned rate = 512;
constexpr unsigned samples = 10 * rate;

ORV_Event five_vehicles()
{
    Weigh_Passage p({.rate = rate, .samples = samples, .channels = 16, .lanes = 2, .noise = 0.02f},
                    Weigh_Passage::triangle_il(-10.0f, 10.0f));
    p.add({.lane = 0, .first_axle_s = 1.0f, .speed = 20.0f, .spacings = {3.6f, 1.3f}, .loads = {60, 80, 80}});
    p.add({.lane = 1, .first_axle_s = 1.4f, .speed = 24.0f, .spacings = {2.6f}, .loads = {8, 6}});
    p.add({.lane = 0, .first_axle_s = 4.0f, .speed = 18.0f, .spacings = {4.0f, 6.0f, 1.3f, 1.3f},
           .loads = {70, 100, 75, 75, 75}});
    p.add({.lane = 1, .first_axle_s = 6.5f, .speed = 22.0f, .spacings = {5.5f, 1.4f}, .loads = {55, 90, 90}});
    p.add({.lane = 0, .first_axle_s = 8.0f, .speed = 16.0f, .spacings = {2.5f}, .loads = {7, 5}});
    return p.event();
}

std::unique_ptr<ORV_Conf> m1weigh_conf(const bool& diags, const bool& reconstruction)
{
    auto conf = std::make_unique<ORV_Conf>();
    std::string channels;
    for (unsigned c = 1; c <= 16; ++c)
        channels += (c > 1 ? ", " : "") + std::to_string(c);
    conf->set("global", "channels", channels);
    conf->set("global", "autogroup__m", "1.5");
    conf->set("global", "no_diags", diags ? "false" : "true");
    conf->set("global", "subtract_global_linear_trend_enabled", "true");
    conf->set("global", "subtract_global_linear_trend__s", "0.5");
    conf->set("global", "reconstruction_enabled", reconstruction ? "true" : "false");
    conf->set("global", "reconstruction_min_cs_improvement__%", "5");
    conf->set("default_il", "xL__m", "-10");
    conf->set("default_il", "xR__m", "10");
    conf->set_path("m1weigh.conf");
    return conf;
}

std::unique_ptr<ORV_Conf> reconstruct_conf()
{
    auto conf = std::make_unique<ORV_Conf>();
    conf->set("item_1", "min_axle_distance__m", "3.0,1.0");
    conf->set("item_1", "max_axle_distance__m", "7.0,1.6");
    conf->set("item_1", "force", "false");
    conf->set("item_1", "rule_1", "3,1.3");
    conf->set("item_1", "rule_2", "-1,0.1");
    conf->set_path("reconstruct.conf");
    return conf;
}

std::unique_ptr<ORV_Conf> vehicle_classes()
{
    auto conf =
        std::make_unique<ORV_Conf>(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf->set_path("vehicle_classes.conf");
    return conf;
}

void run(benchmark::State& state, const bool& diags, const bool& reconstruction)
{
    const ORV_Event event = five_vehicles();
    const auto core = orv_core::make("m1weigh", "m1weigh", "main");
    {
        ORV_ORU first;
        first.put("conf", m1weigh_conf(diags, reconstruction));
        first.put("conf", reconstruct_conf());
        first.put("conf", vehicle_classes());
        core->process(&first);
    }
    for (auto _ : state) {
        ORV_ORU unit(new ORV_Event(event));
        core->process(&unit);
        benchmark::DoNotOptimize(unit.objects);
    }
    const double seconds = static_cast<double>(samples) / rate;
    state.counters["real_time_factor"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_M1WeighWithDiagnostics(benchmark::State& state)
{
    run(state, true, false);
}
BENCHMARK(BM_M1WeighWithDiagnostics)->Unit(benchmark::kMillisecond);

void BM_M1WeighWithoutDiagnostics(benchmark::State& state)
{
    run(state, false, false);
}
BENCHMARK(BM_M1WeighWithoutDiagnostics)->Unit(benchmark::kMillisecond);

void BM_M1WeighWithReconstruction(benchmark::State& state)
{
    run(state, true, true);
}
BENCHMARK(BM_M1WeighWithReconstruction)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The optimising weighing core on a 6 s event at 512 Hz with 8 strain channels and three
// vehicles in two lanes (two of them side by side), without and with the diagnostics of
// every evaluation of the objective. The counter real_time_factor is the recorded
// duration divided by the time one unit of work took.
#include "weigh_bench.h"
#include "weigh_passage.h"

#include <memory>
#include <string>

namespace {

constexpr unsigned rate = 512;
constexpr unsigned samples = 6 * rate;

ORV_Event three_vehicles()
{
    Weigh_Passage p({.rate = rate, .samples = samples, .channels = 8, .lanes = 2, .noise = 0.02f},
                    Weigh_Passage::triangle_il(-10.0f, 10.0f));
    p.add({.lane = 0, .first_axle_s = 1.0f, .speed = 20.0f, .spacings = {3.6f, 1.3f}, .loads = {60, 80, 80}});
    p.add({.lane = 1, .first_axle_s = 1.4f, .speed = 24.0f, .spacings = {2.6f}, .loads = {8, 6}});
    p.add({.lane = 0, .first_axle_s = 3.5f, .speed = 18.0f, .spacings = {4.0f, 6.0f, 1.3f, 1.3f},
           .loads = {70, 100, 75, 75, 75}});
    return p.event();
}

std::unique_ptr<ORV_Conf> hxweigh_conf(const bool& optimise_axle_distance)
{
    auto conf = std::make_unique<ORV_Conf>();
    conf->set("global", "channels", "1, 2, 3, 4, 5, 6, 7, 8");
    conf->set("global", "autogroup__m", "1.5");
    conf->set("global", "optimise_axle_distance", optimise_axle_distance ? "true" : "false");
    conf->set("default_il", "xL__m", "-10");
    conf->set("default_il", "xR__m", "10");
    conf->set_path("hxweigh.conf");
    return conf;
}

void run(benchmark::State& state, const bool& optimise_axle_distance)
{
    std::vector<std::unique_ptr<ORV_Conf>> confs;
    confs.push_back(hxweigh_conf(optimise_axle_distance));
    run_weighing(state, "hxweigh", std::move(confs), three_vehicles());
}

void BM_HxWeighThreeVehicles(benchmark::State& state)
{
    run(state, false);
}
BENCHMARK(BM_HxWeighThreeVehicles)->Unit(benchmark::kMillisecond);

void BM_HxWeighThreeVehiclesStretchingAxleDistances(benchmark::State& state)
{
    run(state, true);
}
BENCHMARK(BM_HxWeighThreeVehiclesStretchingAxleDistances)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

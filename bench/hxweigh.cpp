// The optimising weighing core.
//
// BM_HxWeighThreeVehicles...: a 6 s event at 512 Hz with 8 strain channels and three
// vehicles in two lanes (two of them side by side), without and with stretching the
// axle distances. BM_HxWeighLength/k: the same passage laid k times end to end (k = 1, 4,
// 16); time per recorded second should not grow with k. The counter real_time_factor is
// the recorded duration divided by the time one unit of work took.
//
// BM_HxWeighKnownLoads/passage/tolerances: the errors against the true loads
// (axle_error_max_%, gross_error_%) on a noisy, a vibrating, an asymmetric-line and a
// two-lane passage, at the stated default tolerances (chisqr_ftol and linmin_ftol 0.01)
// and at tight ones (1e-6 and 1e-4).
#include "weigh_bench.h"
#include "weigh_passage.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned rate = 512;
constexpr unsigned pattern_samples = 6 * rate;

ORV_Event three_vehicles(const unsigned& repeats = 1)
{
    Weigh_Passage p({.rate = rate, .samples = repeats * pattern_samples, .channels = 8, .lanes = 2, .noise = 0.02f},
                    Weigh_Passage::triangle_il(-10.0f, 10.0f));
    for (unsigned k = 0; k < repeats; ++k) {
        const float s = 6.0f * static_cast<float>(k);
        p.add({.lane = 0, .first_axle_s = s + 1.0f, .speed = 20.0f, .spacings = {3.6f, 1.3f}, .loads = {60, 80, 80}});
        p.add({.lane = 1, .first_axle_s = s + 1.4f, .speed = 24.0f, .spacings = {2.6f}, .loads = {8, 6}});
        p.add({.lane = 0, .first_axle_s = s + 3.5f, .speed = 18.0f, .spacings = {4.0f, 6.0f, 1.3f, 1.3f},
               .loads = {70, 100, 75, 75, 75}});
    }
    return p.event();
}

std::unique_ptr<ORV_Conf> hxweigh_conf(const bool& optimise_axle_distance, const unsigned& channels = 8,
                                       const float& xL = -10.0f, const float& xR = 10.0f, const bool& tight = false)
{
    auto conf = std::make_unique<ORV_Conf>();
    std::string list;
    for (unsigned c = 1; c <= channels; ++c)
        list += (c > 1 ? ", " : "") + std::to_string(c);
    conf->set("global", "channels", list);
    conf->set("global", "autogroup__m", "1.5");
    conf->set("global", "optimise_axle_distance", optimise_axle_distance ? "true" : "false");
    if (tight) {
        conf->set("global", "chisqr_ftol", "1e-6");
        conf->set("global", "linmin_ftol", "1e-4");
    }
    conf->set("default_il", "xL__m", std::to_string(xL));
    conf->set("default_il", "xR__m", std::to_string(xR));
    conf->set_path("hxweigh.conf");
    return conf;
}

void run(benchmark::State& state, const bool& optimise_axle_distance, const unsigned& repeats = 1)
{
    std::vector<std::unique_ptr<ORV_Conf>> confs;
    confs.push_back(hxweigh_conf(optimise_axle_distance));
    run_weighing(state, "hxweigh", std::move(confs), three_vehicles(repeats));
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

void BM_HxWeighLength(benchmark::State& state)
{
    run(state, false, static_cast<unsigned>(state.range(0)));
}
BENCHMARK(BM_HxWeighLength)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// ---- errors against the true loads ---------------------------------------------------

enum Passage_Kind { noisy, vibrating, asymmetric, two_lanes };

// A five-axle truck (tandems of equal axles, grouped within 1.5 m) at 20 m/s on a 20 m
// line, 4 channels, 4 s: with noise of about 1 % of the peak signal, with a 5 % vibration
// at 3 Hz, on a line whose apex is 4 m from its left end, or beside a three-axle vehicle
// in the other lane.
Weigh_Passage known_passage(const Passage_Kind& kind)
{
    Weigh_Spec spec{.rate = rate, .samples = 4 * rate, .channels = 4, .lanes = 2};
    if (kind == noisy)
        spec.noise = 0.3f;
    if (kind == vibrating) {
        spec.dyn_amp = 0.05f;
        spec.dyn_freq = 3.0f;
    }
    const ORV_IL line = kind == asymmetric ? Weigh_Passage::triangle_il(-4.0f, 16.0f)
                                           : Weigh_Passage::triangle_il(-10.0f, 10.0f);
    Weigh_Passage p(spec, line);
    p.add({.lane = 0, .first_axle_s = 1.0f, .speed = 20.0f, .spacings = {3.6f, 1.3f, 6.0f, 1.3f},
           .loads = {60, 90, 90, 80, 80}});
    if (kind == two_lanes)
        p.add({.lane = 1, .first_axle_s = 1.3f, .speed = 22.0f, .spacings = {5.0f, 1.3f}, .loads = {50, 85, 85}});
    return p;
}

void BM_HxWeighKnownLoads(benchmark::State& state)
{
    const auto kind = static_cast<Passage_Kind>(state.range(0));
    const bool tight = state.range(1) != 0;
    const Weigh_Passage p = known_passage(kind);
    std::vector<float> truth;
    for (const Weigh_Vehicle& v : p.vehicles())
        truth.insert(truth.end(), v.loads.begin(), v.loads.end());
    const float xL = kind == asymmetric ? -4.0f : -10.0f;
    const float xR = kind == asymmetric ? 16.0f : 10.0f;
    std::vector<std::unique_ptr<ORV_Conf>> confs;
    confs.push_back(hxweigh_conf(false, 4, xL, xR, tight));
    run_weighing(state, "hxweigh", std::move(confs), p.event(),
                 [&](const ORV_Event& event) { count_known_load_errors(state, event, truth); });
}
BENCHMARK(BM_HxWeighKnownLoads)
    ->ArgNames({"passage", "tight"})
    ->ArgsProduct({{noisy, vibrating, asymmetric, two_lanes}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The speed core on the sample passage's shape (6 s at 512 Hz, six strain channels and
// two lanes of axle detectors): event mode with an analogue and a digital pair per
// lane, and vehicle mode with acceleration mode on the same detectors. The counter
// real_time_factor is the recorded duration divided by the time one unit of work took.
#include "workers/orv_core_factory.h"

#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "sample_passage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<ORV_Conf> speed_conf(const bool& vehicle_mode)
{
    auto conf = std::make_unique<ORV_Conf>();
    conf->set("global", "max_speed__m/s", "60");
    conf->set("global", "min_speed__m/s", "1");
    if (vehicle_mode) {
        conf->set("global", "vehicle_mode_enabled", "true");
        conf->set("global", "acceleration_mode_enabled", "true");
        conf->set("vehicle_mode", "xL__m", "-1");
        conf->set("vehicle_mode", "xR__m", "1");
        conf->set("vehicle_mode", "write_diags", "true");
    }
    // Analogue detectors 7..10, digital 1..4, 3 m apart.
    const char* lanes[][3] = {{"1", "7", "8"}, {"2", "9", "10"}};
    for (unsigned l = 0; l < 2; ++l) {
        for (const bool digital : {false, true}) {
            if (vehicle_mode && digital)
                continue;
            const std::string s = std::string("lane") + lanes[l][0] + "_speed" + (digital ? "2" : "1");
            conf->set(s, "smp1_ch", digital ? std::to_string(2 * l + 1) : lanes[l][1]);
            conf->set(s, "smp2_ch", digital ? std::to_string(2 * l + 2) : lanes[l][2]);
            conf->set(s, "smp1_x__m", "0");
            conf->set(s, "smp2_x__m", "3");
            conf->set(s, "digital", digital ? "true" : "false");
            conf->set(s, "smp1_trigger_above__V", "1");
            conf->set(s, "smp2_trigger_above__V", "1");
            conf->set(s, "use_in_vehicle_mode", "true");
        }
    }
    conf->set_path("speed.conf");
    return conf;
}

// The vehicle classes of the core tests.
std::unique_ptr<ORV_Conf> vehicle_classes()
{
    auto conf =
        std::make_unique<ORV_Conf>(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf->set_path("vehicle_classes.conf");
    return conf;
}

void run(benchmark::State& state, const bool& vehicle_mode)
{
    const orv_sample::Passage_Options options;
    const ORV_Event passage = orv_sample::passage(options);
    const auto core = orv_core::make("speed", "speed", "main");
    {
        ORV_ORU first;
        first.put("conf", speed_conf(vehicle_mode));
        first.put("conf", vehicle_classes());
        core->process(&first);
    }
    for (auto _ : state) {
        ORV_ORU unit(new ORV_Event(passage));
        core->process(&unit);
        benchmark::DoNotOptimize(unit.objects);
    }
    const double seconds = static_cast<double>(options.samples) / options.rate;
    state.counters["real_time_factor"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SpeedEventMode(benchmark::State& state)
{
    run(state, false);
}
BENCHMARK(BM_SpeedEventMode)->Unit(benchmark::kMicrosecond);

void BM_SpeedVehicleAndAccelerationModes(benchmark::State& state)
{
    run(state, true);
}
BENCHMARK(BM_SpeedVehicleAndAccelerationModes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

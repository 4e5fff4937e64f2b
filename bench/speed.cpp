// The speed core on the sample passage's shape (6 s at 512 Hz, six strain channels and
// two lanes of axle detectors): event mode with an analogue and a digital pair per
// lane, and vehicle mode with acceleration mode on the same detectors. The argument is
// the event's length in passages (1, 4, 16): the passage repeated end to end, so a
// longer event carries as many vehicles per second. The counter real_time_factor is
// the recorded duration divided by the time one unit of work took; it stays flat from
// 1 to 16 when the cost grows with the event.
#include "workers/orv_core_factory.h"

#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "sample_passage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<ORV_Conf> speed_conf(const bool& vehicle_mode, const bool& diagnostics)
{
    auto conf = std::make_unique<ORV_Conf>();
    if (!diagnostics)
        conf->set("global", "no_diags", "true");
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

// The sample passage repeated `copies` times end to end: the samples and axle
// detections follow one another, and every copy's vehicles are moved to its own stretch.
ORV_Event repeated_passage(const orv_sample::Passage_Options& options, const unsigned& copies)
{
    const ORV_Event one = orv_sample::passage(options);
    ORV_Event event = one;
    const int64_t seconds = options.samples / options.rate;
    for (unsigned k = 1; k < copies; ++k) {
        event.acq_data += one.acq_data;
        for (ORV_Vehicle vehicle : one.vehicles) {
            for (ORV_Axle& axle : vehicle.axles)
                axle.set_t(axle.t() + static_cast<float>(k * options.samples));
            const ACE_Time_Value& t = vehicle.vehicle_timestamp.time_value();
            vehicle.vehicle_timestamp = Timestamp(t.sec() + k * seconds, t.usec());
            event.vehicles.push_back(vehicle);
        }
    }
    event.acq_data.set_timestamps(one.acq_data.timestamps());
    return event;
}

void run(benchmark::State& state, const bool& vehicle_mode)
{
    const orv_sample::Passage_Options options;
    const auto copies = static_cast<unsigned>(state.range(0));
    const ORV_Event passage = repeated_passage(options, copies);
    const auto core = orv_core::make("speed", "speed", "main");
    {
        ORV_ORU first;
        first.put("conf", speed_conf(vehicle_mode, state.range(1) != 0));
        first.put("conf", vehicle_classes());
        core->process(&first);
    }
    // Only the core's work is timed: not the copy of the passage that each unit of
    // work takes over, nor the unit's release with what the core left in it.
    for (auto _ : state) {
        state.PauseTiming();
        auto unit = std::make_unique<ORV_ORU>(new ORV_Event(passage));
        state.ResumeTiming();
        core->process(unit.get());
        benchmark::DoNotOptimize(unit->objects);
        state.PauseTiming();
        unit.reset();
        state.ResumeTiming();
    }
    const double seconds = static_cast<double>(copies) * options.samples / options.rate;
    state.counters["real_time_factor"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SpeedEventMode(benchmark::State& state)
{
    run(state, false);
}
BENCHMARK(BM_SpeedEventMode)->ArgsProduct({{1, 4, 16}, {1, 0}})->ArgNames({"length", "diags"})->Unit(benchmark::kMicrosecond);

void BM_SpeedVehicleAndAccelerationModes(benchmark::State& state)
{
    run(state, true);
}
BENCHMARK(BM_SpeedVehicleAndAccelerationModes)->ArgsProduct({{1, 4, 16}, {1, 0}})->ArgNames({"length", "diags"})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// What the benchmarks of the weighing cores share: the vehicle classes of the test
// fixtures and the timed loop of one core on one event.
#pragma once

#include "workers/orv_core_factory.h"

#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

inline std::unique_ptr<ORV_Conf> weigh_vehicle_classes()
{
    auto conf =
        std::make_unique<ORV_Conf>(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf->set_path("vehicle_classes.conf");
    return conf;
}

// A core of the type named after it, configured once with confs and the vehicle classes,
// then handed a copy of the event per iteration. The counter real_time_factor is the
// event's duration divided by the time one unit of work took.
inline void run_weighing(benchmark::State& state, const std::string& type,
                         std::vector<std::unique_ptr<ORV_Conf>> confs, const ORV_Event& event)
{
    const auto core = orv_core::make(type, type, "main");
    {
        ORV_ORU first;
        for (auto& conf : confs)
            first.put("conf", std::move(conf));
        first.put("conf", weigh_vehicle_classes());
        core->process(&first);
    }
    for (auto _ : state) {
        ORV_ORU unit(new ORV_Event(event));
        core->process(&unit);
        benchmark::DoNotOptimize(unit.objects);
    }
    const double seconds =
        static_cast<double>(event.acq_data.number_of_samples()) / event.acq_data.sampling_rate();
    state.counters["real_time_factor"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// What the benchmarks of the weighing cores share: the vehicle classes of the test
// fixtures and the timed loop of one core on one event.
#pragma once

#include "workers/orv_core_factory.h"

#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
// then handed a copy of the event per iteration; `weighed` sees the event of the last
// iteration. The counter real_time_factor is the event's duration divided by the time
// one unit of work took.
inline void run_weighing(benchmark::State& state, const std::string& type,
                         std::vector<std::unique_ptr<ORV_Conf>> confs, const ORV_Event& event,
                         const std::function<void(const ORV_Event&)>& weighed = {})
{
    const auto core = orv_core::make(type, type, "main");
    {
        ORV_ORU first;
        for (auto& conf : confs)
            first.put("conf", std::move(conf));
        first.put("conf", weigh_vehicle_classes());
        core->process(&first);
    }
    std::unique_ptr<ORV_ORU> last;
    for (auto _ : state) {
        auto unit = std::make_unique<ORV_ORU>(new ORV_Event(event));
        core->process(unit.get());
        benchmark::DoNotOptimize(unit->objects);
        last = std::move(unit);
    }
    if (weighed && last)
        if (const auto* e = dynamic_cast<const ORV_Event*>(last->data()))
            weighed(*e);
    const double seconds =
        static_cast<double>(event.acq_data.number_of_samples()) / event.acq_data.sampling_rate();
    state.counters["real_time_factor"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The counters of a weighing against known loads: the largest error of an axle load
// and the error of the gross weight of all vehicles, in per cent of the true values.
inline void count_known_load_errors(benchmark::State& state, const ORV_Event& event, const std::vector<float>& truth)
{
    std::vector<float> loads;
    for (const ORV_Vehicle& v : event.weighed_vehicles)
        for (const ORV_Axle& a : v.axles)
            loads.push_back(a.bw);
    if (loads.size() != truth.size()) {
        state.SkipWithError("the weighed axles do not match the passage's");
        return;
    }
    double worst = 0.0;
    double sum = 0.0;
    double true_sum = 0.0;
    for (size_t i = 0; i < loads.size(); ++i) {
        worst = std::max(worst, std::fabs(double(loads[i]) - truth[i]) / std::fabs(double(truth[i])));
        sum += loads[i];
        true_sum += truth[i];
    }
    state.counters["axle_error_max_%"] = 100.0 * worst;
    state.counters["gross_error_%"] = 100.0 * std::fabs(sum - true_sum) / std::fabs(true_sum);
}

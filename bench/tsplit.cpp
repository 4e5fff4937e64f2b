// The event splitter in triggered mode on a continuous stream of 16 analogue channels
// at 512 Hz: two minutes of blocks with a 2 s passage every 10 s (four trigger
// channels, two conditions), with and without diagnostics, in blocks of 1 s and of
// 1/8 s. Reports realtime_factor: recorded seconds processed per second taken, on one
// core. The aim is at least 1000.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_oru.h"
#include "core_stream.h"
#include "workers/orv_core_base.h"
#include "workers/orv_core_factory.h"

namespace {

constexpr unsigned rate = 512;
constexpr unsigned seconds = 120;

std::unique_ptr<ORV_Conf> splitter_conf(const bool diagnostics)
{
    auto conf = std::make_unique<ORV_Conf>();
    conf->set("global", "min_idle_time__s", "0.5");
    conf->set("global", "no_diags", diagnostics ? "false" : "true");
    for (const char* ch : {"ch1", "ch2", "ch3", "ch4"})
        conf->set("trigger_above__V", ch, "0.5");
    conf->set("conditions", "condition1", "1, 2");
    conf->set("conditions", "condition2", "3, 4");
    conf->set_path("tsplit.conf");
    return conf;
}

void BM_TSplitStream(benchmark::State& state)
{
    const auto blocks = core_stream_blocks(rate, seconds, static_cast<uint32_t>(state.range(0)));
    const bool diagnostics = state.range(1) != 0;
    size_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ORV_Core_Base> core = orv_core::make("tsplit", "tsplit", "main");
        auto units = core_stream_units(blocks, splitter_conf(diagnostics));
        state.ResumeTiming();

        for (const auto& unit : units)
            core->process(unit.get());

        state.PauseTiming();
        for (const auto& unit : units)
            events += (*unit)["data"].size();
        units.clear();
        core.reset();
        state.ResumeTiming();
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(seconds) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["events"] = double(events) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_TSplitStream)->Args({512, 1})->Args({512, 0})->Args({64, 1})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// The frequency-filter core in filter mode on a continuous stream of 16 analogue
// channels at 512 Hz: one minute of 1 s blocks through low-pass, high-pass and notch.
// Reports realtime_factor: recorded seconds processed per second taken, on one core.
// The aim is at least 200.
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
constexpr unsigned seconds = 60;

std::unique_ptr<ORV_Conf> filter_conf()
{
    auto conf = std::make_unique<ORV_Conf>();
    conf->set("global", "filters", "lpf, hpf, notch");
    conf->set("lpf", "cutoff_frequency__Hz", "20");
    conf->set("hpf", "cutoff_frequency__Hz", "0.5");
    conf->set("notch", "interval__Hz", "49, 51");
    conf->set_path("fftf.conf");
    return conf;
}

void BM_FftfFilterStream(benchmark::State& state)
{
    const auto blocks = core_stream_blocks(rate, seconds, rate);
    size_t out = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ORV_Core_Base> core = orv_core::make("fftf", "fftf", "main");
        auto units = core_stream_units(blocks, filter_conf());
        state.ResumeTiming();

        for (const auto& unit : units)
            core->process(unit.get());

        state.PauseTiming();
        for (const auto& unit : units)
            out += (*unit)["data"].size();
        units.clear();
        core.reset();
        state.ResumeTiming();
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(seconds) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["blocks_out"] = double(out) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_FftfFilterStream)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

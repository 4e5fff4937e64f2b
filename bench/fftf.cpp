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
#include "block_stream.h"
#include "workers/orv_core_base.h"
#include "workers/orv_core_factory.h"

namespace {

constexpr unsigned rate = 512;
constexpr unsigned seconds = 60;

std::vector<std::unique_ptr<ORV_ACQ_Data>> stream_blocks()
{
    Stream_Spec spec{.rate = rate, .analogue = 16, .ripple = 0.01f};
    for (uint32_t s = 3; s < seconds; s += 10)
        spec.passages.push_back({s * rate, (s + 2) * rate, 1.0f, {0, 1, 2, 3}});
    Block_Stream stream(spec);
    std::vector<std::unique_ptr<ORV_ACQ_Data>> blocks;
    while (stream.position() < uint64_t(seconds) * rate)
        blocks.push_back(stream.next(rate));
    return blocks;
}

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
    const auto blocks = stream_blocks();
    size_t out = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ORV_Core_Base> core = orv_core::make("fftf", "fftf", "main");
        std::vector<std::unique_ptr<ORV_ORU>> units;
        for (const auto& block : blocks) {
            units.push_back(std::make_unique<ORV_ORU>());
            units.back()->put(oru_tag::data, block->copy());
        }
        units.front()->put(oru_tag::conf, filter_conf());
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

// The channel cores on a continuous stream of 16 analogue channels at 512 Hz in blocks
// of 1 s: the arithmetic core with a multiplication, an inversion, every statistics
// line and the root mean square; the selection core keeping 8 channels; the clearing
// core emptying 8. Reports realtime_factor: recorded seconds processed per second
// taken, on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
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

std::unique_ptr<ORV_Conf> core_conf(const std::string& type)
{
    auto conf = std::make_unique<ORV_Conf>();
    if (type == "math") {
        conf->set("1_multiply_all", "factor", "2.5");
        conf->set("2_invert", "channels", "1, 3, 5");
        for (const char* kind : {"invalid_channels", "maxminavg", "offset", "delta"})
            conf->set("3_write_stats", kind, "true");
        conf->set("4_rms", "unused", "");
    } else if (type == "csplit") {
        conf->set("global", "analogue_channels", "16,1,2,3,4,5,6,7");
    } else {
        conf->set("global", "clear_analogue_channels", "1,3,5,7,9,11,13,15");
    }
    conf->set_path(type + ".conf");
    return conf;
}

void BM_ChannelCore(benchmark::State& state, const std::string& type)
{
    const auto blocks = core_stream_blocks(rate, seconds, rate);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ORV_Core_Base> core = orv_core::make(type, type, "main");
        auto units = core_stream_units(blocks, core_conf(type));
        state.ResumeTiming();

        for (const auto& unit : units)
            core->process(unit.get());

        state.PauseTiming();
        units.clear();
        core.reset();
        state.ResumeTiming();
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(seconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE(BM_ChannelCore, math, std::string("math"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChannelCore, csplit, std::string("csplit"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChannelCore, cclear, std::string("cclear"))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

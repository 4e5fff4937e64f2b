// The dynamic amplification core on one weighed event of 8 s at 512 Hz with four
// occupancy intervals, each holding a lorry whose signal is a static bump plus a 3.5 Hz
// oscillation: the four factors with the configured low-pass, and with the low-pass
// fitted to the influence-line sum, by scanning the cut-off (width fitted per bin within
// +-4 Hz) or by fitting all three parameters.
// Reports realtime_factor: recorded seconds processed per second taken, on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "orv/orv_vehicle.h"
#include "utils/convert.h"
#include "workers/orv_core_base.h"
#include "workers/orv_core_factory.h"

namespace {

constexpr unsigned rate = 512;
constexpr unsigned seconds = 8;
constexpr unsigned samples = rate * seconds;
constexpr unsigned intervals = 4;

// The weighing block: per interval a bump of 1.5 s with (signal) or without (sum) the
// oscillation, zero elsewhere.
ORV_ACQ_Data weigh_block()
{
    ORV_ACQ_Data block(rate, 1, 2, samples, ORV_ACQ_Data::no_block_number);
    block.set_timestamps({{0, Timestamp(1273671930, 0)}});
    block.a(0).set_label("sig");
    block.d(0).set_label("on");
    block.d(1).set_label("ax");
    const unsigned length = rate * 3 / 2;
    for (unsigned k = 0; k < intervals; ++k) {
        const unsigned start = k * (samples / intervals) + rate / 4;
        block.d(0).intervals().add(Intrvl<float>(float(start), float(start + length)));
        std::vector<float> sig(samples, 0.0f), sum(samples, 0.0f);
        for (unsigned i = 0; i < length; ++i) {
            const double bump = 50.0 * (1.0 - std::cos(2.0 * std::numbers::pi * i / length));
            sum[start + i] = float(bump);
            sig[start + i] = float(bump + 8.0 * std::sin(2.0 * std::numbers::pi * 3.5 * i / rate));
        }
        const std::string n = Convert::unsigned2str(k + 1, 0);
        block.a(block.add_a(1)).set_label(n + "sig");
        block.a(block.number_of_analogue_channels() - 1).v(sig);
        block.a(block.add_a(1)).set_label(n + "sum");
        block.a(block.number_of_analogue_channels() - 1).v(sum);
    }
    return block;
}

std::unique_ptr<ORV_Event> weighed_event(const ORV_ACQ_Data& block)
{
    auto event = std::make_unique<ORV_Event>(ORV_ACQ_Data(rate, 0, 0, 0, 0));
    event->diagnostics["weigh"] = block;
    for (unsigned k = 0; k < intervals; ++k) {
        ORV_Vehicle lorry;
        lorry.subclass = 61;
        lorry.vehicle_timestamp = Timestamp(1273671930 + 2 * k, 0);
        for (unsigned a = 0; a < 5; ++a)
            lorry.axles.emplace_back(float(k * (samples / intervals) + rate / 2 + 40 * a), 0.0f, 0.0f, 80.0f, 80.0f,
                                     0.1f);
        event->weighed_vehicles.push_back(lorry);
    }
    return event;
}

std::unique_ptr<ORV_Conf> daf_conf(const std::string& optimise, const std::string& variables)
{
    auto conf = std::make_unique<ORV_Conf>();
    conf->set("global", "short_name", "true");
    conf->set("global", "daf4_enabled", "true");
    conf->set("daf2", "cutoff_frequency__Hz", "2");
    conf->set("daf3", "cutoff_frequency__Hz", "2.5");
    conf->set("daf3", "width__Hz", "1");
    conf->set("daf3", "optimise", optimise);
    conf->set("daf3", "optimised_variables", variables);
    conf->set("daf4", "inverse_resolution__1/Hz", "1");
    conf->set("daf4", "coefficients", "1 1 1 0.2");
    conf->set_path("daf.conf");
    return conf;
}

std::unique_ptr<ORV_Conf> classes_conf()
{
    auto conf = std::make_unique<ORV_Conf>();
    conf->set("classes", "group_max_distance__m", "1.75");
    conf->set_path("vehicle_classes.conf");
    return conf;
}

void run_daf(benchmark::State& state, const std::string& optimise, const std::string& variables)
{
    const ORV_ACQ_Data block = weigh_block();
    std::unique_ptr<ORV_Core_Base> core = orv_core::make("daf", "daf", "main");
    {
        ORV_ORU unit;
        unit.put("conf", classes_conf());
        unit.put("conf", daf_conf(optimise, variables));
        core->process(&unit);
    }
    size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ORV_ORU unit;
        unit.put("data", weighed_event(block));
        state.ResumeTiming();
        core->process(&unit);
        state.PauseTiming();
        lines += unit["append_lines"].size();
        state.ResumeTiming();
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(seconds) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["texts_out"] = double(lines) / double(state.iterations());
}

void BM_DafConfiguredLowPass(benchmark::State& state)
{
    run_daf(state, "false", "1");
}

void BM_DafScannedCutoff(benchmark::State& state)
{
    run_daf(state, "true", "1");
}

void BM_DafFittedLowPass(benchmark::State& state)
{
    run_daf(state, "true", "3");
}

} // namespace

BENCHMARK(BM_DafConfiguredLowPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DafScannedCutoff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DafFittedLowPass)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

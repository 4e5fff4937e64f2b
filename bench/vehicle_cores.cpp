// The spacing correction and calibration cores on a one-minute event (512 Hz) holding
// 120 vehicles of two to six axles on two lanes: spacing correction with both
// corrections and the diagnostics table against twelve patterns, and calibration with
// subclass and default calibrations, temperature compensation, reclassification and
// the records of every vehicle. The counter real_time_factor is the recorded duration
// divided by the time one unit of work took.
#include "workers/orv_core_factory.h"

#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t rate = 512;
constexpr uint32_t seconds = 60;
constexpr uint32_t vehicle_count = 120;

ORV_Event minute_of_traffic()
{
    ORV_Event event(ORV_ACQ_Data(rate, 0, 0, rate * seconds, 0));
    for (uint32_t k = 0; k < vehicle_count; ++k) {
        ORV_Vehicle v;
        v.vehicle_timestamp = Timestamp(1797262805 + k / 2, (k % 2) * 500000);
        v.lane = k % 2;
        v.subclass = k % 3 == 0 ? 61 : 21;
        const uint32_t axles = 2 + k % 5;
        const float speed = 18.0f + static_cast<float>(k % 7);
        float t0 = static_cast<float>(k * rate / 2);
        for (uint32_t a = 0; a < axles; ++a) {
            v.axles.emplace_back(t0, 0.0f, 0.0f, 40.0f + static_cast<float>(a), 0.0f, 0.0f);
            const float spacing = a == 0 ? 3.6f : 1.3f + 0.01f * static_cast<float>(k % 5);
            t0 += spacing / (speed / rate);
        }
        v.set_v(speed, rate);
        v.calc_axle_distances();
        v.groups = std::string(axles, '1');
        event.vehicles.push_back(v);
    }
    event.weighed_vehicles = event.vehicles;
    return event;
}

std::unique_ptr<ORV_Conf> fix_spacings_conf()
{
    auto conf = std::make_unique<ORV_Conf>();
    conf->set("global", "spacing_correction_enabled", "true");
    conf->set("global", "max_spacing_correction__m", "0.1");
    conf->set("global", "speed_correction_enabled", "true");
    conf->set("global", "max_speed_correction__%", "5");
    conf->set("global", "write_diags", "true");
    for (unsigned n = 1; n <= 12; ++n) {
        std::string pattern = "3.6";
        for (unsigned a = 1; a < 1 + n % 6; ++a)
            pattern += ", 1.3";
        conf->set("spacings", "spacing" + std::to_string(n) + "__m", pattern);
    }
    conf->set_path("fix_spacings.conf");
    return conf;
}

std::unique_ptr<ORV_Conf> cf_conf()
{
    auto conf = std::make_unique<ORV_Conf>();
    for (const char* lane : {"1", "2"}) {
        const std::string dcf = std::string("lane") + lane + "_dcf";
        conf->set(dcf, "cf", "1.02");
        conf->set(dcf, "cf_temp_comp_enabled", "true");
        conf->set(dcf, "cf_temp_comp_temp__C", "-10, 0, 20, 40");
        conf->set(dcf, "cf_temp_comp_f", "0.98, 0.99, 1, 1.02");
        conf->set(dcf, "cf_speed_comp_enabled", "true");
        conf->set(dcf, "cf_speed_comp_speed__m/s", "5, 15, 30");
        conf->set(dcf, "cf_speed_comp_f", "1.01, 1, 0.99");
        const std::string sub = std::string("lane") + lane + "_cf1";
        conf->set(sub, "cf", "0.97");
        conf->set(sub, "subclasses", "61, 98");
        conf->set(sub, "adjust_W1", "true");
        conf->set(sub, "adjust_W1__%", "3");
    }
    conf->set_path("cf.conf");
    return conf;
}

std::unique_ptr<ORV_Conf> vehicle_classes()
{
    auto conf =
        std::make_unique<ORV_Conf>(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf->set_path("vehicle_classes.conf");
    return conf;
}

void run(benchmark::State& state, const char* type, std::unique_ptr<ORV_Conf> conf)
{
    const ORV_Event event = minute_of_traffic();
    const auto core = orv_core::make(type, type, "main");
    {
        ORV_ORU first;
        first.put("conf", std::move(conf));
        first.put("conf", vehicle_classes());
        core->process(&first);
    }
    for (auto _ : state) {
        ORV_ORU unit(new ORV_Event(event));
        core->process(&unit);
        benchmark::DoNotOptimize(unit.objects);
    }
    state.counters["real_time_factor"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FixSpacingsCore(benchmark::State& state)
{
    run(state, "fix_spacings", fix_spacings_conf());
}

void BM_CFCore(benchmark::State& state)
{
    run(state, "cf", cf_conf());
}

} // namespace

BENCHMARK(BM_FixSpacingsCore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CFCore)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

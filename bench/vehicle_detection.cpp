// The two vehicle detectors on the sample passage's shape with 16 strain channels (6 s
// at 512 Hz, two lanes): from the axle-detector channels, and from the strain channels
// with four ADMPs of four channels each, once by threshold sweep with plain averages
// and once by extremum search with smoothing, both removals and autoshift. The counter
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

std::unique_ptr<ORV_Conf> vehicle_classes()
{
    auto conf =
        std::make_unique<ORV_Conf>(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf->set_path("vehicle_classes.conf");
    return conf;
}

std::unique_ptr<ORV_Conf> ad_conf()
{
    auto conf = std::make_unique<ORV_Conf>();
    for (const char* lane : {"1", "2"}) {
        const std::string s = std::string("lane") + lane + "_ad1";
        conf->set(s, "x__m", "0");
        conf->set(s, "ch", lane[0] == '1' ? "1" : "3");
        conf->set(s, "tube_length__m", "2");
    }
    conf->set_path("vehicle_ad.conf");
    return conf;
}

std::unique_ptr<ORV_Conf> fad_conf(const bool& smoothing)
{
    auto conf = std::make_unique<ORV_Conf>();
    const char* channels[] = {"1,2,3,4", "5,6,7,8", "9,10,11,12", "13,14,15,16"};
    for (unsigned k = 0; k < 4; ++k) {
        const std::string s = "lane" + std::to_string(k / 2 + 1) + "_admp" + std::to_string(k % 2 + 1);
        conf->set(s, "ch", channels[k]);
        conf->set(s, "x__m", "9");
        conf->set(s, "trigger_above__V", "5");
        conf->set(s, "average1__m", "0.6");
        conf->set(s, "average2__m", "4");
        if (smoothing) {
            conf->set(s, "autoshift", "true");
            conf->set(s, "average1_type", "2");
            conf->set(s, "average2_type", "1");
            conf->set(s, "qmm_enabled", "true");
            conf->set(s, "qmm_min_value__%", "30");
            conf->set(s, "qmm_delta__%", "20");
            conf->set(s, "subtract_global_linear_trend_enabled", "true");
            conf->set(s, "subtract_global_linear_trend__s", "0.5");
            conf->set(s, "subtract_envelope_enabled", "true");
            conf->set(s, "subtract_envelope_below__%", "50");
            conf->set(s, "subtract_envelope_split__m", "10");
        } else {
            conf->set(s, "ats_cutoff", "5");
            conf->set(s, "ats_start__%", "10");
            conf->set(s, "ats_step__%", "10");
            conf->set(s, "ats_stop__%", "90");
            conf->set(s, "tpt_enabled", "true");
            conf->set(s, "tpt_threshold__%", "10");
        }
    }
    conf->set_path("vehicle_fad.conf");
    return conf;
}

void run(benchmark::State& state, const std::string& type, std::unique_ptr<ORV_Conf> conf)
{
    orv_sample::Passage_Options options;
    options.strain_channels = 16;
    ORV_Event passage = orv_sample::passage(options);
    // The detectors' own channels must not look like axle channels.
    for (unsigned c = 0; c < passage.acq_data.number_of_digital_channels(); ++c)
        passage.acq_data.d(c).set_label("ad" + std::to_string(c + 1));
    const auto core = orv_core::make(type, type, "main");
    {
        ORV_ORU first;
        first.put("conf", std::move(conf));
        first.put("conf", vehicle_classes());
        core->process(&first);
    }
    size_t vehicles = 0;
    for (auto _ : state) {
        ORV_ORU unit(new ORV_Event(passage));
        core->process(&unit);
        vehicles = static_cast<const ORV_Event*>(unit.data())->vehicles.size();
        benchmark::DoNotOptimize(unit.objects);
    }
    const double seconds = static_cast<double>(options.samples) / options.rate;
    state.counters["real_time_factor"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["vehicles"] = static_cast<double>(vehicles);
}

void BM_VehicleAd(benchmark::State& state)
{
    run(state, "vehicle_ad", ad_conf());
}
BENCHMARK(BM_VehicleAd)->Unit(benchmark::kMicrosecond);

void BM_VehicleFadSweep(benchmark::State& state)
{
    run(state, "vehicle_fad", fad_conf(false));
}
BENCHMARK(BM_VehicleFadSweep)->Unit(benchmark::kMicrosecond);

void BM_VehicleFadSmoothedExtrema(benchmark::State& state)
{
    run(state, "vehicle_fad", fad_conf(true));
}
BENCHMARK(BM_VehicleFadSmoothedExtrema)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

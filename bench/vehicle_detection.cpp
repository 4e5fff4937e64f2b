// The two vehicle detectors, each on events of one passage (6 s at 512 Hz) and of the
// same passage followed by quiet road, 4 and 16 times as long (the strain-channel
// detector also 64 times, so that its cost per recorded second can be compared at 16
// and 64 times and shows whether it stays linear in the length): from the axle-detector
// channels of the sample passage, and from 16 strain channels of axle-detecting
// measurement points (two lanes with two vehicles each, 1 s apart) with four ADMPs of
// four channels each, once by threshold sweep with plain averages and segments and once
// by extremum search with smoothing, both removals and autoshift. The counter
// real_time_factor is the recorded duration divided by the time one unit of work took;
// vehicles and planned are the vehicles found and those the passage holds.
#include "workers/orv_core_factory.h"

#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "axle_strain_passage.h"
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

// Four ADMPs of four channels, two per lane, at the measurement points (x = 0). Set as
// an engineer would for this traffic: the trigger lies above the noise (at most 1.5 %
// of the largest axle's peak, 1.4 V) and below the lightest axle's peak (about 5 V); the
// short average (0.3 m) smooths the noise within an axle's peak (1.2 m wide), the long
// one (3 m) spans a peak and its surroundings; the segmentation threshold of the sweep
// and the floor and hysteresis of the extremum search lie below a light car's share of
// a truck's peak (about 8 %), since both follow the largest peak of the lane.
std::unique_ptr<ORV_Conf> fad_conf(const bool& smoothing)
{
    auto conf = std::make_unique<ORV_Conf>();
    const char* channels[] = {"1,2,3,4", "5,6,7,8", "9,10,11,12", "13,14,15,16"};
    for (unsigned k = 0; k < 4; ++k) {
        const std::string s = "lane" + std::to_string(k / 2 + 1) + "_admp" + std::to_string(k % 2 + 1);
        conf->set(s, "ch", channels[k]);
        conf->set(s, "x__m", "0");
        conf->set(s, "trigger_above__V", "3");
        conf->set(s, "average1__m", "0.3");
        conf->set(s, "average2__m", "3");
        if (smoothing) {
            conf->set(s, "autoshift", "true");
            conf->set(s, "average1_type", "2");
            conf->set(s, "average2_type", "1");
            conf->set(s, "qmm_enabled", "true");
            conf->set(s, "qmm_min_value__%", "5");
            conf->set(s, "qmm_delta__%", "3");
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
            conf->set(s, "tpt_threshold__%", "5");
        }
    }
    conf->set_path("vehicle_fad.conf");
    return conf;
}

// Runs the core on copies of the passage; the counters give the real-time factor and
// the vehicles found against the vehicles planned (list A of the passage).
void run(benchmark::State& state, const std::string& type, std::unique_ptr<ORV_Conf> conf, const ORV_Event& passage)
{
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
    const double seconds =
        static_cast<double>(passage.acq_data.number_of_samples()) / passage.acq_data.sampling_rate();
    state.counters["real_time_factor"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["vehicles"] = static_cast<double>(vehicles);
    state.counters["planned"] = static_cast<double>(passage.vehicles.size());
}

// The sample passage made state.range(0) times longer (quiet after the vehicles).
void BM_VehicleAd(benchmark::State& state)
{
    orv_sample::Passage_Options options;
    options.strain_channels = 16;
    options.samples *= static_cast<unsigned>(state.range(0));
    ORV_Event passage = orv_sample::passage(options);
    // The detectors' own channels must not look like axle channels.
    for (unsigned c = 0; c < passage.acq_data.number_of_digital_channels(); ++c)
        passage.acq_data.d(c).set_label("ad" + std::to_string(c + 1));
    run(state, "vehicle_ad", ad_conf(), passage);
}
BENCHMARK(BM_VehicleAd)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

// The two-lane detection passage made state.range(0) times longer.
void BM_VehicleFadSweep(benchmark::State& state)
{
    run(state, "vehicle_fad", fad_conf(false),
        Axle_Strain_Passage::two_lanes(static_cast<unsigned>(state.range(0))).event());
}
BENCHMARK(BM_VehicleFadSweep)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_VehicleFadSmoothedExtrema(benchmark::State& state)
{
    run(state, "vehicle_fad", fad_conf(true),
        Axle_Strain_Passage::two_lanes(static_cast<unsigned>(state.range(0))).event());
}
BENCHMARK(BM_VehicleFadSmoothedExtrema)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

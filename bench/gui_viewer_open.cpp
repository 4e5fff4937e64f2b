// Opening a large event in the viewer: 16 analogue channels of 1,843,200 samples (an
// hour at 512 Hz) named as a station names them, from a compressed event file, into a
// frame of the graph, drawn once, as File|Open does it. The reference is what the
// library needs for the same file, the open (file store and event), plus one reduced
// redraw of the graph that already shows the event.
//
// BM_ViewerOpen reports, besides its time:
//   x_reference         its fastest open over the fastest reference (aim: <= 1.3)
//   peak_heap_x_samples the most heap one open held above what it started with, as a
//                       multiple of the event's sample bytes (16 x 1,843,200 x 4): the
//                       frame's own event stays, and the working copy on display and the
//                       frame's block of logical channels share its samples; the file's
//                       compressed form is inflated from the file through a small input
//                       buffer, never whole on the heap (aim: <= 1.5)
#include "app/eventviewermain.h"
#include "orv/orv_fs.h"
#include "orv/orv_packed_object.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gui_bench_main.h"
#include "heap_accounting.h"
#include "seconds.h"
#include "sine_block.h"

namespace {

constexpr double kSampleBytes = double(kChannels) * kSamples * sizeof(float);

std::string written; // the event file, once made

const std::string& EventFile()
{
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("viewer-open-" + std::to_string(::getpid()) + ".event")).string();
        const ORV_ACQ_Data data =
            SineBlock([](unsigned c) { return (c < 9 ? "w0" : "w") + std::to_string(c + 1); });
        ORV_FS(true).write_object(file, ORV_Event(data), false);
        written = file;
        return file;
    }();
    return path;
}

void Size(TfrmEventViewerMain& w)
{
    w.resize(1800, 600);
    vcl::Realign(&w);
}

void BM_ViewerOpen(benchmark::State& state)
{
    const std::string& file = EventFile();

    // The reference: the library's open, and one redraw of a graph showing the event.
    TfrmEventViewerMain shown(nullptr, {});
    Size(shown);
    shown.LoadFiles({file});
    const auto referenceOpen = [&] {
        const ORV_Event event(ORV_FS(true).read_object(file));
        benchmark::DoNotOptimize(event.acq_data.number_of_samples());
        shown.frameXYGraph->draw();
    };

    TfrmEventViewerMain w(nullptr, {});
    Size(w);
    static const double peak = [&] {
        const long long before = heapNow.load();
        heapPeak.store(before);
        w.LoadFiles({file});
        const double held = static_cast<double>(heapPeak.load() - before);
        w.frameXYGraph->clear();
        return held;
    }();
    state.counters["peak_heap_x_samples"] = peak / kSampleBytes;

    // The open and the reference in turn in every round, so that a busy machine weighs
    // on them alike; the fastest of each counts.
    double open = 1e300;
    double reference = 1e300;
    for (auto _ : state) {
        open = std::min(open, Seconds([&] { w.LoadFiles({file}); }));
        state.PauseTiming();
        w.frameXYGraph->clear();
        reference = std::min(reference, Seconds(referenceOpen));
        state.ResumeTiming();
    }
    if (state.iterations() > 0)
        state.counters["x_reference"] = open / reference;
}

BENCHMARK(BM_ViewerOpen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int rc = RunGuiBenchmarks(argc, argv);
    if (!written.empty())
        std::filesystem::remove(written);
    return rc;
}

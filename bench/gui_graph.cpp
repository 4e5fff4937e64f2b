// Redrawing the viewer's channel graph: 16 channels of 1,843,200 samples (an hour at
// 512 Hz each) into a graph 800, 1,600 and 3,200 pixels wide, with reduction on,
// against the floor of that work: the smallest and the largest value of every trace in
// every pixel column, in one vectorised pass (column_floor.h).
//
// Two paths: BM_RedrawLineTo gives the graph one sample at a time (the FFT and filter
// window's path and the graph's public point API), BM_RedrawLinesTo gives it each
// trace whole (the graph frame's path).
//
// Each reports, besides its time:
//   x_floor          its fastest redraw over the fastest floor pass, the two timed in
//                    turn in the same loop (aim: <= 3 for LineTo, <= 2 for LinesTo)
//   peak_heap_bytes  the most heap the first redraw held above what it started with
//                    (the reductions of all channels; it follows the width, not the
//                    number of samples)
//   peak_rss_bytes   the growth of the process's peak resident memory over that
//                    redraw (0 where the peak cannot be reset)
#include "components/uxymultigraph.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "column_floor.h"
#include "gui_bench_main.h"
#include "heap_accounting.h"
#include "seconds.h"

namespace {

constexpr int kChannels = 16;
constexpr int kSamples = 1843200;
constexpr int kHeight = 400;

const std::vector<std::vector<float>>& Channels()
{
    static const std::vector<std::vector<float>> channels = [] {
        std::vector<std::vector<float>> c(kChannels, std::vector<float>(kSamples));
        for (int ch = 0; ch < kChannels; ++ch)
            for (int i = 0; i < kSamples; ++i)
                c[ch][i] = static_cast<float>(std::sin(i * 0.001 * (ch + 1)) * 3.0 + std::sin(i * 0.37) * 0.2 + ch * 0.1);
        return c;
    }();
    return channels;
}

float Floor(int width)
{
    static std::vector<float> extremes;
    return ColumnFloor(Channels(), 0, kSamples, static_cast<size_t>(width), extremes);
}

enum class Path { lineTo, linesTo };

template <Path path>
void Redraw(TXYMultiGraph& graph)
{
    const auto& channels = Channels();
    graph.Clear();
    graph.BeginUpdate(0, 0);
    for (int ch = 0; ch < kChannels; ++ch) {
        const std::vector<float>& s = channels[ch];
        graph.MoveTo(0, s[0], ch);
        if constexpr (path == Path::lineTo)
            for (int k = 1; k < kSamples; ++k)
                graph.LineTo(k, s[k], ch);
        else
            graph.LinesTo(1.0, std::span<const float>(s).subspan(1), 0, ch);
    }
    graph.EndUpdate();
}

long long ProcStatusBytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + std::string(key).size()) * 1024;
    return 0;
}

bool ResetPeakRss()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

void BM_Floor(benchmark::State& state)
{
    Channels();
    const int width = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Floor(width));
    state.SetItemsProcessed(state.iterations() * kChannels * kSamples);
}

template <Path path>
void BM_Redraw(benchmark::State& state)
{
    Channels();
    const int width = static_cast<int>(state.range(0));
    QWidget window;
    TXYMultiGraph graph(&window);
    graph.SetWidth(width + 2);
    graph.SetHeight(kHeight + 2);
    graph.SetNGraphs(kChannels);
    graph.SetXMin(0);
    graph.SetXMax(kSamples);
    graph.SetYMin(-5);
    graph.SetYMax(5);
    graph.SetReductionType(rtSimple);

    // The first redraw at this width, cold: what it holds at its peak. (The
    // benchmark may run this function more than once; later graphs reuse memory.)
    const auto [peakHeap, peakRss] = [&] {
        const bool rssReset = ResetPeakRss();
        const long long rssBefore = ProcStatusBytes("VmRSS:");
        const long long heapBefore = heapNow.load();
        heapPeak.store(heapBefore);
        Redraw<path>(graph);
        const long long heap = heapPeak.load() - heapBefore;
        const long long rss = rssReset ? ProcStatusBytes("VmHWM:") - rssBefore : 0;
        return std::pair<double, double>(static_cast<double>(heap), static_cast<double>(rss));
    }();
    state.counters["peak_heap_bytes"] = peakHeap;
    state.counters["peak_rss_bytes"] = peakRss;

    double floor = 1e300;
    double redraw = 1e300;
    for (auto _ : state) {
        floor = std::min(floor, ThreadSeconds([&] { benchmark::DoNotOptimize(Floor(width)); }));
        redraw = std::min(redraw, ThreadSeconds([&] { Redraw<path>(graph); }));
    }
    state.SetItemsProcessed(state.iterations() * kChannels * kSamples);

    if (state.iterations() > 0) {
        state.counters["x_floor"] = redraw / floor;
        state.counters["redraw_ms"] = redraw * 1e3;
        state.counters["floor_ms"] = floor * 1e3;
    }
}

void BM_RedrawLineTo(benchmark::State& state)
{
    BM_Redraw<Path::lineTo>(state);
}

void BM_RedrawLinesTo(benchmark::State& state)
{
    BM_Redraw<Path::linesTo>(state);
}

BENCHMARK(BM_Floor)->Arg(800)->Arg(1600)->Arg(3200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawLineTo)->Arg(800)->Arg(1600)->Arg(3200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawLinesTo)->Arg(800)->Arg(1600)->Arg(3200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}

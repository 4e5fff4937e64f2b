// Redrawing the viewer's channel graph: 16 channels of 1,843,200 samples (an hour at
// 512 Hz each) into a graph 800, 1,600 and 3,200 pixels wide, with reduction on,
// against the floor of that work: the smallest and the largest value of every trace in
// every pixel column, in one vectorised pass (column_floor.h).
//
// Three paths:
//   BM_RedrawLinesTo       each trace whole at x = k (the graph frame's path)
//   BM_RedrawSteppedRuns   x = i * step with the step of a 512 Hz rate, each trace
//                          given whole to the stepped LinesTo (the FFT and filter
//                          window's path for its three signal traces). Its
//                          gathered_x_floor is the same with the values gathered
//                          into chunks of 4,096 first and each chunk given to the
//                          stepped LinesTo, as the window does with values it
//                          computes (its logarithmic spectrum)
//   BM_RedrawLineTo        one LineTo per sample: the graph's public point API. It
//                          cannot come near the floor: every call has to convert its
//                          point, check the trace, compare x with both column edges,
//                          check the room of its buffer and store the value, about a
//                          nanosecond a call here, where the floor spends about an
//                          eighth of one on a sample. bare_call_x_floor is that
//                          minimum alone (a loop of such calls that do nothing else)
//                          over the floor: the limit of any one-call-per-sample path.
//                          (Keeping the buffer's count in the caller's registers
//                          instead of memory measured no faster.)
//
// Each reports, besides its time:
//   x_floor          its fastest redraw over the fastest floor pass, the two timed in
//                    turn in the same loop (aim: <= 2 for LinesTo, <= 3 for the
//                    stepped runs; none for LineTo, see above)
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
#include <cstdint>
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

enum class Path { lineTo, linesTo, steppedRuns, steppedChunks };

// The stepped path's x = i * kStep.
constexpr double kStep = 1.0 / 512;
constexpr size_t kChunk = 4096;

template <Path path>
void Redraw(TXYMultiGraph& graph)
{
    const auto& channels = Channels();
    graph.Clear();
    graph.BeginUpdate(0, 0);
    for (int ch = 0; ch < kChannels; ++ch) {
        const std::vector<float>& s = channels[ch];
        graph.MoveTo(0, s[0], ch);
        if constexpr (path == Path::lineTo) {
            for (int k = 1; k < kSamples; ++k)
                graph.LineTo(k, s[k], ch);
        } else if constexpr (path == Path::linesTo) {
            graph.LinesTo(1.0, std::span<const float>(s).subspan(1), 0, ch);
        } else if constexpr (path == Path::steppedRuns) {
            graph.LinesTo(1, kStep, std::span<const float>(s).subspan(1), ch);
        } else {
            float chunk[kChunk];
            for (size_t i = 1; i < kSamples; i += kChunk) {
                const size_t m = std::min(kChunk, kSamples - i);
                for (size_t k = 0; k < m; ++k)
                    chunk[k] = s[i + k];
                graph.LinesTo(i, kStep, std::span<const float>(chunk, m), ch);
            }
        }
    }
    graph.EndUpdate();
}

// The least a call per sample does on the way into a column's buffer: check the
// trace, compare x with the column's edges, check the room and store the value, with
// the buffer's state in memory, as it must be between calls. When a check fails, an
// out-of-line call empties the buffer and moves on to the column of x.
class BareCalls {
public:
    explicit BareCalls(int width) : FScale(width / static_cast<double>(kSamples)) {}

    void Call(double X, double Y, int ID)
    {
        if (ID == FID && X >= FLo && X < FHi && FCount < kRoom) {
            FValues[FCount++] = Y;
            return;
        }
        Elsewhere(X, Y, ID);
    }
    double Sum() const { return FSum; }

private:
    static constexpr int32_t kRoom = 256;
    [[gnu::noinline]] void Elsewhere(double X, double Y, int ID)
    {
        FSum += FValues[0] + FValues[FCount - 1];
        const double column = std::floor(X * FScale);
        FID = ID;
        FLo = column / FScale;
        FHi = (column + 1) / FScale;
        FValues[0] = Y;
        FCount = 1;
    }

    double FScale;
    int FID = -1;
    int32_t FCount = 0;
    double FLo = 0, FHi = 0, FSum = 0;
    double FValues[kRoom] = {};
};

double BareCallsOverAllSamples(int width)
{
    BareCalls calls(width);
    for (int ch = 0; ch < kChannels; ++ch) {
        const std::vector<float>& s = Channels()[ch];
        for (int k = 0; k < kSamples; ++k)
            calls.Call(k, s[k], ch);
    }
    calls.Call(-1, 0, -1);
    return calls.Sum();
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
    graph.SetXMax(path == Path::steppedRuns ? kSamples * kStep : kSamples);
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
    double extra = 1e300; // bare calls or gathered chunks
    for (auto _ : state) {
        floor = std::min(floor, ThreadSeconds([&] { benchmark::DoNotOptimize(Floor(width)); }));
        redraw = std::min(redraw, ThreadSeconds([&] { Redraw<path>(graph); }));
        if constexpr (path == Path::lineTo)
            extra = std::min(extra, ThreadSeconds([&] { benchmark::DoNotOptimize(BareCallsOverAllSamples(width)); }));
        if constexpr (path == Path::steppedRuns)
            extra = std::min(extra, ThreadSeconds([&] { Redraw<Path::steppedChunks>(graph); }));
    }
    state.SetItemsProcessed(state.iterations() * kChannels * kSamples);

    if (state.iterations() > 0) {
        state.counters["x_floor"] = redraw / floor;
        if constexpr (path == Path::lineTo)
            state.counters["bare_call_x_floor"] = extra / floor;
        if constexpr (path == Path::steppedRuns)
            state.counters["gathered_x_floor"] = extra / floor;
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

void BM_RedrawSteppedRuns(benchmark::State& state)
{
    BM_Redraw<Path::steppedRuns>(state);
}

BENCHMARK(BM_Floor)->Arg(800)->Arg(1600)->Arg(3200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawLineTo)->Arg(800)->Arg(1600)->Arg(3200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawLinesTo)->Arg(800)->Arg(1600)->Arg(3200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawSteppedRuns)->Arg(800)->Arg(1600)->Arg(3200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}

// One change of the cut-off in the FFT and filter window on a 2^20-sample signal: the
// forward transform, the filter, the inverse transform and the redraw of the three
// signal traces and the spectrum. The yardstick is what any such change has to do at
// least: one forward transform of the signal plus one reduced redraw of the same points
// (the three traces and the spectrum) in the same graphs, each trace given to the graph
// in one bulk call.
//
// CutoffChange reports, besides its time:
//   x_transform_and_redraw  its fastest change over the fastest yardstick (aim: <= 5)
//   change_ms, yardstick_ms the two fastest times
// (the reported time per iteration holds one change and one yardstick)
#include "app/frames/orvel_f_fft_filter.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <vector>

#include "gui_bench_main.h"
#include "seconds.h"

namespace {

constexpr size_t kSamples = size_t{1} << 20;
constexpr unsigned kRate = 512;

const std::vector<float>& Signal()
{
    static const std::vector<float> signal = [] {
        std::vector<float> s(kSamples);
        for (size_t i = 0; i < kSamples; ++i)
            s[i] = static_cast<float>(std::sin(i * 0.013) * 3.0 + std::sin(i * 0.71) * 0.4 + 1.5);
        return s;
    }();
    return signal;
}

// The polyline through (i * step, v[i]), the points after the first in one bulk call:
// the fastest way the graph offers.
void DrawPolyline(TXYMultiGraph* graph, int id, const std::vector<float>& v, double step)
{
    graph->MoveTo(0, v[0], id);
    graph->LinesTo(1, step, std::span<const float>(v).subspan(1), id);
}

// One forward transform and one reduced redraw of the window's points.
void Yardstick(TframeFFTFilter& form, const std::vector<float>& filtered, const std::vector<float>& difference,
               const std::vector<float>& spectrum)
{
    ORV_FFT_Filter transform;
    transform.fft(Signal(), kRate, 0.0f, ORV_FFT_Filter::kNoWindow, ORV_FFT_Filter::kNoWindow);
    benchmark::DoNotOptimize(transform);
    const double step = 1.0 / kRate;
    form.XYSignals->Clear();
    form.XYSignals->BeginUpdate();
    DrawPolyline(form.XYSignals, 0, Signal(), step);
    DrawPolyline(form.XYSignals, 1, filtered, step);
    DrawPolyline(form.XYSignals, 2, difference, step);
    form.XYSignals->EndUpdate();
    form.XYSpectrum->BeginUpdate();
    DrawPolyline(form.XYSpectrum, 0, spectrum, transform.df());
    form.XYSpectrum->EndUpdate();
}

void BM_CutoffChange(benchmark::State& state)
{
    TframeFFTFilter form(nullptr);
    form.resize(1600, 600);
    form.set_signal(Signal(), kRate);
    form.draw_graphs();

    const std::vector<float> filtered = form.filtered_samples;
    std::vector<float> difference(kSamples);
    for (size_t i = 0; i < kSamples; ++i)
        difference[i] = Signal()[i] - filtered[i];
    const std::vector<float> spectrum = form.display_transform.psd();
    // Both measured in turn in every round, so that a busy machine weighs on them alike;
    // the fastest of each counts.
    double yardstick = 1e300;
    double change = 1e300;
    bool high = false;
    for (auto _ : state) {
        high = !high;
        change = std::min(change, Seconds([&] { form.edtLPF->SetText(high ? QStringLiteral("20") : QStringLiteral("10")); }));
        yardstick = std::min(yardstick, Seconds([&] { Yardstick(form, filtered, difference, spectrum); }));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSamples));
    if (state.iterations() > 0) {
        state.counters["x_transform_and_redraw"] = change / yardstick;
        state.counters["change_ms"] = change * 1e3;
        state.counters["yardstick_ms"] = yardstick * 1e3;
    }
}

BENCHMARK(BM_CutoffChange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}

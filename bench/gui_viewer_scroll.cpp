// Scrolling the viewer's graph: a frame of 16 analogue channels of 3,686,400 samples
// (two hours at 512 Hz), a graph about 1,600 pixels wide, and one step of the x scroll
// bar by a whole screen width (its large change), which redraws every channel over
// the samples now in view. The reference is the floor of that redraw: the smallest
// and the largest value of every channel in every pixel column of the samples in
// view, in one vectorised pass (column_floor.h).
//
// The samples in view: right after opening, the frame shows the whole block, where
// there is nothing to scroll; a step needs a narrower view. The aim (a step within
// 3x the floor) is set for screens that show a stretch of the recording with many
// samples per pixel column: 460,800 samples (a quarter of an hour, about 280 per
// column) and 1,843,200 (an hour, about 1,100 per column). A step also paints every
// pixel column of every trace, fills and shows the whole picture and moves the
// scroll bar: a fixed cost per redraw, whatever the span. The narrower spans show
// it: 51,200 samples (100 s) and 5,120 (10 s, the span the frame sets for stored
// data), where the floor takes well under a millisecond and the ratio measures that
// fixed cost rather than the samples.
//
// BM_ScrollOneScreen/<span> (the samples in view per channel) reports, besides its time
// (one step, one floor pass and one redraw by the graph alone):
//   x_floor       its fastest step over the fastest floor pass over the samples in
//                 view (aim: <= 3 at 460,800 and 1,843,200)
//   x_graph_only  its fastest step over the fastest redraw of the same samples by the
//                 graph alone (pass, end): the frame's own share of the step
//   step_us, floor_us  the fastest step and the fastest floor pass in microseconds
//   image_width   the graph's image width in pixels
#include "app/frames/orvel_f_framexygraph.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "column_floor.h"
#include "gui_bench_main.h"
#include "seconds.h"
#include "sine_block.h"

namespace {

constexpr unsigned kRecorded = 2 * kSamples;

ORV_Event MakeEvent()
{
    ORV_Event event;
    // No logical block.
    event.acq_data = SineBlock([](unsigned c) { return std::string("c").append(std::to_string(c + 1)); }, kRecorded);
    return event;
}

void BM_ScrollOneScreen(benchmark::State& state)
{
    const auto span = static_cast<unsigned>(state.range(0));
    QWidget window;
    window.resize(1800, 600);
    auto* frame = new TframeXYGraph(&window);
    frame->SetBounds(0, 0, 1800, 600);
    window.show();
    QApplication::processEvents();
    frame->chkAutoY->SetChecked(false);
    frame->add_event(MakeEvent());
    frame->XY->SetYMax(4);
    frame->XY->SetYMin(-4);
    frame->set_span(span);
    frame->update_x_navigation(false, 0);

    // The samples of the block, for the floor pass over the window in view.
    std::vector<std::vector<float>> channels;
    for (unsigned c = 0; c < kChannels; ++c)
        channels.push_back(frame->model().view()->a(c).v(false));
    const auto columns = static_cast<size_t>(frame->XY->GetImageWidth());
    std::vector<float> extremes;
    const auto floorPass = [&](unsigned first) { return ColumnFloor(channels, first, span, columns, extremes); };

    // The graph alone drawing the same samples: what the step costs beyond the frame.
    // A reduced pass paints the whole picture at its end, so no clear comes first.
    const auto graphOnly = [&](unsigned first) {
        TXYMultiGraph* xy = frame->XY;
        xy->BeginUpdate(0, 0);
        for (unsigned c = 0; c < kChannels; ++c) {
            const std::vector<float>& s = channels[c];
            xy->MoveTo(first, s[first], static_cast<int>(c));
            xy->LinesTo(first + 1.0, std::span<const float>(s).subspan(first + 1, span - 1), 0, static_cast<int>(c));
        }
        xy->EndUpdate();
    };

    const int step = frame->sbX->GetLargeChange();
    const int max = frame->sbX->GetMax();
    int position = 0;
    double floor = 1e300;
    double scroll = 1e300;
    double graph = 1e300;
    for (auto _ : state) {
        position = position + step <= max ? position + step : 0;
        const int at = position;
        // The step first, so that the pass, not the step, finds the samples in cache.
        scroll = std::min(scroll, ThreadSeconds([&] { frame->sbX->SetPosition(at); }));
        floor = std::min(floor, ThreadSeconds([&] { benchmark::DoNotOptimize(floorPass(static_cast<unsigned>(at))); }));
        graph = std::min(graph, ThreadSeconds([&] { graphOnly(static_cast<unsigned>(at)); }));
    }
    state.SetItemsProcessed(state.iterations() * kChannels * span);
    if (state.iterations() > 0) {
        state.counters["x_floor"] = scroll / floor;
        state.counters["x_graph_only"] = scroll / graph;
        state.counters["step_us"] = scroll * 1e6;
        state.counters["floor_us"] = floor * 1e6;
    }
    state.counters["image_width"] = frame->XY->GetImageWidth();
}

BENCHMARK(BM_ScrollOneScreen)->Arg(5120)->Arg(51200)->Arg(460800)->Arg(1843200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}

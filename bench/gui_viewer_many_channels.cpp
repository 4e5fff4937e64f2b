// Opening a block of very many channels (an optical file of one header line and a few
// rows, or a packed event of as many channels) into a fresh graph frame: the frame makes
// one label per channel in its strip, and the strip's scroll box takes them in. The cost
// must grow with the number of channels, not with its square, both into a window not
// shown yet (the files the viewer is started with) and into a window on the screen
// (File > Open), where every new label is also painted once.
//
// BM_ManyChannelsOpen/N (window not shown) and BM_ManyChannelsOpenShown/N (window shown)
// open a block of N channels of three samples each, with the events the open leaves
// behind handled (the painting among them), and report, besides their time:
//   us_per_channel   CPU microseconds per channel
//   x_8000           (N = 32000 only) its time over that of the block of 8,000 channels,
//                    opened alternately in the same run (aim: near 4, which is linear)
#include "app/frames/orvel_f_framexygraph.h"
#include "components/ulog.h"
#include "orv/orv_event.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui_bench_main.h"
#include "seconds.h"

namespace {

ORV_Event Block(unsigned channels)
{
    constexpr unsigned kSamples = 3;
    ORV_Event event(ORV_ACQ_Data(512, channels, 0, kSamples, 7));
    event.acq_data.set_timestamp(0, Timestamp(1273671930, 0));
    for (unsigned c = 0; c < channels; ++c) {
        event.acq_data.a(c).v(std::vector<float>{float(c), float(c) + 1, float(c) + 2});
        event.acq_data.a(c).set_label("s" + std::to_string(c));
    }
    return event;
}

// CPU seconds of one open into a new frame of the window; the frame goes afterwards.
double SecondsToOpen(QWidget& window, const ORV_Event& event)
{
    auto* frame = new TframeXYGraph(&window);
    frame->SetBounds(0, 0, 800, 400);
    QApplication::processEvents();
    const double t = ThreadSeconds([&] {
        frame->add_event(event);
        QApplication::processEvents();
    });
    benchmark::DoNotOptimize(frame->labels().size());
    delete frame;
    QApplication::processEvents();
    return t;
}

void ManyChannelsOpen(benchmark::State& state, bool shown)
{
    const unsigned channels = static_cast<unsigned>(state.range(0));
    const ORV_Event event = Block(channels);
    const ORV_Event base = channels == 32000 ? Block(8000) : ORV_Event();
    QWidget window;
    window.resize(800, 400);
    if (shown) {
        window.show();
        QApplication::processEvents();
    }
    double seconds = 0;
    double base_seconds = 0;
    for (auto _ : state) {
        const double t = SecondsToOpen(window, event);
        seconds += t;
        state.SetIterationTime(t);
        if (channels == 32000)
            base_seconds += SecondsToOpen(window, base);
    }
    state.counters["us_per_channel"] = seconds * 1e6 / (double(channels) * double(state.iterations()));
    if (channels == 32000)
        state.counters["x_8000"] = seconds / base_seconds;
}
void BM_ManyChannelsOpen(benchmark::State& state)
{
    ManyChannelsOpen(state, false);
}
BENCHMARK(BM_ManyChannelsOpen)->Arg(8000)->Arg(32000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ManyChannelsOpenShown(benchmark::State& state)
{
    ManyChannelsOpen(state, true);
}
BENCHMARK(BM_ManyChannelsOpenShown)->Arg(8000)->Arg(32000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Whatever the open logs goes to a file of its own, removed afterwards.
    const std::string log =
        (std::filesystem::temp_directory_path() / ("many-channels-" + std::to_string(::getpid()) + ".log")).string();
    LogSetDefaultFileName(log);
    const int rc = RunGuiBenchmarks(argc, argv);
    std::filesystem::remove(log);
    return rc;
}

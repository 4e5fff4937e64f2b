// Reading an optical sensor file of ordinary shape: one header line of 30 labels, then
// rows that hold a time and a value for every label. Such a file pads no column, so
// what guards the reader against files whose columns would be padded beyond the
// process's memory must cost it nothing.
//
// BM_OpticalFullRows/N reads a file of N full rows and reports, besides its time (the
// reading thread's processor time, so that other work on the machine counts little):
//   ns_per_row   nanoseconds per row
//   MB_per_s     megabytes of file read per second
#include "app/opticalfile.h"

#include "seconds.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kLabels = 30;

// A file of one header line of kLabels labels and `rows` rows of values, 512 rows to
// the second.
std::string FullRowFile(int rows)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("optical-rows-" + std::to_string(::getpid()) + "-" + std::to_string(rows) + ".txt"))
                                 .string();
    std::ofstream out(path);
    out << "Timestamp";
    for (int i = 0; i < kLabels; ++i)
        out << " CH" << i;
    out << "\n";
    char line[64];
    for (int r = 0; r < rows; ++r) {
        const int second = r / 512;
        std::snprintf(line, sizeof line, "01/01/2010 %02d:%02d:%02d.%03d", second / 3600 % 24, second / 60 % 60,
                      second % 60, r % 512 * 1000 / 512);
        out << line;
        for (int i = 0; i < kLabels; ++i) {
            std::snprintf(line, sizeof line, " %.3f", (r % 1000) * 0.125 - i * 1.5);
            out << line;
        }
        out << "\n";
    }
    return path;
}

void BM_OpticalFullRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::string file = FullRowFile(rows);
    const double bytes = static_cast<double>(std::filesystem::file_size(file));
    double seconds = 0;
    for (auto _ : state) {
        OpticalFileResult r;
        const double t = ThreadSeconds([&] { r = read_optical_file(file); });
        if (!r.event || r.event->acq_data.a(0).v(false).size() != static_cast<size_t>(rows)) {
            state.SkipWithError(("not read whole: " + r.message).c_str());
            break;
        }
        seconds += t;
        state.SetIterationTime(t);
    }
    if (seconds > 0) {
        state.counters["ns_per_row"] = seconds * 1e9 / (double(rows) * double(state.iterations()));
        state.counters["MB_per_s"] = bytes * double(state.iterations()) / seconds / 1e6;
    }
    std::remove(file.c_str());
}
BENCHMARK(BM_OpticalFullRows)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

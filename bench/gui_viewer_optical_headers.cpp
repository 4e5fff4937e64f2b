// Reading an optical sensor file made of header lines: each header line adds its labels
// as further channels, so a file of many header lines has as many channels. The cost
// must grow with the file, not with the square of its header lines.
//
// BM_OpticalHeaderLines/N reads a file of N header lines of three labels each, then
// one row, and reports, besides its time:
//   us_per_header   microseconds per header line
//   x_10000         (N = 40000 only) its time over that of the file of 10,000 header
//                   lines, read alternately in the same run (aim: <= 6; 4 is linear)
#include "app/opticalfile.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A file of `headers` header lines, three new labels each, and one row of values.
std::string HeaderFile(int headers)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("optical-headers-" + std::to_string(::getpid()) + "-" + std::to_string(headers) + ".txt"))
                                 .string();
    std::ofstream out(path);
    for (int i = 0; i < headers; ++i)
        out << "Timestamp A" << i << " B" << i << " C" << i << "\n";
    out << "01/01/2010 00:00:00 1 2 3\n";
    return path;
}

double SecondsToRead(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    const OpticalFileResult r = read_optical_file(path);
    benchmark::DoNotOptimize(r.event.has_value());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpticalHeaderLines(benchmark::State& state)
{
    const int headers = static_cast<int>(state.range(0));
    const std::string file = HeaderFile(headers);
    const std::string base = headers == 40000 ? HeaderFile(10000) : std::string();
    double seconds = 0;
    double base_seconds = 0;
    for (auto _ : state) {
        const double t = SecondsToRead(file);
        seconds += t;
        state.SetIterationTime(t);
        if (!base.empty())
            base_seconds += SecondsToRead(base);
    }
    state.counters["us_per_header"] = seconds * 1e6 / (double(headers) * double(state.iterations()));
    if (!base.empty())
        state.counters["x_10000"] = seconds / base_seconds;
    std::remove(file.c_str());
    if (!base.empty())
        std::remove(base.c_str());
}
BENCHMARK(BM_OpticalHeaderLines)->Arg(10000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

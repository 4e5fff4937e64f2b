// Reading an optical sensor file of ordinary shape: one header line of 30 labels, then
// rows that hold a time and a value for every label. Such a file pads no column, so
// what guards the reader against files whose columns would be padded beyond the
// process's memory must cost it nothing.
//
// BM_OpticalFullRows/N reads a file of N full rows and reports, besides its time (the
// reading thread's processor time, so that other work on the machine counts little):
//   ns_per_row   nanoseconds per row
//   MB_per_s     megabytes of file read per second
//   proc_reads   files of /proc opened per read (the memory guard's measurements)
//
// BM_OpticalSparseRows/N reads a file of 200 labels and N rows, every 200th row full and
// the others empty, whose columns are padded and grow as the rows come: its samples take
// 4 x 200 x N bytes. It reports ns_per_row and proc_reads, which should grow with the
// logarithm of N, not with N.
#include "app/opticalfile.h"

#include "seconds.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::atomic<long> proc_opens{0};

} // namespace

// Counts the files of /proc this program opens through the C library's stream.
extern "C" FILE* fopen(const char* path, const char* mode)
{
    using Open = FILE* (*)(const char*, const char*);
    static const Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "fopen"));
    if (path != nullptr && std::strncmp(path, "/proc/", 6) == 0)
        ++proc_opens;
    return real(path, mode);
}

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

// Reads the file once an iteration, each read timed and checked to give `rows` rows, and
// sets ns_per_row and proc_reads; returns the seconds of all reads (0 when one failed).
double ReadEachIteration(benchmark::State& state, const std::string& file, int rows)
{
    double seconds = 0;
    const long opens = proc_opens;
    for (auto _ : state) {
        OpticalFileResult r;
        const double t = ThreadSeconds([&] { r = read_optical_file(file); });
        if (!r.event || r.event->acq_data.a(0).v(false).size() != static_cast<size_t>(rows)) {
            state.SkipWithError(("not read whole: " + r.message).c_str());
            return 0;
        }
        seconds += t;
        state.SetIterationTime(t);
    }
    if (seconds > 0) {
        state.counters["ns_per_row"] = seconds * 1e9 / (double(rows) * double(state.iterations()));
        state.counters["proc_reads"] = double(proc_opens - opens) / double(state.iterations());
    }
    return seconds;
}

void BM_OpticalFullRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::string file = FullRowFile(rows);
    const double bytes = static_cast<double>(std::filesystem::file_size(file));
    const double seconds = ReadEachIteration(state, file, rows);
    if (seconds > 0)
        state.counters["MB_per_s"] = bytes * double(state.iterations()) / seconds / 1e6;
    std::remove(file.c_str());
}
BENCHMARK(BM_OpticalFullRows)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A file of 200 labels and `rows` rows, every 200th one full (of its number), the others
// empty.
std::string SparseRowFile(int rows)
{
    constexpr int labels = 200;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("optical-sparse-" + std::to_string(::getpid()) + "-" + std::to_string(rows) + ".txt"))
                                 .string();
    std::ofstream out(path);
    out << "Timestamp";
    for (int i = 0; i < labels; ++i)
        out << " CH" << i;
    out << "\n";
    for (int r = 0; r < rows; ++r) {
        if (r % 200 == 0) {
            out << "01/01/2010 00:00:00";
            for (int i = 0; i < labels; ++i)
                out << " " << r / 200;
        }
        out << "\n";
    }
    return path;
}

void BM_OpticalSparseRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::string file = SparseRowFile(rows);
    ReadEachIteration(state, file, rows);
    std::remove(file.c_str());
}
BENCHMARK(BM_OpticalSparseRows)->Arg(20000)->Arg(80000)->Arg(320000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

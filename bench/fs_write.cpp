// One line written through the file store into a folder of 100,000 files and into an
// empty folder, in turn in the same loop (Arg 0: the file replaced, Arg 1: the line
// appended). Reports x_empty, the fastest write into the full folder over the fastest
// into the empty one (the aim is x_empty <= 2), and with Arg 0 first_ms, the program's
// first write into the full folder, the one that looks through it for temporaries left
// by ended writers.
// The folders lie under TMPDIR (default /tmp).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "orv/orv_fs.h"

#include "seconds.h"

namespace {

constexpr int full_count = 100000;

std::string new_folder(const char* name)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// The two folders, made once for the program: one empty, one holding 100,000 files
// named as a day of vehicle records.
struct Folders {
    Folders() : empty(new_folder("orv-bench-empty")), full(new_folder("orv-bench-full"))
    {
        for (int i = 0; i < full_count; ++i)
            std::ofstream(full + "/2010-05-12-13-45-30-" + std::to_string(i) + ".kvd") << "v=1\n";
    }
    ~Folders()
    {
        std::error_code ec;
        std::filesystem::remove_all(empty, ec);
        std::filesystem::remove_all(full, ec);
    }
    std::string empty;
    std::string full;
};

Folders& folders()
{
    static Folders f;
    return f;
}

void BM_WriteLine(benchmark::State& state)
{
    const bool append = state.range(0) != 0;
    const Folders& f = folders();
    const ORV_FS store(true);
    const std::string name = append ? "/append.txt" : "/replace.txt";
    const std::vector<std::string> line{"2010-05-12 13:45:30.123 lane 1 axles 5 weight 40210"};
    auto write = [&](const std::string& dir) {
        if (append)
            store.append_line(dir + name, line[0]);
        else
            store.write_lines(dir + name, line);
    };
    // The program's first write into each folder, timed once.
    static double first = 0;
    if (first == 0) {
        first = Seconds([&] { write(f.full); });
        write(f.empty);
    }
    double full = 1e300;
    double empty = 1e300;
    for (auto _ : state) {
        empty = std::min(empty, Seconds([&] { write(f.empty); }));
        full = std::min(full, Seconds([&] { write(f.full); }));
    }
    state.SetLabel(append ? "append" : "replace");
    state.counters["x_empty"] = full / empty;
    if (!append)
        state.counters["first_ms"] = first * 1e3;
}

} // namespace

BENCHMARK(BM_WriteLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();

// Opening a large compressed event file (32 analogue channels of 1,843,200 samples,
// one hour at 512 Hz, and the passage's vehicles) as the viewer does: the file store
// reads the packed object and the event is rebuilt from it. Beside it, zlib's own
// uncompress of the same payload, into a ready buffer and into a buffer allocated for
// it (whose fresh pages cost what they cost every opening). The file is generated in
// a temporary directory when the program starts.
//
// BM_OpenEvent reports its time per open over the best of three bare uncompress calls
// measured before the benchmarks run: x_inflate (ready buffer) and x_inflate_fresh
// (fresh buffer). The aim is at most 1.5.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "orv/orv_event.h"
#include "orv/orv_fs.h"
#include "orv/orv_packed_object.h"
#include "sample_passage.h"

namespace {

using Clock = std::chrono::steady_clock;

// The generated file, removed with its directory when the program ends.
class Event_File {
public:
    Event_File()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        path_ = dir_ + "/large.event";

        orv_sample::Passage_Options o;
        o.strain_channels = 28; // and 4 detector channels
        o.samples = 1843200;
        ORV_FS(true).write_object(path_, orv_sample::passage(o), false);

        packed_ = std::make_unique<ORV_Packed_Object>(ORV_FS(true).read_object(path_));
        if (packed_->compressed_size() == 0)
            throw std::runtime_error("the event file is not compressed");
    }
    ~Event_File()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    const std::string& path() const { return path_; }
    const ORV_Packed_Object& packed() const { return *packed_; }

private:
    std::string dir_;
    std::string path_;
    std::unique_ptr<ORV_Packed_Object> packed_;
};

const Event_File& event_file()
{
    static const Event_File file;
    return file;
}

// Inflates the payload into out (packed.size() bytes); returns the seconds taken.
double inflate(const ORV_Packed_Object& packed, Bytef* out)
{
    uLongf n = packed.size();
    const Clock::time_point start = Clock::now();
    const int rc = ::uncompress(out, &n, reinterpret_cast<const Bytef*>(packed.data()), packed.compressed_size());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (rc != Z_OK || n != packed.size())
        throw std::runtime_error("uncompress failed");
    return seconds;
}

// Inflates into a buffer allocated for it; returns the seconds taken, allocation
// included.
double inflate_fresh(const ORV_Packed_Object& packed)
{
    const Clock::time_point start = Clock::now();
    const std::unique_ptr<Bytef[]> out(new Bytef[packed.size()]);
    inflate(packed, out.get());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Baselines {
    double ready;
    double fresh;
};

// The best of three bare inflates of each kind.
const Baselines& baselines()
{
    static const Baselines best = [] {
        const ORV_Packed_Object& packed = event_file().packed();
        const std::unique_ptr<Bytef[]> out(new Bytef[packed.size()]);
        Baselines b{inflate(packed, out.get()), inflate_fresh(packed)};
        for (int i = 0; i < 2; ++i) {
            b.ready = std::min(b.ready, inflate(packed, out.get()));
            b.fresh = std::min(b.fresh, inflate_fresh(packed));
        }
        return b;
    }();
    return best;
}

void BM_OpenEvent(benchmark::State& state)
{
    const Event_File& file = event_file();
    const Baselines& baseline = baselines();
    const ORV_FS fs(true);
    double total = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const ORV_Event event(fs.read_object(file.path()));
        benchmark::DoNotOptimize(event.acq_data.number_of_samples());
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.packed().size());
    const double per_open = total / static_cast<double>(state.iterations());
    state.counters["x_inflate"] = per_open / baseline.ready;
    state.counters["x_inflate_fresh"] = per_open / baseline.fresh;
}

void BM_Uncompress(benchmark::State& state)
{
    const ORV_Packed_Object& packed = event_file().packed();
    const std::unique_ptr<Bytef[]> out(new Bytef[packed.size()]);
    for (auto _ : state)
        benchmark::DoNotOptimize(inflate(packed, out.get()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * packed.size());
}

void BM_UncompressFresh(benchmark::State& state)
{
    const ORV_Packed_Object& packed = event_file().packed();
    for (auto _ : state)
        benchmark::DoNotOptimize(inflate_fresh(packed));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * packed.size());
}

BENCHMARK(BM_OpenEvent)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Uncompress)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_UncompressFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();

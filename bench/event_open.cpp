// Opening a large compressed event file (16 analogue channels of 1,843,200 samples,
// one hour at 512 Hz, and the passage's vehicles) as the viewer does: the file store
// reads the packed object and the event is rebuilt from it. The file is generated in
// a temporary directory when the program starts.
//
// BM_OpenEvent times, in turn in the same loop, an open and the least an open has
// to do: reading the compressed payload from the file a piece at a time (pieces as
// large as the reader's input buffer) and inflating it with zlib into memory allocated
// for it. It reports
//   x_read_inflate_fresh  its fastest open over the fastest of those (aim: <= 1.3)
//   new_bytes_per_open    the most heap an open held above what it started with
//   x_compressed_payload  that over the compressed size plus one plain payload
//                         (aim: <= 1)
//   x_plain_payload       that over one plain payload: the event's own copy of the
//                         samples, the compressed form being inflated from the file
//                         through a small buffer
// BM_Uncompress and BM_UncompressFresh time zlib alone into a ready buffer and into
// a buffer allocated for it.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "orv/orv_event.h"
#include "orv/orv_fs.h"
#include "orv/orv_packed_object.h"
#include "utils/inflating_cdr.h"
#include "heap_accounting.h"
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
        o.strain_channels = 12; // and 4 detector channels
        o.samples = 1843200;
        ORV_FS(true).write_object(path_, orv_sample::passage(o), false);

        packed_ = std::make_unique<ORV_Packed_Object>(ORV_FS(true).read_object(path_));
        if (packed_->compressed_size() == 0)
            throw std::runtime_error("the event file is not compressed");
        // The compressed payload, read from the file once, for the baselines, and
        // where it lies in the file.
        std::ifstream in(path_, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string_view payload(packed_->data(), std::min<size_t>(packed_->compressed_size(), 4096));
        payload_offset_ = bytes.find(payload);
        if (payload_offset_ == std::string::npos)
            throw std::runtime_error("the payload is not in the event file");
    }
    ~Event_File()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    const std::string& path() const { return path_; }
    const ORV_Packed_Object& packed() const { return *packed_; }
    size_t payload_offset() const { return payload_offset_; }

private:
    std::string dir_;
    std::string path_;
    std::unique_ptr<ORV_Packed_Object> packed_;
    size_t payload_offset_ = 0;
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

// Reads the compressed payload from the file a piece at a time into one buffer and
// inflates each piece into memory allocated for the plain payload; returns the seconds
// taken.
double read_and_inflate_fresh(const Event_File& file)
{
    const ORV_Packed_Object& packed = file.packed();
    const Clock::time_point start = Clock::now();
    const int fd = ::open(file.path().c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open the event file");
    const std::unique_ptr<Bytef[]> out(new Bytef[packed.size()]);
    const size_t buffer = Inflating_CDR::default_input_buffer;
    const std::unique_ptr<Bytef[]> piece(new Bytef[buffer]);
    z_stream z{};
    int rc = ::inflateInit(&z);
    z.next_out = out.get();
    z.avail_out = packed.size();
    off_t at = static_cast<off_t>(file.payload_offset());
    size_t left = packed.compressed_size();
    while (rc == Z_OK && left > 0) {
        const size_t n = std::min(left, buffer);
        if (::pread(fd, piece.get(), n, at) != static_cast<ssize_t>(n))
            break;
        at += static_cast<off_t>(n);
        left -= n;
        z.next_in = piece.get();
        z.avail_in = static_cast<uInt>(n);
        while (rc == Z_OK && z.avail_in > 0)
            rc = ::inflate(&z, Z_NO_FLUSH);
    }
    const uLong inflated = z.total_out;
    ::inflateEnd(&z);
    ::close(fd);
    if (rc != Z_STREAM_END || inflated != packed.size())
        throw std::runtime_error("inflating the event file failed");
    benchmark::DoNotOptimize(out.get());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_OpenEvent(benchmark::State& state)
{
    const Event_File& file = event_file();
    const ORV_FS fs(true);
    double open = 1e300;
    double baseline = 1e300;
    long long most = 0;
    for (auto _ : state) {
        baseline = std::min(baseline, read_and_inflate_fresh(file));
        const long long before = heapNow.load();
        heapPeak.store(before);
        const Clock::time_point start = Clock::now();
        {
            const ORV_Event event(fs.read_object(file.path()));
            benchmark::DoNotOptimize(event.acq_data.number_of_samples());
        }
        open = std::min(open, std::chrono::duration<double>(Clock::now() - start).count());
        most = std::max(most, heapPeak.load() - before);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.packed().size());
    state.counters["x_read_inflate_fresh"] = open / baseline;
    state.counters["new_bytes_per_open"] = static_cast<double>(most);
    state.counters["x_compressed_payload"] =
        static_cast<double>(most) / static_cast<double>(file.packed().compressed_size() + file.packed().size());
    state.counters["x_plain_payload"] = static_cast<double>(most) / static_cast<double>(file.packed().size());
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

BENCHMARK(BM_OpenEvent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Uncompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UncompressFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

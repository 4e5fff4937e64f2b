// Writing and reading a packed object of 32 float channels of 1,843,200 samples
// (one hour at 512 Hz), stored plain and compressed, beside zlib's own
// uncompress of the same payload and a copy of the same bytes. Every case
// reports the plain payload's bytes per second.
//
// BM_Write/plain and BM_Read/plain time, in turn in the same loop, the packed
// object's work and one copy of the payload into memory allocated for it as the
// result needs it (one buffer for the file written, one per channel for the object
// read: the least either has to do), and report x_copy, the fastest of the one over
// the fastest of the other. The
// aims are x_copy <= 1.5 for writing and <= 1.2 for reading. Reading starts from
// the file's bytes as the file store holds them, the payload on an 8-aligned
// address.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"
#include "orv/orv_packed_object.h"

#include "seconds.h"

namespace {

constexpr size_t channels = 32;
constexpr size_t samples = 1843200;

class Channels : public ORV_Object {
public:
    std::string class_name() const override { return "bench_channels"; }
    unsigned version() const override { return 25; }
    void marshal(ACE_OutputCDR& cdr) const override { ::marshal(cdr, data); }
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override { ::demarshal(cdr, data, version); }

    std::vector<std::vector<float>> data;
};

// Strain-like signals: slow waves with noise, quantised as a converter gives them.
const Channels& source()
{
    static const Channels object = [] {
        Channels c;
        c.data.resize(channels);
        std::uint32_t noise = 12345;
        for (size_t ch = 0; ch < channels; ++ch) {
            auto& v = c.data[ch];
            v.resize(samples);
            for (size_t i = 0; i < samples; ++i) {
                noise = noise * 1664525u + 1013904223u;
                const double x = 40.0 * std::sin(double(i) * 0.0007 * double(ch + 1)) + double(noise >> 28) * 0.05;
                v[i] = float(std::round(x * 64.0) / 64.0);
            }
        }
        return c;
    }();
    return object;
}

struct Released {
    void operator()(ACE_Message_Block* mb) const { mb->release(); }
};
using Block = std::unique_ptr<ACE_Message_Block, Released>;

// The file's bytes placed so that the payload lies on an 8-aligned address.
Block placed(const ACE_Message_Block& file)
{
    for (size_t lead = 0; lead < 8; lead += 4) {
        Block block(new ACE_Message_Block(file.length() + 8));
        block->rd_ptr(lead);
        block->wr_ptr(lead);
        block->copy(file.rd_ptr(), file.length());
        const ORV_Packed_Object packed(block.get());
        if (packed.data() >= block->rd_ptr() && packed.data() < block->wr_ptr())
            return block;
    }
    throw std::runtime_error("the payload cannot be read in place");
}

const ACE_Message_Block& file(bool compressed)
{
    if (compressed) {
        static const Block deflated(ORV_Packed_Object(source(), true).marshal(false));
        return *deflated;
    }
    static const Block plain = [] {
        const Block written(ORV_Packed_Object(source(), false).marshal(false));
        return placed(*written);
    }();
    return *plain;
}

size_t payload_bytes()
{
    static const size_t n = ORV_Packed_Object(&file(false)).size();
    return n;
}

// One copy of the plain payload into memory allocated for it: in one buffer, as a
// file needs it, or in one buffer per channel, as the object read needs it.
double copy_seconds(size_t parts)
{
    const ORV_Packed_Object packed(&file(false));
    return Seconds([&] {
        std::vector<std::unique_ptr<char[]>> out(parts);
        const size_t part = packed.size() / parts;
        for (size_t i = 0; i < parts; ++i) {
            const size_t n = i + 1 < parts ? part : packed.size() - i * part;
            out[i] = std::make_unique_for_overwrite<char[]>(n);
            std::memcpy(out[i].get(), packed.data() + i * part, n);
            benchmark::DoNotOptimize(out[i].get());
        }
        benchmark::ClobberMemory();
    });
}

void write_once(bool compress)
{
    const ORV_Packed_Object packed(source(), compress);
    Block block(packed.marshal(false));
    benchmark::DoNotOptimize(block->rd_ptr());
}

void read_once(bool compressed)
{
    const ORV_Packed_Object packed(&file(compressed));
    Channels object;
    object.unpack(packed, false);
    benchmark::DoNotOptimize(object.data.back().data());
}

void BM_Write(benchmark::State& state)
{
    const bool compress = state.range(0) != 0;
    source(); // built before timing
    double best = 1e300;
    double copy = 1e300;
    for (auto _ : state) {
        if (!compress)
            copy = std::min(copy, copy_seconds(1));
        best = std::min(best, Seconds([&] { write_once(compress); }));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload_bytes()));
    state.SetLabel(compress ? "compressed" : "plain");
    if (!compress)
        state.counters["x_copy"] = best / copy;
}

void BM_Read(benchmark::State& state)
{
    const bool compressed = state.range(0) != 0;
    file(compressed);
    double best = 1e300;
    double copy = 1e300;
    for (auto _ : state) {
        if (!compressed)
            copy = std::min(copy, copy_seconds(channels));
        best = std::min(best, Seconds([&] { read_once(compressed); }));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload_bytes()));
    state.SetLabel(compressed ? "compressed" : "plain");
    if (!compressed)
        state.counters["x_copy"] = best / copy;
}

// zlib alone inflating the compressed payload into a buffer of the plain size.
void BM_ZlibUncompress(benchmark::State& state)
{
    const ORV_Packed_Object packed(&file(true));
    std::vector<char> out(packed.size());
    for (auto _ : state) {
        uLongf n = out.size();
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(packed.data()),
                       packed.compressed_size()) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packed.size()));
}

void BM_Memcpy(benchmark::State& state)
{
    const ORV_Packed_Object packed(&file(false));
    std::vector<char> out(packed.size());
    for (auto _ : state) {
        std::memcpy(out.data(), packed.data(), packed.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packed.size()));
}

// The same copy into a buffer allocated for it: the cost of the fresh pages shows.
void BM_MemcpyFresh(benchmark::State& state)
{
    file(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(copy_seconds(1));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload_bytes()));
}

BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

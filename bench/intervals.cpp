// Interval sets and vector utilities on realistic sizes: a threshold scan over a long
// channel, collecting runs from left to right, reading a large set from CDR, set
// operations on many members, and the text form of a sample row.
#include <benchmark/benchmark.h>

#include <ace/CDR_Stream.h>
#include <ace/Message_Block.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "utils/intervals.h"
#include "utils/vectorutils.h"

namespace {

std::vector<float> signal(size_t n)
{
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = std::sin(float(i) * 0.01f) + noise(rng);
    return v;
}

Intervals<unsigned> many_members(unsigned n)
{
    Intervals<unsigned> set;
    for (unsigned i = 0; i < n; ++i)
        set.add(Intrvl<unsigned>(10 * i, 10 * i + 6));
    return set;
}

void BM_IntervalsAbove(benchmark::State& state)
{
    const std::vector<float> v = signal(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vu::intervals_above(v, 0.5f, 0.0f));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IntervalsAbove)->Arg(1 << 20);

void BM_AddInOrder(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(many_members(unsigned(state.range(0))));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddInOrder)->Arg(100000);

void BM_Demarshal(benchmark::State& state)
{
    ACE_OutputCDR out;
    many_members(unsigned(state.range(0))).marshal(out);
    std::string bytes;
    for (const ACE_Message_Block* b = out.begin(); b != nullptr; b = b->cont())
        bytes.append(b->rd_ptr(), b->length());
    ACE_Message_Block block(bytes.size() + ACE_CDR::MAX_ALIGNMENT);
    ACE_CDR::mb_align(&block);
    std::memcpy(block.wr_ptr(), bytes.data(), bytes.size());
    block.wr_ptr(bytes.size());
    for (auto _ : state) {
        ACE_InputCDR in(&block, ACE_CDR::BYTE_ORDER_LITTLE_ENDIAN);
        Intervals<unsigned> set;
        set.demarshal(in);
        benchmark::DoNotOptimize(set);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_Demarshal)->Arg(100000);

void BM_Complement(benchmark::State& state)
{
    const Intervals<unsigned> set = many_members(unsigned(state.range(0)));
    const Intrvl<unsigned> range(0, 10 * unsigned(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(set.complement(range));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Complement)->Arg(10000);

void BM_Intersect(benchmark::State& state)
{
    const Intervals<unsigned> a = many_members(unsigned(state.range(0)));
    const Intervals<unsigned> b = a + 3u;
    for (auto _ : state) {
        Intervals<unsigned> c = a;
        benchmark::DoNotOptimize(c.intersect(b));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Intersect)->Arg(10000);

// The text form against a plain output stream writing the same text.
void BM_JoinFloats(benchmark::State& state)
{
    const std::vector<float> v = signal(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vu::join(v, "\t"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JoinFloats)->Arg(10000);

void BM_JoinFloatsStream(benchmark::State& state)
{
    const std::vector<float> v = signal(size_t(state.range(0)));
    for (auto _ : state) {
        std::ostringstream s;
        for (size_t i = 0; i < v.size(); ++i) {
            if (i > 0)
                s << '\t';
            s << v[i];
        }
        benchmark::DoNotOptimize(s.str());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JoinFloatsStream)->Arg(10000);

} // namespace

BENCHMARK_MAIN();

// The channel text table of a full-size block (16 analogue channels of 1,843,200
// samples) beside std::to_chars writing the same numbers into one buffer with the
// same separators: the table's bytes per second should be at least half of the bare
// formatting's.
#include "orv/orv_acq_data.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned n_channels = 16;
constexpr unsigned n_samples = 1843200;
constexpr unsigned rate = 512;

// Strain-like signals: a slow swing with noise, offsets on every other channel.
const ORV_ACQ_Data& block()
{
    static const ORV_ACQ_Data data = [] {
        ORV_ACQ_Data b(rate, n_channels, 0, n_samples, 1);
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 0.8f);
        for (unsigned c = 0; c < n_channels; ++c) {
            std::vector<float> values(n_samples);
            for (unsigned i = 0; i < n_samples; ++i)
                values[i] = 120.0f * static_cast<float>(c + 1) * std::sin(static_cast<float>(i) * 1e-4f) + noise(rng);
            b.a(c).v(values);
            b.a(c).set_label(std::string("w").append(std::to_string(c + 1)));
            if (c % 2 == 0)
                b.a(c).offsets()[0] = 3.5f;
        }
        return b;
    }();
    return data;
}

void Table(benchmark::State& state)
{
    const ORV_ACQ_Data& b = block();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::string> lines = b.text_table(0, false, false, false, false, true, 1);
        bytes = 0;
        for (const std::string& line : lines)
            bytes += line.size() + 1;
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The same cells (time, then each channel less its offset) written with to_chars.
void Bare_to_chars(benchmark::State& state)
{
    const ORV_ACQ_Data& b = block();
    std::vector<std::vector<float>> channels;
    std::vector<float> offsets;
    for (unsigned c = 0; c < n_channels; ++c) {
        channels.push_back(b.a(c).v(false));
        offsets.push_back(b.a(c).offset(0));
    }
    std::vector<char> buffer(static_cast<size_t>(n_samples) * (n_channels + 1) * 17);
    size_t bytes = 0;
    for (auto _ : state) {
        char* out = buffer.data();
        for (unsigned i = 0; i < n_samples; ++i) {
            const float t = static_cast<float>(static_cast<double>(i) / rate);
            out = std::to_chars(out, out + 16, t, std::chars_format::general, 6).ptr;
            for (unsigned c = 0; c < n_channels; ++c) {
                *out++ = '\t';
                out = std::to_chars(out, out + 16, channels[c][i] - offsets[c], std::chars_format::general, 6).ptr;
            }
            *out++ = '\n';
        }
        bytes = static_cast<size_t>(out - buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

} // namespace

BENCHMARK(Table)->Unit(benchmark::kMillisecond);
BENCHMARK(Bare_to_chars)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

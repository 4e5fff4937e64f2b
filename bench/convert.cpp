// Number parsing and formatting of the conversion helpers beside std::from_chars and
// std::to_chars on the same inputs. Compare each Convert_* with its Std_* neighbour.
#include "utils/convert.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t count = 4096;

const std::vector<int>& int_values()
{
    static const std::vector<int> values = [] {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> dist(-2000000, 2000000);
        std::vector<int> v(count);
        for (int& x : v)
            x = dist(rng);
        return v;
    }();
    return values;
}

const std::vector<float>& float_values()
{
    static const std::vector<float> values = [] {
        std::mt19937 rng(2);
        std::uniform_real_distribution<float> mantissa(-1000.0f, 1000.0f);
        std::vector<float> v(count);
        for (float& x : v)
            x = mantissa(rng);
        return v;
    }();
    return values;
}

const std::vector<std::string>& int_texts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (const int x : int_values())
            t.push_back(std::to_string(x));
        return t;
    }();
    return texts;
}

// Texts as the channel tables and configuration files hold them ("%g" and "%.3f").
const std::vector<std::string>& float_texts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        char buf[64];
        size_t i = 0;
        for (const float x : float_values()) {
            std::snprintf(buf, sizeof buf, (i++ % 2) ? "%g" : "%.3f", static_cast<double>(x));
            t.emplace_back(buf);
        }
        return t;
    }();
    return texts;
}

// Runs f on every input once per iteration and reports items per second.
template <class In, class F>
void each(benchmark::State& state, const std::vector<In>& inputs, F f)
{
    for (auto _ : state)
        for (const In& in : inputs)
            benchmark::DoNotOptimize(f(in));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inputs.size()));
}

template <class T>
T from_chars_value(const std::string& t)
{
    T v{};
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

template <class T, class... Format>
std::string to_chars_text(const T v, Format... format)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, format...);
    return std::string(buf, r.ptr);
}

void Convert_str2int(benchmark::State& s) { each(s, int_texts(), [](const std::string& t) { return Convert::str2int(t); }); }
void Std_from_chars_int(benchmark::State& s) { each(s, int_texts(), from_chars_value<int>); }
void Convert_str2float(benchmark::State& s) { each(s, float_texts(), [](const std::string& t) { return Convert::str2float(t); }); }
void Std_from_chars_float(benchmark::State& s) { each(s, float_texts(), from_chars_value<float>); }
void Convert_str2double(benchmark::State& s) { each(s, float_texts(), [](const std::string& t) { return Convert::str2double(t); }); }
void Std_from_chars_double(benchmark::State& s) { each(s, float_texts(), from_chars_value<double>); }
void Convert_int2str(benchmark::State& s) { each(s, int_values(), [](const int v) { return Convert::int2str(v); }); }
void Std_to_chars_int(benchmark::State& s) { each(s, int_values(), [](const int v) { return to_chars_text(v); }); }

// The argument is the precision: float2str_g(v, p) against to_chars(general, p).
void Convert_float2str_g(benchmark::State& s)
{
    const unsigned p = static_cast<unsigned>(s.range(0));
    each(s, float_values(), [p](const float v) { return Convert::float2str_g(v, p); });
}
void Std_to_chars_general(benchmark::State& s)
{
    const int p = static_cast<int>(s.range(0));
    each(s, float_values(), [p](const float v) { return to_chars_text(static_cast<double>(v), std::chars_format::general, p); });
}
void Convert_float2str_f(benchmark::State& s) { each(s, float_values(), [](const float v) { return Convert::float2str_f(v, 3); }); }
void Std_to_chars_fixed(benchmark::State& s)
{
    each(s, float_values(), [](const float v) { return to_chars_text(static_cast<double>(v), std::chars_format::fixed, 3); });
}

// printf, which the texts must equal, for scale.
void Printf_general(benchmark::State& s)
{
    each(s, float_values(), [](const float v) {
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v));
        return std::string(buf, static_cast<size_t>(n));
    });
}

BENCHMARK(Convert_str2int);
BENCHMARK(Std_from_chars_int);
BENCHMARK(Convert_str2float);
BENCHMARK(Std_from_chars_float);
BENCHMARK(Convert_str2double);
BENCHMARK(Std_from_chars_double);
BENCHMARK(Convert_int2str);
BENCHMARK(Std_to_chars_int);
BENCHMARK(Convert_float2str_g)->Arg(6)->Arg(9);
BENCHMARK(Std_to_chars_general)->Arg(6)->Arg(9);
BENCHMARK(Convert_float2str_f);
BENCHMARK(Std_to_chars_fixed);
BENCHMARK(Printf_general);

} // namespace

BENCHMARK_MAIN();

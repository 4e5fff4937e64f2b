// The floor of a reduced redraw: the smallest and the largest value of every trace in
// every pixel column, in one vectorised pass over the samples (several accumulators;
// AVX2 where the processor has it, SSE2 or plain code elsewhere). What any drawing of
// all samples into that many columns has to do at least; the graph benchmarks judge
// their paths against it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace column_floor_detail {

struct MinMax {
    float min, max;
};

inline MinMax PlainMinMax(const float* v, size_t n, MinMax m)
{
    for (size_t i = 0; i < n; ++i) {
        m.min = v[i] < m.min ? v[i] : m.min;
        m.max = v[i] > m.max ? v[i] : m.max;
    }
    return m;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline MinMax Avx2MinMax(const float* v, size_t n)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    __m256 lo0 = _mm256_set1_ps(inf), lo1 = lo0, lo2 = lo0, lo3 = lo0;
    __m256 hi0 = _mm256_set1_ps(-inf), hi1 = hi0, hi2 = hi0, hi3 = hi0;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256 a = _mm256_loadu_ps(v + i), b = _mm256_loadu_ps(v + i + 8);
        const __m256 c = _mm256_loadu_ps(v + i + 16), d = _mm256_loadu_ps(v + i + 24);
        lo0 = _mm256_min_ps(a, lo0), lo1 = _mm256_min_ps(b, lo1);
        lo2 = _mm256_min_ps(c, lo2), lo3 = _mm256_min_ps(d, lo3);
        hi0 = _mm256_max_ps(a, hi0), hi1 = _mm256_max_ps(b, hi1);
        hi2 = _mm256_max_ps(c, hi2), hi3 = _mm256_max_ps(d, hi3);
    }
    const __m256 lo = _mm256_min_ps(_mm256_min_ps(lo0, lo1), _mm256_min_ps(lo2, lo3));
    const __m256 hi = _mm256_max_ps(_mm256_max_ps(hi0, hi1), _mm256_max_ps(hi2, hi3));
    __m128 l = _mm_min_ps(_mm256_castps256_ps128(lo), _mm256_extractf128_ps(lo, 1));
    __m128 h = _mm_max_ps(_mm256_castps256_ps128(hi), _mm256_extractf128_ps(hi, 1));
    l = _mm_min_ps(l, _mm_movehl_ps(l, l));
    h = _mm_max_ps(h, _mm_movehl_ps(h, h));
    l = _mm_min_ss(l, _mm_shuffle_ps(l, l, 1));
    h = _mm_max_ss(h, _mm_shuffle_ps(h, h, 1));
    return PlainMinMax(v + i, n - i, {_mm_cvtss_f32(l), _mm_cvtss_f32(h)});
}
#endif

inline MinMax FallbackMinMax(const float* v, size_t n)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo[8], hi[8];
    std::fill(lo, lo + 8, inf);
    std::fill(hi, hi + 8, -inf);
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k) {
            lo[k] = v[i + k] < lo[k] ? v[i + k] : lo[k];
            hi[k] = v[i + k] > hi[k] ? v[i + k] : hi[k];
        }
    MinMax m{inf, -inf};
    for (int k = 0; k < 8; ++k)
        m = {std::min(m.min, lo[k]), std::max(m.max, hi[k])};
    return PlainMinMax(v + i, n - i, m);
}

inline MinMax ColumnMinMax(const float* v, size_t n)
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return Avx2MinMax(v, n);
#endif
    return FallbackMinMax(v, n);
}

} // namespace column_floor_detail

// Samples [first, first + count) of every trace split evenly into `columns` pixel
// columns; out receives the smallest and the largest value of each column of each
// trace, trace by trace. Returns a value that depends on all of them.
inline float ColumnFloor(std::span<const std::vector<float>> traces, size_t first, size_t count, size_t columns,
                         std::vector<float>& out)
{
    out.resize(2 * traces.size() * columns);
    float* o = out.data();
    for (const std::vector<float>& trace : traces) {
        const float* v = trace.data() + first;
        for (size_t c = 0; c < columns; ++c, o += 2) {
            const size_t b = c * count / columns;
            const size_t e = (c + 1) * count / columns;
            const column_floor_detail::MinMax m = column_floor_detail::ColumnMinMax(v + b, e - b);
            o[0] = m.min;
            o[1] = m.max;
        }
    }
    return out.empty() ? 0.0f : out.front() + out.back();
}

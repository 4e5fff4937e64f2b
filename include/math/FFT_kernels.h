// The butterfly passes of the complex transform, written once for any width of float
// vector: FFT.cpp instantiates them on 128-bit vectors (two complex points), and
// FFT_avx2.cpp, compiled for AVX2, on 256-bit vectors (four points). Both do the same
// operations in the same order, so their results agree to the bit. Everything here has
// internal linkage: each file keeps its own instructions.
#pragma once

#include <complex>
#include <cstddef>
#include <cstring>

namespace {

typedef float v4sf __attribute__((vector_size(16)));
typedef float v8sf __attribute__((vector_size(32)));

template <class V>
constexpr size_t lanes = sizeof(V) / sizeof(float);

template <class V>
inline V load(const float* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
inline void store(float* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

// Of every (re, im) pair, part A in the real place and part B in the imaginary place.
template <int A, int B, class V>
inline V pick_parts(V v)
{
    if constexpr (lanes<V> == 4)
        return __builtin_shufflevector(v, v, A, B, A + 2, B + 2);
    else
        return __builtin_shufflevector(v, v, A, B, A + 2, B + 2, A + 4, B + 4, A + 6, B + 6);
}

// (re, im) pairs with their parts exchanged.
template <class V>
inline V swap_parts(V b)
{
    return pick_parts<1, 0>(b);
}

// The real parts of x with the imaginary parts of y.
template <class V>
inline V real_with_imaginary(V x, V y)
{
    if constexpr (lanes<V> == 4)
        return __builtin_shufflevector(x, y, 0, 5, 2, 7);
    else
        return __builtin_shufflevector(x, y, 0, 9, 2, 11, 4, 13, 6, 15);
}

// The complex points in reverse order.
template <class V>
inline V reverse_points(V v)
{
    if constexpr (lanes<V> == 4)
        return __builtin_shufflevector(v, v, 2, 3, 0, 1);
    else
        return __builtin_shufflevector(v, v, 6, 7, 4, 5, 2, 3, 0, 1);
}

// (-1, 1, -1, 1, ...) for the forward and (1, -1, 1, -1, ...) for the inverse direction,
// where the roots of unity are conjugated.
template <class V, bool Inverse>
inline V direction_sign()
{
    V s;
    for (size_t i = 0; i < lanes<V>; ++i)
        s[i] = (i % 2 == 0) == Inverse ? 1.0f : -1.0f;
    return s;
}

// Complex products of the points of b with the roots in w.
template <class V>
inline V times_root(V b, V w, V sign)
{
    return b * pick_parts<0, 0>(w) + swap_parts(b) * (pick_parts<1, 1>(w) * sign);
}

// Multiplication by i (forward) or -i (inverse).
template <class V>
inline V times_i(V b, V sign)
{
    return swap_parts(b) * sign;
}

// The first two butterfly passes (half-sizes 1 and 2) over bit-reversed data, whose roots
// of unity are 1 and +-i, done together on groups of four points.
template <bool Inverse>
void first_passes(float* x, size_t nn)
{
    if (nn == 2) {
        const float r = x[0], i = x[1];
        x[0] = r + x[2];
        x[1] = i + x[3];
        x[2] = r - x[2];
        x[3] = i - x[3];
        return;
    }
    for (size_t g = 0; g < 2 * nn; g += 8) {
        float* p = x + g;
        const float a0r = p[0] + p[2], a0i = p[1] + p[3];
        const float a1r = p[0] - p[2], a1i = p[1] - p[3];
        const float a2r = p[4] + p[6], a2i = p[5] + p[7];
        const float a3r = p[4] - p[6], a3i = p[5] - p[7];
        // t = a3 * exp(+-i*pi/2)
        const float tr = Inverse ? a3i : -a3i;
        const float ti = Inverse ? -a3r : a3r;
        p[0] = a0r + a2r;
        p[1] = a0i + a2i;
        p[4] = a0r - a2r;
        p[5] = a0i - a2i;
        p[2] = a1r + tr;
        p[3] = a1i + ti;
        p[6] = a1r - tr;
        p[7] = a1i - ti;
    }
}

// One butterfly pass of half-size h (2h floats at least one vector) over the n points
// at x: each group of 2h points combines its two halves, point k of the second half
// weighted by exp(+-i*pi*k/h).
template <class V, bool Inverse>
void radix2_pass(float* x, size_t n, size_t h, const std::complex<float>* roots)
{
    const float* w = reinterpret_cast<const float*>(roots + h);
    const V sign = direction_sign<V, Inverse>();
    for (size_t g = 0; g < n; g += 2 * h) {
        float* a = x + 2 * g;
        float* b = a + 2 * h;
        for (size_t k = 0; k < 2 * h; k += lanes<V>) {
            const V t = times_root(load<V>(b + k), load<V>(w + k), sign);
            const V av = load<V>(a + k);
            store(a + k, av + t);
            store(b + k, av - t);
        }
    }
}

// The passes of half-sizes h and 2h in one sweep over groups of 4h points: the same
// butterflies as two radix-2 passes, with half the memory traffic. The root of point
// k + h of the second pass is exp(+-i*pi/2) times that of point k.
template <class V, bool Inverse>
void radix4_pass(float* x, size_t n, size_t h, const std::complex<float>* roots)
{
    const float* w1 = reinterpret_cast<const float*>(roots + h);
    const float* w2 = reinterpret_cast<const float*>(roots + 2 * h);
    const V sign = direction_sign<V, Inverse>();
    for (size_t g = 0; g < n; g += 4 * h) {
        float* p0 = x + 2 * g;
        float* p1 = p0 + 2 * h;
        float* p2 = p1 + 2 * h;
        float* p3 = p2 + 2 * h;
        for (size_t k = 0; k < 2 * h; k += lanes<V>) {
            const V r1 = load<V>(w1 + k);
            const V r2 = load<V>(w2 + k);
            const V a = load<V>(p0 + k);
            const V b = times_root(load<V>(p1 + k), r1, sign);
            const V c = load<V>(p2 + k);
            const V d = times_root(load<V>(p3 + k), r1, sign);
            const V a0 = a + b, a1 = a - b, a2 = c + d, a3 = c - d;
            const V t2 = times_root(a2, r2, sign);
            const V t3 = times_i(times_root(a3, r2, sign), sign);
            store(p0 + k, a0 + t2);
            store(p2 + k, a0 - t2);
            store(p1 + k, a1 + t3);
            store(p3 + k, a1 - t3);
        }
    }
}

// Sub-transforms up to this many points run pass by pass while they sit in the cache;
// larger ones are split into quarters first, which gives the same butterflies in another order.
constexpr size_t kCacheBlock = 8192;

// Every butterfly pass over bit-reversed data, nn >= 8 points; roots must cover
// half-sizes up to nn / 2.
template <class V, bool Inverse>
void butterfly_passes(float* x, size_t nn, const std::complex<float>* roots)
{
    if (nn <= kCacheBlock) {
        first_passes<Inverse>(x, nn);
        size_t h = 4;
        for (; 4 * h <= nn; h *= 4)
            radix4_pass<V, Inverse>(x, nn, h, roots);
        if (h < nn)
            radix2_pass<V, Inverse>(x, nn, h, roots);
        return;
    }
    const size_t quarter = nn / 4;
    for (size_t q = 0; q < 4; ++q)
        butterfly_passes<V, Inverse>(x + 2 * q * quarter, quarter, roots);
    radix4_pass<V, Inverse>(x, nn, quarter, roots);
}

// The recombination of the real transform (FFT.cpp, real_recombine) for the frequencies
// k = 1, 2, ... in blocks of one vector's points, each with its mirror n/2 - k, as long
// as a whole block lies below n/4; returns the first k left to do.
template <class V, bool Inverse>
size_t recombine_blocks(float* d, size_t n, const std::complex<float>* roots)
{
    constexpr size_t points = lanes<V> / 2;
    const float* w = reinterpret_cast<const float*>(roots + n / 2); // w[k] = exp(2 pi i k / n)
    V half, h2_scale, conjugate, root_sign;
    for (size_t i = 0; i < lanes<V>; ++i) {
        half[i] = 0.5f;
        // h2 = (-c2 (d2 + d4), c2 (d1 - d3)) with c2 = 0.5 (inverse) or -0.5 (forward).
        h2_scale[i] = (i % 2 == 0) == Inverse ? -0.5f : 0.5f;
        conjugate[i] = i % 2 == 0 ? 1.0f : -1.0f;
        // Products with w (forward) or its conjugate (inverse).
        root_sign[i] = (i % 2 == 0) == Inverse ? 1.0f : -1.0f;
    }
    size_t k = 1;
    for (; k + points <= n / 4; k += points) {
        float* a = d + 2 * k;
        float* b = d + n - 2 * (k + points - 1);
        const V x = load<V>(a);
        const V y = reverse_points(load<V>(b));
        const V sum = x + y;
        const V difference = x - y;
        const V h1 = half * real_with_imaginary(sum, difference);
        const V h2 = h2_scale * swap_parts(real_with_imaginary(difference, sum));
        const V p = times_root(h2, load<V>(w + 2 * k), root_sign);
        store(a, h1 + p);
        store(b, reverse_points((h1 - p) * conjugate));
    }
    return k;
}

} // namespace

#include "math/FFT.h"

#include "math/FFT_avx2.h"
#include "math/FFT_kernels.h"
#include "math/LUdcmp.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// One complex point moved as a whole; may alias the floats it is made of.
typedef uint64_t __attribute__((may_alias)) point_t;

bool power_of_two(uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Roots of unity for the butterflies: entry h + k holds exp(i*pi*k/h) for every power of
// two h up to the largest one asked for so far and k < h. The finest level is evaluated
// directly in double precision and rounded once; the coarser levels are its even entries.
// One table per thread, grown on demand and kept for later transforms.
const std::complex<float>* roots_of_unity(size_t h_max)
{
    thread_local std::vector<std::complex<float>> table;
    if (table.size() < 2 * h_max) {
        std::vector<std::complex<float>> t(2 * h_max);
        const double step = 3.141592653589793 / static_cast<double>(h_max);
        for (size_t k = 0; k < h_max; ++k) {
            const double a = step * static_cast<double>(k);
            t[h_max + k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
        }
        for (size_t h = h_max / 2; h >= 1; h /= 2)
            for (size_t k = 0; k < h; ++k)
                t[h + k] = t[2 * h + 2 * k];
        table = std::move(t);
    }
    return table.data();
}

// Puts the complex point k at the bit-reversed position of k (nn a power of two), by the
// textbook walk over the indices; for small arrays.
void bit_reverse_small(point_t* x, size_t nn)
{
    size_t j = 0;
    for (size_t i = 0; i < nn; ++i) {
        if (i < j)
            std::swap(x[i], x[j]);
        size_t m = nn >> 1;
        while (m != 0 && (j & m) != 0) {
            j ^= m;
            m >>= 1;
        }
        j |= m;
    }
}

// The same permutation in blocks of 8 x 8 points. An index of b bits is split into its top
// three bits a, its middle bits m and its low three bits c; its reverse is (rev c, rev m,
// rev a). The 64 points with middle bits m (eight runs of eight neighbours) therefore go
// to the 64 points with middle bits rev m, and the two blocks are exchanged through a small
// buffer, every memory access touching whole runs of neighbours.
void bit_reverse(float* data, size_t nn)
{
    static_assert(sizeof(point_t) == 2 * sizeof(float));
    auto* x = reinterpret_cast<point_t*>(data);
    int bits = 0;
    while ((size_t{1} << bits) < nn)
        ++bits;
    constexpr int q = 3;
    constexpr size_t Q = size_t{1} << q;
    if (bits < 2 * q + 2) {
        bit_reverse_small(x, nn);
        return;
    }
    static constexpr unsigned char rev3[Q] = {0, 4, 2, 6, 1, 5, 3, 7};
    const size_t middle_count = size_t{1} << (bits - 2 * q);
    const int top_shift = bits - q;
    size_t mr = 0; // bit reverse of m over the middle bits
    for (size_t m = 0; m < middle_count; ++m) {
        if (m > 0) {
            size_t bit = middle_count >> 1;
            while ((mr & bit) != 0) {
                mr ^= bit;
                bit >>= 1;
            }
            mr |= bit;
        }
        if (mr < m)
            continue; // exchanged when m was the smaller of the two
        point_t t1[Q][Q], t2[Q][Q];
        for (size_t a = 0; a < Q; ++a) {
            std::memcpy(t1[a], x + ((a << top_shift) | (m << q)), sizeof t1[a]);
            if (mr != m)
                std::memcpy(t2[a], x + ((a << top_shift) | (mr << q)), sizeof t2[a]);
        }
        for (size_t rc = 0; rc < Q; ++rc) {
            point_t* to_mr = x + ((rc << top_shift) | (mr << q));
            point_t* to_m = x + ((rc << top_shift) | (m << q));
            const size_t c = rev3[rc];
            for (size_t ra = 0; ra < Q; ++ra) {
                to_mr[ra] = t1[rev3[ra]][c];
                if (mr != m)
                    to_m[ra] = t2[rev3[ra]][c];
            }
        }
    }
}

#ifdef ORV_FFT_AVX2
bool has_avx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

// Every butterfly pass over the nn bit-reversed points, on the widest vectors the
// processor has.
template <bool Inverse>
void butterflies(float* x, size_t nn, const std::complex<float>* roots)
{
    if (nn < 8) {
        if (nn >= 2)
            first_passes<Inverse>(x, nn); // all the passes there are
        return;
    }
#ifdef ORV_FFT_AVX2
    if (has_avx2()) {
        fft_avx2::butterflies(x, nn, Inverse, roots);
        return;
    }
#endif
    butterfly_passes<v4sf, Inverse>(x, nn, roots);
}

// Radix-2 decimation in time: bit-reversal permutation, then the butterfly passes.
// roots must cover half-sizes up to nn / 2.
void complex_transform(float* x, size_t nn, int isign, const std::complex<float>* roots)
{
    if (nn < 2)
        return;
    bit_reverse(x, nn);
    if (isign > 0)
        butterflies<false>(x, nn, roots);
    else
        butterflies<true>(x, nn, roots);
}

// Recombination of the transform of the n/2 complex points (x_2j, x_2j+1) into the packed
// spectrum of the n real samples (forward), or its reverse (inverse, before the complex
// transform): frequency k is combined with frequency n/2 - k, weighted by exp(+-2 pi i k / n).
template <bool Inverse>
void real_recombine(float* d, size_t n, const std::complex<float>* roots)
{
    const std::complex<float>* w = roots + n / 2; // w[k] = exp(2 pi i k / n)
    const float c1 = 0.5f;
    const float c2 = Inverse ? 0.5f : -0.5f;
    // Whole vectors first, the few frequencies left one by one.
    size_t first = 1;
#ifdef ORV_FFT_AVX2
    if (has_avx2())
        first = fft_avx2::recombine(d, n, Inverse, roots);
    else
#endif
        first = recombine_blocks<v4sf, Inverse>(d, n, roots);
    for (size_t k = first; k < n / 4; ++k) {
        const size_t i1 = 2 * k, i2 = i1 + 1, i3 = n - 2 * k, i4 = i3 + 1;
        const float wr = w[k].real();
        const float wi = Inverse ? -w[k].imag() : w[k].imag();
        const float h1r = c1 * (d[i1] + d[i3]);
        const float h1i = c1 * (d[i2] - d[i4]);
        const float h2r = -c2 * (d[i2] + d[i4]);
        const float h2i = c2 * (d[i1] - d[i3]);
        d[i1] = h1r + wr * h2r - wi * h2i;
        d[i2] = h1i + wr * h2i + wi * h2r;
        d[i3] = h1r - wr * h2r + wi * h2i;
        d[i4] = -h1i + wr * h2i + wi * h2r;
    }
    const float d0 = d[0];
    if (Inverse) {
        d[0] = c1 * (d0 + d[1]);
        d[1] = c1 * (d0 - d[1]);
    } else {
        d[0] = d0 + d[1];
        d[1] = d0 - d[1];
    }
}

} // namespace

void four1(std::vector<float>& data, uint32_t nn, int isign)
{
    if (isign != 1 && isign != -1)
        throw "No meaning for isign in four1";
    if (!power_of_two(nn))
        throw "Length not a power of two in four1";
    if (data.size() / 2 < nn)
        throw "Vector too short in four1";
    complex_transform(data.data(), nn, isign, roots_of_unity(std::max<size_t>(nn / 2, 1)));
}

void realft(std::vector<float>& data, uint32_t n, int isign)
{
    if (n < 2 || !power_of_two(n))
        throw "Length not a power of two of at least 2 in realft";
    if (data.size() < n)
        throw "Vector too short in realft";
    float* d = data.data();
    const std::complex<float>* roots = roots_of_unity(n / 2);
    if (isign == 1) {
        complex_transform(d, n / 2, 1, roots);
        real_recombine<false>(d, n, roots);
    } else {
        real_recombine<true>(d, n, roots);
        complex_transform(d, n / 2, -1, roots);
    }
}

void twofft(const std::vector<float>& data1, const std::vector<float>& data2, std::vector<float>& fft1,
            std::vector<float>& fft2, uint32_t n)
{
    if (!power_of_two(n))
        throw "Length not a power of two in twofft";
    if (data1.size() < n || data2.size() < n || fft1.size() / 2 < n || fft2.size() / 2 < n)
        throw "Vector too short in twofft";
    for (size_t j = 0; j < n; ++j) {
        fft1[2 * j] = data1[j];
        fft1[2 * j + 1] = data2[j];
    }
    complex_transform(fft1.data(), n, 1, roots_of_unity(std::max<size_t>(n / 2, 1)));
    fft2[0] = fft1[1];
    fft1[1] = fft2[1] = 0.0f;
    // Point k of the joint transform Z gives X1_k = (Z_k + conj Z_{n-k}) / 2 and
    // X2_k = (Z_k - conj Z_{n-k}) / 2i.
    for (size_t j = 2; j <= n; j += 2) {
        const size_t r = 2 * n - j; // real part of point n - k
        const float rep = 0.5f * (fft1[j] + fft1[r]);
        const float rem = 0.5f * (fft1[j] - fft1[r]);
        const float aip = 0.5f * (fft1[j + 1] + fft1[r + 1]);
        const float aim = 0.5f * (fft1[j + 1] - fft1[r + 1]);
        fft1[j] = rep;
        fft1[j + 1] = aim;
        fft1[r] = rep;
        fft1[r + 1] = -aim;
        fft2[j] = aip;
        fft2[j + 1] = -rem;
        fft2[r] = aip;
        fft2[r + 1] = rem;
    }
}

void correl(const std::vector<float>& data1, const std::vector<float>& data2, uint32_t n, std::vector<float>& ans)
{
    if (n < 2 || !power_of_two(n))
        throw "Length not a power of two of at least 2 in correl";
    if (data1.size() < n || data2.size() < n || ans.size() / 2 < n)
        throw "Vector too short in correl";
    // The first transform's room, kept for the next call of the same thread.
    thread_local std::vector<float> work;
    work.resize(2 * static_cast<size_t>(n));
    twofft(data1, data2, work, ans, n);
    const float no2 = static_cast<float>(n >> 1);
    for (size_t i = 0; i <= n; i += 2) {
        const float ar = ans[i], ai = ans[i + 1];
        ans[i] = (work[i] * ar + work[i + 1] * ai) / no2;
        ans[i + 1] = (work[i + 1] * ar - work[i] * ai) / no2;
    }
    ans[1] = ans[n];
    realft(ans, n, -1);
}

int32_t xcorr_lag(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        throw "Unequal lenghts";
    if (a.size() > (size_t{1} << 30))
        throw "Vector too long in xcorr_lag";
    uint32_t n2 = 2;
    while (n2 < a.size())
        n2 *= 2;
    // The padded copies and the result, kept for the next call of the same thread: an
    // event's detection calls this many times over event-long signals, and fresh buffers
    // that size would be faulted in anew on every call.
    thread_local std::vector<float> pa, pb, result;
    pa.assign(a.begin(), a.end());
    pb.assign(b.begin(), b.end());
    pa.resize(n2, 0.0f);
    pb.resize(n2, 0.0f);
    result.assign(2 * static_cast<size_t>(n2), 0.0f);
    correl(pb, pa, n2, result);
    uint32_t best = 0;
    for (uint32_t i = 1; i < n2; ++i)
        if (result[i] > result[best])
            best = i;
    return best >= n2 / 2 ? static_cast<int32_t>(best) - static_cast<int32_t>(n2) : static_cast<int32_t>(best);
}

void convlv(const std::vector<float>& data, const std::vector<float>& respns, const int& isign,
            const bool& data_is_spectrum, std::vector<float>& ans)
{
    const size_t n = data.size();
    const size_t m = respns.size();
    if (n < 2 || !power_of_two(n) || n > UINT32_MAX)
        throw "Length not a power of two of at least 2 in convlv";
    if (m < 1 || m > n)
        throw "Response length out of range in convlv";
    // The response in wrap-around order over n samples: lag 0 first, positive lags after it,
    // negative lags at the end, zeros between.
    std::vector<float> r(n, 0.0f);
    r[0] = respns[0];
    for (size_t i = 1; i < (m + 1) / 2; ++i) {
        r[i] = respns[i];
        r[n - i] = respns[m - i];
    }
    ans.assign(data.begin(), data.end());
    const auto un = static_cast<uint32_t>(n);
    if (!data_is_spectrum)
        realft(ans, un, 1);
    realft(r, un, 1);
    const float no2 = static_cast<float>(n >> 1);
    if (isign == 1) {
        for (size_t i = 2; i < n; i += 2) {
            const float ar = ans[i], ai = ans[i + 1];
            ans[i] = (r[i] * ar - r[i + 1] * ai) / no2;
            ans[i + 1] = (r[i] * ai + r[i + 1] * ar) / no2;
        }
        ans[0] = r[0] * ans[0] / no2;
        ans[1] = r[1] * ans[1] / no2;
    } else if (isign == -1) {
        for (size_t i = 2; i < n; i += 2) {
            const float mag = r[i] * r[i] + r[i + 1] * r[i + 1];
            if (mag == 0.0f)
                throw "Deconvolving at response zero in convlv";
            const float ar = ans[i], ai = ans[i + 1];
            ans[i] = (r[i] * ar + r[i + 1] * ai) / mag / no2;
            ans[i + 1] = (r[i] * ai - r[i + 1] * ar) / mag / no2;
        }
        if (r[0] == 0.0f || r[1] == 0.0f)
            throw "Deconvolving at response zero in convlv";
        ans[0] = ans[0] / r[0] / no2;
        ans[1] = ans[1] / r[1] / no2;
    } else {
        throw "No meaning for isign in convlv";
    }
    if (!data_is_spectrum)
        realft(ans, un, -1);
}

void savgol(std::vector<float>& c, const int32_t& nl, const int32_t& nr, const int32_t& ld, const int32_t& m)
{
    if (nl < 0 || nr < 0 || ld < 0 || m < 0 || ld > m || static_cast<int64_t>(nl) + nr < m)
        throw "bad args in savgol";
    const int64_t np = static_cast<int64_t>(nl) + nr + 1;
    const auto order = static_cast<size_t>(m) + 1;
    // Normal equations of the fit: A[i][j] = sum over the window's offsets k of k^(i+j),
    // with 0^0 = 1; each power sum is formed once and spread over its antidiagonal.
    std::vector<std::vector<float>> a(order, std::vector<float>(order));
    for (size_t p = 0; p <= 2 * static_cast<size_t>(m); ++p) {
        double sum = p == 0 ? 1.0 : 0.0;
        const double power = static_cast<double>(p);
        for (int32_t k = 1; k <= nr; ++k)
            sum += std::pow(static_cast<double>(k), power);
        for (int32_t k = 1; k <= nl; ++k)
            sum += std::pow(static_cast<double>(-k), power);
        const size_t first = p > static_cast<size_t>(m) ? p - m : 0;
        for (size_t i = first; i <= std::min(p, static_cast<size_t>(m)); ++i)
            a[i][p - i] = static_cast<float>(sum);
    }
    const LUdcmp lu(a);
    std::vector<float> b(order, 0.0f);
    b[static_cast<size_t>(ld)] = 1.0f;
    lu.solve(b, b);
    c.assign(static_cast<size_t>(np), 0.0f);
    // The weight of offset k is the value at k of the polynomial with coefficients b.
    for (int64_t k = -static_cast<int64_t>(nl); k <= nr; ++k) {
        double sum = b[0];
        double fac = 1.0;
        for (size_t q = 1; q < order; ++q) {
            fac *= static_cast<double>(k);
            sum += b[q] * fac;
        }
        c[static_cast<size_t>((np - k) % np)] = static_cast<float>(sum);
    }
}

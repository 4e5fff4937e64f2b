#include "math/FFT.h"

#include "error_text.h"
#include "reference_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>

namespace {

using cd = std::complex<double>;

const std::vector<reference::Record>& fft_reference()
{
    static const auto records = reference::load("fft_reference.txt");
    return records;
}

// Largest deviation from the expected values, relative to the largest expected magnitude.
template <class Got>
double relative_error(const Got& got, const std::vector<double>& expected, size_t count)
{
    double scale = 1e-30, worst = 0.0;
    for (size_t i = 0; i < count; ++i) {
        scale = std::max(scale, std::abs(expected[i]));
        worst = std::max(worst, std::abs(static_cast<double>(got[i]) - expected[i]));
    }
    return worst / scale;
}

// Float rounding of an n-point transform, relative to its largest value: a few units of
// the last place (2^-24 = 6e-8), growing with the number of passes.
double float_tolerance(size_t n) { return 6e-8 * (8.0 + std::log2(static_cast<double>(std::max<size_t>(n, 2)))); }

// The transform in double precision with directly evaluated roots of unity:
// sum_j z_j exp(sign * 2 pi i j k / n), n a power of two. Iterative radix-2 with one table
// of roots, so that even a million points cost little under the sanitizers.
std::vector<cd> plain_dft(const std::vector<cd>& z, int sign)
{
    const size_t n = z.size();
    std::vector<cd> out(n);
    for (size_t j = 0, bits = std::countr_zero(n); j < n; ++j) {
        size_t r = 0;
        for (size_t b = 0; b < bits; ++b)
            r |= ((j >> b) & 1u) << (bits - 1 - b);
        out[r] = z[j];
    }
    std::vector<cd> roots(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        roots[k] = std::polar(1.0, sign * 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(n));
    for (size_t len = 2; len <= n; len *= 2) {
        const size_t stride = n / len;
        for (size_t start = 0; start < n; start += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const cd t = roots[k * stride] * out[start + k + len / 2];
                out[start + k + len / 2] = out[start + k] - t;
                out[start + k] += t;
            }
        }
    }
    return out;
}

std::vector<float> random_floats(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(gen);
    return v;
}

std::vector<double> packed_reference(const std::vector<float>& x)
{
    const size_t n = x.size();
    const auto X = plain_dft(std::vector<cd>(x.begin(), x.end()), +1);
    std::vector<double> p(n);
    p[0] = X[0].real();
    p[1] = X[n / 2].real();
    for (size_t k = 1; k < n / 2; ++k) {
        p[2 * k] = X[k].real();
        p[2 * k + 1] = X[k].imag();
    }
    return p;
}

TEST(Realft, ForwardAndInverseMatchNumpy)
{
    const auto& all = fft_reference();
    for (const auto& r : reference::of_kind(all, "realft")) {
        auto data = r.floats("x");
        realft(data, static_cast<uint32_t>(data.size()), 1);
        EXPECT_LT(relative_error(data, r.array("X"), data.size()), float_tolerance(data.size())) << r.label();
    }
    for (const auto& r : reference::of_kind(all, "realft_inverse")) {
        auto data = r.floats("X");
        realft(data, static_cast<uint32_t>(data.size()), -1);
        EXPECT_LT(relative_error(data, r.array("x"), data.size()), float_tolerance(data.size())) << r.label();
    }
}

TEST(Four1, BothDirectionsMatchNumpy)
{
    for (const auto& r : reference::of_kind(fft_reference(), "four1")) {
        const auto nn = static_cast<uint32_t>(r.param("nn"));
        for (const auto& [isign, key] : {std::pair{1, "forward"}, std::pair{-1, "inverse"}}) {
            auto data = r.floats("z");
            four1(data, nn, isign);
            EXPECT_LT(relative_error(data, r.array(key), data.size()), float_tolerance(nn)) << r.label() << " " << key;
        }
    }
}

TEST(Four1, LeavesElementsBeyondTheStatedPointsAlone)
{
    std::vector<float> data{1, 2, 3, 4, 99, 98};
    four1(data, 2, 1);
    EXPECT_EQ((std::vector<float>{4, 6, -2, -2, 99, 98}), data);
}

TEST(Twofft, GivesBothFullSpectra)
{
    for (const auto& r : reference::of_kind(fft_reference(), "twofft")) {
        const auto d1 = r.floats("data1"), d2 = r.floats("data2");
        const auto n = static_cast<uint32_t>(d1.size());
        std::vector<float> f1(2 * n), f2(2 * n);
        twofft(d1, d2, f1, f2, n);
        EXPECT_LT(relative_error(f1, r.array("fft1"), f1.size()), float_tolerance(n)) << r.label();
        EXPECT_LT(relative_error(f2, r.array("fft2"), f2.size()), float_tolerance(n)) << r.label();
    }
}

TEST(Correl, GivesTheCircularCorrelationInWrapAroundOrder)
{
    for (const auto& r : reference::of_kind(fft_reference(), "correl")) {
        const auto d1 = r.floats("data1"), d2 = r.floats("data2");
        const auto n = static_cast<uint32_t>(d1.size());
        std::vector<float> ans(2 * n);
        correl(d1, d2, n, ans);
        EXPECT_LT(relative_error(ans, r.array("ans"), n), float_tolerance(n)) << r.label();
    }
}

TEST(Convlv, ConvolvesAndDeconvolvesLikeNumpy)
{
    for (const auto& r : reference::of_kind(fft_reference(), "convlv")) {
        const auto data = r.floats("data"), respns = r.floats("respns");
        std::vector<float> ans;
        convlv(data, respns, 1, false, ans);
        ASSERT_EQ(data.size(), ans.size());
        EXPECT_LT(relative_error(ans, r.array("convolved"), ans.size()), 4 * float_tolerance(ans.size())) << r.label();
        convlv(data, respns, -1, false, ans);
        EXPECT_LT(relative_error(ans, r.array("deconvolved"), ans.size()), 4 * float_tolerance(ans.size()))
            << r.label();
    }
}

TEST(Convlv, OnASpectrumGivesTheProductSpectrumOverHalfTheLength)
{
    const auto data = random_floats(64, 7);
    const std::vector<float> respns{1.0f, 0.5f, -0.25f, 0.125f, 0.75f};
    std::vector<float> in_time;
    convlv(data, respns, 1, false, in_time);

    // The spectrum route with the spectrum scaled by n/2 beforehand gives the spectrum of
    // the convolution itself.
    auto spectrum = data;
    realft(spectrum, 64, 1);
    for (auto& v : spectrum)
        v *= 32.0f;
    std::vector<float> product;
    convlv(spectrum, respns, 1, true, product);
    realft(product, 64, -1);
    for (auto& v : product)
        v /= 32.0f;
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_NEAR(in_time[i], product[i], 1e-5) << i;
}

TEST(XcorrLag, FindsTheShiftOfNoisyCopies)
{
    for (const auto& r : reference::of_kind(fft_reference(), "xcorr_lag"))
        EXPECT_EQ(static_cast<int32_t>(r.param("lag")), xcorr_lag(r.floats("a"), r.floats("b"))) << r.label();
}

TEST(XcorrLag, WorkedCases)
{
    struct Case {
        std::vector<float> a, b;
        int32_t lag;
    };
    const Case cases[] = {
        {{1, 2, 3, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 2, 3, 0, 0}, 3},
        {{0, 0, 0, 1, 2, 3, 0, 0}, {1, 2, 3, 0, 0, 0, 0, 0}, -3},
        {{4, -1, 2, 7, 3}, {4, -1, 2, 7, 3}, 0},
        // length 5 works on 8 samples: lags from -4 up to 3
        {{0, 0, 0, 0, 1}, {1, 0, 0, 0, 0}, -4},
        {{1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, 3},
        {{2}, {3}, 0},
        {{2}, {0}, 0},
        {{2}, {-3}, -1},
        {{}, {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.lag, xcorr_lag(c.a, c.b)) << "a of length " << c.a.size() << ", expected lag " << c.lag;
}

TEST(Realft, WorkedExamples)
{
    std::vector<float> two{3.0f, 1.0f};
    realft(two, 2, 1);
    EXPECT_EQ((std::vector<float>{4.0f, 2.0f}), two);
    realft(two, 2, -1);
    EXPECT_EQ((std::vector<float>{3.0f, 1.0f}), two);

    std::vector<float> constant(16, 2.5f);
    realft(constant, 16, 1);
    EXPECT_FLOAT_EQ(40.0f, constant[0]);
    for (size_t i = 1; i < constant.size(); ++i)
        EXPECT_NEAR(0.0f, constant[i], 1e-5) << i;

    // sin puts +4 into the imaginary part of frequency 1 (element 3), cos 4 into its real part.
    for (const auto& [fn, hot] : {std::pair{+[](double a) { return std::sin(a); }, 3}, std::pair{+[](double a) { return std::cos(a); }, 2}}) {
        std::vector<float> x(8);
        for (size_t j = 0; j < 8; ++j)
            x[j] = static_cast<float>(fn(2.0 * M_PI * static_cast<double>(j) / 8.0));
        realft(x, 8, 1);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(i == hot ? 4.0f : 0.0f, x[i], 1e-6) << "element " << i;
    }
}

TEST(Convlv, WorkedExamples)
{
    const std::vector<float> data{1, 3, 2, 5, 4, 0, 1, 2};
    std::vector<float> ans;
    convlv(data, {0.25f, 0.5f, 0.25f}, 1, false, ans);
    const std::vector<float> smoothed{2, 1.75f, 3.25f, 3.25f, 3.5f, 2.25f, 0.75f, 1.25f};
    ASSERT_EQ(smoothed.size(), ans.size());
    for (size_t i = 0; i < ans.size(); ++i)
        EXPECT_NEAR(smoothed[i], ans[i], 1e-5) << i;

    for (int isign : {1, -1}) {
        convlv(data, {1.0f}, isign, false, ans);
        for (size_t i = 0; i < ans.size(); ++i)
            EXPECT_NEAR(data[i], ans[i], 1e-5) << "isign " << isign << " at " << i;
    }
}

TEST(Kernels, LargeTransformsStayWithinFloatRoundingOfThePlainAlgorithm)
{
    for (uint32_t n : {1u << 14, 1u << 17, 1u << 20}) {
        const auto x = random_floats(n, n);
        auto data = x;
        realft(data, n, 1);
        EXPECT_LT(relative_error(data, packed_reference(x), n), float_tolerance(n)) << "realft n=" << n;

        // back again: the samples times n/2
        realft(data, n, -1);
        std::vector<double> scaled(x.begin(), x.end());
        for (auto& v : scaled)
            v *= n / 2;
        EXPECT_LT(relative_error(data, scaled, n), 2 * float_tolerance(n)) << "inverse realft n=" << n;
    }
    for (uint32_t nn : {1u << 14, 1u << 18}) {
        const auto z = random_floats(2 * nn, 3 * nn);
        std::vector<cd> zc(nn);
        for (size_t k = 0; k < nn; ++k)
            zc[k] = {z[2 * k], z[2 * k + 1]};
        for (int isign : {1, -1}) {
            const auto Z = plain_dft(zc, isign);
            std::vector<double> expected(2 * nn);
            for (size_t k = 0; k < nn; ++k) {
                expected[2 * k] = Z[k].real();
                expected[2 * k + 1] = Z[k].imag();
            }
            auto data = z;
            four1(data, nn, isign);
            EXPECT_LT(relative_error(data, expected, 2 * nn), float_tolerance(nn)) << "four1 nn=" << nn << " isign " << isign;
        }
    }
}

std::string thrown_text(const std::function<void()>& f) { return orv_test::error_text<const char*>(f); }

TEST(Kernels, ErrorsAreThrownAsBareTexts)
{
    std::vector<float> v8(8, 1.0f), v16(16, 1.0f), out;
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {"unequal lengths", [] { xcorr_lag({1, 2, 3, 4}, {1, 2, 3, 4, 5}); }, "Unequal lenghts"},
        // response spectra 2 cos(pi k / 4), zero at frequency 2, and 0.5 + 0.5 cos(pi k / 4), zero at n/2
        {"deconvolution by a response with a zero bin", [&] { convlv(v8, {0, 1, 1}, -1, false, out); },
         "Deconvolving at response zero in convlv"},
        {"deconvolution by a zero Nyquist term", [&] { convlv(v8, {0.5f, 0.25f, 0.25f}, -1, false, out); },
         "Deconvolving at response zero in convlv"},
        {"isign 0 in convlv", [&] { convlv(v8, {1}, 0, false, out); }, "No meaning for isign in convlv"},
        {"isign 0 in four1", [&] { four1(v8, 4, 0); }, "No meaning for isign in four1"},
        {"four1 length", [&] { four1(v8, 3, 1); }, "Length not a power of two in four1"},
        {"four1 short vector", [&] { four1(v8, 8, 1); }, "Vector too short in four1"},
        {"realft length 1", [&] { realft(v8, 1, 1); }, "Length not a power of two of at least 2 in realft"},
        {"realft length 6", [&] { realft(v8, 6, 1); }, "Length not a power of two of at least 2 in realft"},
        {"realft short vector", [&] { realft(v8, 16, -1); }, "Vector too short in realft"},
        {"twofft short output", [&] { twofft(v8, v8, v8, v16, 8); }, "Vector too short in twofft"},
        {"correl short answer", [&] { correl(v8, v8, 8, v8); }, "Vector too short in correl"},
        {"convlv data length", [&] { convlv(std::vector<float>(6, 1.0f), {1}, 1, false, out); },
         "Length not a power of two of at least 2 in convlv"},
        {"convlv empty response", [&] { convlv(v8, {}, 1, false, out); }, "Response length out of range in convlv"},
        {"convlv long response", [&] { convlv(v8, v16, 1, false, out); }, "Response length out of range in convlv"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.text, thrown_text(c.call).c_str()) << c.what;
}

} // namespace

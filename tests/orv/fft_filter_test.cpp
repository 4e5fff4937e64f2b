#include "orv/orv_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "error_text.h"
#include "reference_data.h"

namespace {

using Floats = std::vector<float>;

using orv_test::error_text;

Floats random_signal(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-5.0f, 5.0f);
    Floats v(n);
    for (auto& x : v)
        x = dist(gen);
    return v;
}

// Sum of cosines a * cos(2 pi f t) sampled at rate, with their amplitudes and frequencies.
Floats tones(size_t n, double rate, std::initializer_list<std::pair<double, double>> parts)
{
    Floats v(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (const auto& [a, f] : parts)
            s += a * std::cos(2.0 * M_PI * f * static_cast<double>(i) / rate);
        v[i] = static_cast<float>(s);
    }
    return v;
}

// A filter over a unit impulse: every bin starts with the same amplitude 2/N, so psd
// divided by 2/N shows the gain each bin received.
ORV_FFT_Filter impulse(size_t n, unsigned rate)
{
    Floats x(n, 0.0f);
    x[0] = 1.0f;
    ORV_FFT_Filter filter;
    filter.fft(x, rate);
    return filter;
}

Floats gains(const ORV_FFT_Filter& filter, size_t n)
{
    Floats g = filter.psd();
    for (auto& v : g)
        v /= 2.0f / static_cast<float>(n);
    return g;
}

TEST(FFTFilter, EmptyFilterRefusesEverything)
{
    ORV_FFT_Filter f;
    EXPECT_EQ(0.0f, f.df());
    EXPECT_EQ(0.0f, f.nyquist());
    struct Case {
        std::function<void()> call;
        std::string text;
    };
    const Case cases[] = {
        {[&] { f.psd(); }, "std::vector<ACE_CDR::Float> ORV_FFT_Filter::psd() const"},
        {[&] { f.ifft(); }, "std::vector<ACE_CDR::Float> ORV_FFT_Filter::ifft() const"},
        {[&] { f.low_pass(1, 0, 0); }, "void ORV_FFT_Filter::low_pass(const ACE_CDR::Float&)"},
        {[&] { f.high_pass(1); }, "void ORV_FFT_Filter::high_pass(const ACE_CDR::Float&)"},
        {[&] { f.notch({1, 2}); }, "void ORV_FFT_Filter::notch(const std::pair<ACE_CDR::Float, ACE_CDR::Float>&)"},
        {[&] { f.transfer_function(1, {1}); },
         "void ORV_FFT_Filter::transfer_function(const ACE_CDR::ULong&, const std::vector<ACE_CDR::Float>&)"},
        {[&] { f.convolve({1}); }, "void ORV_FFT_Filter::convolve(const std::vector<ACE_CDR::Float>& _respns)"},
        {[&] { f.fft({}, 100); }, "void ORV_FFT_Filter::fft(const std::vector<ACE_CDR::Float>&, const ACE_CDR::ULong&)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, error_text<std::runtime_error>(c.call));
}

TEST(FFTFilter, PadsToAPowerOfTwoAndGivesTheSignalBack)
{
    ORV_FFT_Filter f;
    const Floats signal = random_signal(1000, 1);
    f.fft(signal, 512);
    EXPECT_EQ(0.5f, f.df());
    EXPECT_EQ(256.0f, f.nyquist());
    EXPECT_EQ(513u, f.psd_size());
    EXPECT_EQ(513u, f.psd().size());

    for (size_t n : {1, 2, 3, 1000, 1024}) {
        const Floats x = random_signal(n, static_cast<unsigned>(n));
        f.fft(x, 100, 0.7f);
        const Floats back = f.ifft();
        ASSERT_EQ(n, back.size());
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], back[i], 1e-5) << "length " << n << " at " << i;
    }
    f.fft({3.0f}, 10); // one sample: padded to two, df = rate / 2
    EXPECT_EQ(5.0f, f.df());

    // a zero rate is refused and leaves the last spectrum in place
    EXPECT_THROW(f.fft(signal, 0), std::runtime_error);
    EXPECT_EQ(5.0f, f.df());
    EXPECT_EQ(Floats{3.0f}, f.ifft());
}

TEST(FFTFilter, SinusoidOnABinShowsItsAmplitude)
{
    ORV_FFT_Filter f;
    f.fft(tones(1024, 512, {{1.5, 0}, {3.0, 10}, {0.25, 256}}), 512);
    const Floats psd = f.psd();
    for (size_t k = 0; k < psd.size(); ++k) {
        const float expected = k == 0 ? 3.0f : k == 20 ? 3.0f : k == 512 ? 0.5f : 0.0f; // DC and Nyquist count twice
        EXPECT_NEAR(expected, psd[k], 1e-5) << "bin " << k;
    }
}

TEST(FFTFilter, CutsAtABinFrequencyRemoveThatBin)
{
    const Floats signal = tones(1024, 512, {{1, 0}, {1, 5}, {1, 10}, {1, 20}});
    struct Case {
        std::function<void(ORV_FFT_Filter&)> filter;
        bool dc, f5, f10, f20;
    };
    const Case cases[] = {
        {[](ORV_FFT_Filter& f) { f.low_pass(10, 0, 0); }, true, true, false, false},
        {[](ORV_FFT_Filter& f) { f.high_pass(10); }, false, false, false, true},
        {[](ORV_FFT_Filter& f) { f.low_pass(10, 0, 0), f.high_pass(10); }, false, false, false, false},
        {[](ORV_FFT_Filter& f) { f.low_pass(0, 0, 0); }, false, false, false, false},
        {[](ORV_FFT_Filter& f) { f.high_pass(-1); }, true, true, true, true},
        {[](ORV_FFT_Filter& f) { f.high_pass(0); }, false, true, true, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ORV_FFT_Filter f;
        f.fft(signal, 512);
        cases[i].filter(f);
        const Floats psd = f.psd();
        // bins 0, 10, 20 and 40 at df 0.5
        EXPECT_EQ(cases[i].dc, psd[0] > 1.0f) << "case " << i;
        EXPECT_EQ(cases[i].f5, psd[10] > 0.5f) << "case " << i;
        EXPECT_EQ(cases[i].f10, psd[20] > 0.5f) << "case " << i;
        EXPECT_EQ(cases[i].f20, psd[40] > 0.5f) << "case " << i;
    }
}

TEST(FFTFilter, NotchRulesAtTheEnds)
{
    // 64 samples at 16 Hz: bins every 0.25 Hz, Nyquist at 8 Hz (bin 32)
    struct Case {
        std::pair<float, float> band;
        std::vector<size_t> cleared;
    };
    const Case cases[] = {
        {{0, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}}, // DC kept, 5 Hz cleared
        {{-1, 0.5f}, {0, 1, 2}},                                                        // DC cleared only for first < 0
        {{7.5f, 9}, {30, 31, 32}},
        {{10, 12}, {32}}, // the Nyquist term goes whenever it lies at or below the upper bound
        {{2, 1}, {}},
    };
    for (const auto& c : cases) {
        ORV_FFT_Filter f = impulse(64, 16);
        f.notch(c.band);
        const Floats g = gains(f, 64);
        for (size_t k = 0; k < g.size(); ++k) {
            const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), k) != c.cleared.end();
            EXPECT_NEAR(cleared ? 0.0f : 1.0f, g[k], 1e-5) << "band " << c.band.first << ".." << c.band.second << " bin " << k;
        }
    }
}

TEST(FFTFilter, LowPassTransitionIsAStraightRampAcrossTheBand)
{
    ORV_FFT_Filter f;
    struct Case {
        float at, gain;
    };
    // cut-off 10, width 2, stop gain 0.2
    const Case cases[] = {{0, 1}, {8, 1}, {8.5f, 0.9f}, {10, 0.6f}, {11, 0.4f}, {12, 0.2f}, {12.01f, 0.2f}, {100, 0.2f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.gain, f.transition(c.at, 10, 2, 0.2f), 1e-6) << c.at;

    ORV_FFT_Filter g = impulse(64, 64); // bins every 1 Hz
    g.low_pass(10, 2, 0.2f);
    const Floats gain = gains(g, 64);
    EXPECT_NEAR(1.0f, gain[8], 1e-5);
    EXPECT_NEAR(0.8f, gain[9], 1e-5);
    EXPECT_NEAR(0.6f, gain[10], 1e-5);
    EXPECT_NEAR(0.4f, gain[11], 1e-5);
    EXPECT_NEAR(0.2f, gain[12], 1e-5);
    EXPECT_NEAR(0.2f, gain[32], 1e-5);
}

TEST(FFTFilter, TransferFunctionReadsTheResponseBetweenItsValues)
{
    ORV_FFT_Filter f = impulse(64, 16); // bins every 0.25 Hz
    f.transfer_function(2, {1.0f, 0.5f, 0.25f}); // values at 0, 0.5 and 1 Hz
    const Floats g = gains(f, 64);
    const Floats expected{1.0f, 0.75f, 0.5f, 0.375f, 0.25f, 0.25f};
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(expected[k], g[k], 1e-5) << k;
    EXPECT_NEAR(0.25f, g[32], 1e-5);

    ORV_FFT_Filter unchanged = impulse(64, 16);
    EXPECT_EQ("ORV_Interpolating_Vector::y()", error_text<std::range_error>([&] { unchanged.transfer_function(2, {}); }));
    EXPECT_EQ(gains(impulse(64, 16), 64), gains(unchanged, 64));
}

TEST(FFTFilter, ConvolveGivesTheCircularConvolutionOfThePaddedSignal)
{
    const Floats signal = random_signal(50, 5);
    const Floats respns{0.5f, 0.25f, 0.1f, 0.15f}; // lags 0, +1, (middle unused), -1
    ORV_FFT_Filter f;
    f.fft(signal, 100);
    f.convolve(respns);
    const Floats out = f.ifft();
    ASSERT_EQ(50u, out.size());
    Floats padded = signal;
    padded.resize(64, 0.0f);
    for (size_t k = 0; k < 50; ++k) {
        const float expected = 0.5f * padded[k] + 0.25f * padded[(k + 63) % 64] + 0.15f * padded[(k + 1) % 64];
        EXPECT_NEAR(expected, out[k], 1e-5) << k;
    }
}

TEST(FFTFilter, WindowsMatchThePeriodicForms)
{
    const auto refs = reference::load("window_reference.txt");
    for (const auto& r : refs) {
        const auto length = static_cast<size_t>(r.param("length"));
        const unsigned code = r.params.at("kind") == "hann" ? ORV_FFT_Filter::kHann : ORV_FFT_Filter::kBartlett;
        const auto& w = r.array("w");
        // given as window: over the signal of the full length
        ORV_FFT_Filter direct;
        direct.fft(Floats(length, 1.0f), 100, 0.0f, code, 0);
        // given as pad window: over a shorter signal padded with ones to the same length
        ORV_FFT_Filter padded;
        padded.fft(Floats(length - 3, 1.0f), 100, 1.0f, 0, code);
        const Floats a = direct.ifft(), b = padded.ifft();
        for (size_t i = 0; i < length; ++i) {
            EXPECT_NEAR(w[i], a[i], 1e-6) << r.label() << " at " << i;
            if (i < length - 3) {
                EXPECT_NEAR(w[i], b[i], 1e-6) << r.label() << " padded, at " << i;
            }
        }
    }
    // Welch over 40 samples padded to 64: only the window applies, not the pad window
    ORV_FFT_Filter welch;
    welch.fft(Floats(40, 1.0f), 100, 0.0f, ORV_FFT_Filter::kWelch, ORV_FFT_Filter::kHann);
    const Floats w = welch.ifft();
    for (size_t i = 0; i < 40; ++i) {
        const double u = (static_cast<double>(i) - 32.0) / 32.0;
        EXPECT_NEAR(1.0 - u * u, w[i], 1e-6) << i;
    }
    // a power-of-two length is not padded, so a pad window does not apply
    ORV_FFT_Filter whole;
    whole.fft(Floats(1024, 1.0f), 100, 0.0f, 0, ORV_FFT_Filter::kHann);
    for (float v : whole.ifft())
        ASSERT_NEAR(1.0f, v, 1e-5);
}

} // namespace

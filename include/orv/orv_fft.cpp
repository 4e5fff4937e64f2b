#include "orv/orv_fft.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "math/FFT.h"
#include "orv/orv_interpolating_vector.h"
#include "orv/orv_marshal_demarshal.h"
#include "utils/convert.h"
#include "utils/throw.h"
#include "utils/vectorutils.h"

// ---------------------------------------------------------------------------
// ORV_FFT_Filter

void ORV_FFT_Filter::fft(const std::vector<float>& signal, const unsigned& rate, const float& pad_value,
                         const unsigned& window_type, const unsigned& pad_window)
{
    if (rate == 0 || signal.empty() || signal.size() > (size_t{1} << 31))
        ORV_THROW(std::runtime_error, "void ORV_FFT_Filter::fft(const std::vector<ACE_CDR::Float>&, const ACE_CDR::ULong&)");
    spectrum_ = signal;
    signal_length_ = static_cast<unsigned>(signal.size());
    const size_t n = signal.size();
    // The transform needs at least two values: a single sample is padded like any other
    // length that is not a power of two.
    if (n == 1 || (n & (n - 1)) != 0) {
        size_t m = 2;
        while (m < n)
            m *= 2;
        spectrum_.resize(m, pad_value);
        if (pad_window != kNoWindow && window_type == kNoWindow)
            window(pad_window);
    }
    if (window_type != kNoWindow)
        window(window_type);
    const auto m = static_cast<unsigned>(spectrum_.size());
    // Scaled in place, each product in double rounded to float once.
    const double scale = 2.0 / m;
    for (float& value : spectrum_)
        value = static_cast<float>(static_cast<double>(value) * scale);
    realft(spectrum_, m, 1);
    df_ = static_cast<float>(rate * 1.0 / m);
}

void ORV_FFT_Filter::window(const unsigned& type)
{
    const size_t length = spectrum_.size();
    const auto h = static_cast<float>(length * 0.5);
    for (size_t i = 0; i < length; ++i) {
        const double u = (static_cast<double>(i) - h) / h;
        double w;
        switch (type) {
        case kBartlett:
            w = 1.0 - std::fabs(u);
            break;
        case kHann:
            w = 0.5 * (1.0 - std::cos(6.283185307179586 * static_cast<double>(i) / static_cast<double>(length)));
            break;
        case kWelch:
            w = 1.0 - u * u;
            break;
        default:
            return;
        }
        spectrum_[i] = static_cast<float>(spectrum_[i] * w);
    }
}

std::vector<float> ORV_FFT_Filter::ifft() const
{
    if (spectrum_.empty())
        ORV_THROW(std::runtime_error, "std::vector<ACE_CDR::Float> ORV_FFT_Filter::ifft() const");
    std::vector<float> signal(spectrum_);
    realft(signal, static_cast<uint32_t>(signal.size()), -1);
    if (signal.size() != signal_length_)
        signal.resize(signal_length_);
    return signal;
}

std::vector<float> ORV_FFT_Filter::psd() const
{
    if (spectrum_.empty())
        ORV_THROW(std::runtime_error, "std::vector<ACE_CDR::Float> ORV_FFT_Filter::psd() const");
    const size_t half = spectrum_.size() / 2;
    std::vector<float> amplitudes(half + 1);
    amplitudes[0] = std::fabs(spectrum_[0]);
    amplitudes[half] = std::fabs(spectrum_[1]);
    for (size_t k = 1; k < half; ++k) {
        const double re = spectrum_[2 * k], im = spectrum_[2 * k + 1];
        amplitudes[k] = static_cast<float>(std::sqrt(re * re + im * im));
    }
    return amplitudes;
}

float ORV_FFT_Filter::nyquist() const
{
    return spectrum_.empty() ? 0.0f : static_cast<float>(static_cast<double>(spectrum_.size()) * df_ * 0.5);
}

template <class Gain>
void ORV_FFT_Filter::apply_gain(Gain gain)
{
    const size_t n = spectrum_.size();
    std::vector<float> gains(n / 2 + 1);
    gains[0] = gain(0.0f, 0);
    gains[n / 2] = gain(nyquist(), n / 2);
    for (size_t k = 1; k < n / 2; ++k)
        gains[k] = gain(element_frequency(2 * k), k);
    spectrum_[0] *= gains[0];
    spectrum_[1] *= gains[n / 2];
    for (size_t k = 1; k < n / 2; ++k) {
        spectrum_[2 * k] *= gains[k];
        spectrum_[2 * k + 1] *= gains[k];
    }
}

float ORV_FFT_Filter::transition(const float& f, const float& cutoff, const float& width, const float& stop_gain) const
{
    const double start = static_cast<double>(cutoff) - width;
    const double end = static_cast<double>(cutoff) + width;
    if (f <= start)
        return 1.0f;
    if (f > end)
        return stop_gain;
    // straight from 1 at cutoff - width to stop_gain at cutoff + width
    return static_cast<float>(1.0 + (stop_gain - 1.0) * (f - start) / (end - start));
}

void ORV_FFT_Filter::low_pass(const float& cutoff, const float& width, const float& stop_gain)
{
    if (spectrum_.empty())
        ORV_THROW(std::runtime_error, "void ORV_FFT_Filter::low_pass(const ACE_CDR::Float&)");
    if (width == 0.0f)
        apply_gain([&](float f, size_t) { return f < cutoff ? 1.0f : 0.0f; });
    else
        apply_gain([&](float f, size_t) { return transition(f, cutoff, width, stop_gain); });
}

void ORV_FFT_Filter::high_pass(const float& cutoff)
{
    if (spectrum_.empty())
        ORV_THROW(std::runtime_error, "void ORV_FFT_Filter::high_pass(const ACE_CDR::Float&)");
    apply_gain([&](float f, size_t) { return f > cutoff ? 1.0f : 0.0f; });
}

void ORV_FFT_Filter::notch(const std::pair<float, float>& band)
{
    if (spectrum_.empty())
        ORV_THROW(std::runtime_error, "void ORV_FFT_Filter::notch(const std::pair<ACE_CDR::Float, ACE_CDR::Float>&)");
    const size_t nyquist_bin = spectrum_.size() / 2;
    apply_gain([&](float f, size_t k) {
        if (k == 0)
            return band.first < 0.0f ? 0.0f : 1.0f;
        if (k == nyquist_bin)
            return f <= band.second ? 0.0f : 1.0f;
        return band.first <= f && f <= band.second ? 0.0f : 1.0f;
    });
}

void ORV_FFT_Filter::transfer_function(const unsigned& inverse_resolution, const std::vector<float>& response)
{
    if (spectrum_.empty() || inverse_resolution == 0)
        ORV_THROW(std::runtime_error,
                  "void ORV_FFT_Filter::transfer_function(const ACE_CDR::ULong&, const std::vector<ACE_CDR::Float>&)");
    const ORV_Interpolating_Vector gains(response, static_cast<float>(1.0 / inverse_resolution), 0.0f);
    apply_gain([&](float f, size_t) { return gains.y(f, true, true); });
}

void ORV_FFT_Filter::convolve(const std::vector<float>& _respns)
{
    if (spectrum_.empty())
        ORV_THROW(std::runtime_error, "void ORV_FFT_Filter::convolve(const std::vector<ACE_CDR::Float>& _respns)");
    const std::vector<float> unscaled = vu::operator*(spectrum_, static_cast<unsigned>(spectrum_.size() / 2));
    convlv(unscaled, _respns, 1, true, spectrum_);
}

// ---------------------------------------------------------------------------
// ORV_Spectrum

void ORV_Spectrum::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, values_);
    ::marshal(cdr, count_);
    ::marshal(cdr, df_);
}

void ORV_Spectrum::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, values_, version);
    ::demarshal(cdr, count_, version);
    ::demarshal(cdr, df_, version);
}

void ORV_Spectrum::psd(const ORV_FFT_Filter& filter, const bool& _add)
{
    if (!_add || count_ == 0) {
        values_ = filter.psd();
        count_ = 1;
        df_ = filter.df();
        return;
    }
    if (values_.size() != filter.psd_size() || df_ != filter.df())
        ORV_THROW(std::invalid_argument, "void ORV_Spectrum::psd(const ORV_FFT_Filter&, const bool& _add)");
    values_ = vu::operator+(values_, filter.psd());
    ++count_;
}

void ORV_Spectrum::psd(const ORV_Spectrum& other, const bool& _add)
{
    if (!_add || count_ == 0) {
        values_ = other.values_;
        count_ = other.count_;
        df_ = other.df_;
        return;
    }
    if (values_.size() != other.values_.size() || df_ != other.df_)
        ORV_THROW(std::invalid_argument, "void ORV_Spectrum::psd(const ORV_Spectrum&, const bool& _add)");
    values_ = vu::operator+(values_, other.values_);
    count_ += other.count_;
}

std::vector<float> ORV_Spectrum::average() const
{
    if (count_ > 1)
        return vu::operator*(values_, 1.0 / count_);
    return values_;
}

// ---------------------------------------------------------------------------
// ORV_PSD

void ORV_PSD::marshal(ACE_OutputCDR& cdr) const { ::marshal(cdr, spectra); }

void ORV_PSD::demarshal(ACE_InputCDR& cdr, const unsigned& version) { ::demarshal(cdr, spectra, version); }

const ORV_Spectrum& ORV_PSD::psd(const unsigned& channel) const
{
    const auto it = spectra.find(channel);
    if (it == spectra.end())
        ORV_THROW(std::runtime_error, "const ORV_Spectrum& ORV_PSD::psd(const unsigned&) const");
    return it->second;
}

std::set<unsigned> ORV_PSD::channels() const
{
    std::set<unsigned> out;
    for (const auto& entry : spectra)
        out.insert(entry.first);
    return out;
}

std::vector<std::string> ORV_PSD::str(const float& f_min, const float& f_max, const bool& skip_first,
                                      const std::map<unsigned, std::string>& names) const
{
    std::vector<std::string> lines;
    if (spectra.empty())
        return lines;
    const double df = spectra.begin()->second.df();
    std::string header = "f [Hz]";
    std::vector<std::vector<float>> columns;
    size_t rows = SIZE_MAX;
    for (const auto& [channel, spectrum] : spectra) {
        const auto name = names.find(channel);
        header += "\t" + (name != names.end() ? name->second : "Ch " + Convert::unsigned2str(channel + 1, 0));
        columns.push_back(spectrum.average());
        rows = std::min(rows, columns.back().size());
    }
    lines.push_back(header);
    for (size_t i = skip_first ? 1 : 0; i < rows; ++i) {
        const double f = static_cast<double>(i) * df;
        if (f < f_min)
            continue;
        if (f > f_max)
            break;
        std::string line = Convert::double2str(f, 10);
        for (const auto& column : columns)
            line.append("\t").append(Convert::float2str_g(column[i], 6));
        lines.push_back(line);
    }
    return lines;
}

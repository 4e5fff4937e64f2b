// Frequency-domain filtering of one sampled signal, and amplitude spectra accumulated
// per channel.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orv/orv_object_class.h"

// The spectrum of one signal, kept in the packed layout of realft (math/FFT.h): element 0
// the DC term, element 1 the Nyquist term, elements 2k and 2k+1 bin k. fft pads the
// signal to a power of two N and scales it by 2/N, so that a sinusoid of amplitude A on a
// bin shows amplitude A in psd and ifft gives the samples back without a further factor.
//
// Call fft first, then any filters (each multiplies both parts of a bin by a real gain;
// applied twice, it acts twice), then psd or ifft. All failures are std::runtime_error
// named after the operation and leave the filter unchanged; errors of the numerical
// kernels (bare const char*) and of the interpolating vector pass through.
class ORV_FFT_Filter {
public:
    // Window codes of fft and window.
    static constexpr unsigned kNoWindow = 0;
    static constexpr unsigned kBartlett = 1;
    static constexpr unsigned kHann = 2;
    static constexpr unsigned kWelch = 3;

    // Empty spectrum, df 0, signal length 0.
    ORV_FFT_Filter() = default;

    // Pads the signal with pad_value to the next power of two (a single sample to two),
    // applies the window (or, when the signal had to be padded and no window is asked
    // for, the pad window), scales by 2/N and transforms it. df becomes rate / N.
    void fft(const std::vector<float>& signal, const unsigned& rate, const float& pad_value = 0.0f,
             const unsigned& window = kNoWindow, const unsigned& pad_window = kNoWindow);
    // The signal back from the spectrum, cut to the length given to fft.
    std::vector<float> ifft() const;
    // Amplitude of every bin, DC first, Nyquist last: N/2 + 1 values.
    std::vector<float> psd() const;
    unsigned psd_size() const { return static_cast<unsigned>(spectrum_.size() / 2 + 1); }

    // Keeps the bins below the cut-off (width 0), or weights them by transition().
    void low_pass(const float& cutoff, const float& width, const float& stop_gain);
    // Keeps the bins above the cut-off.
    void high_pass(const float& cutoff);
    // Clears the bins with band.first <= f <= band.second; the DC term only when
    // band.first < 0, the Nyquist term whenever the Nyquist frequency <= band.second.
    void notch(const std::pair<float, float>& band);
    // Weights bin f by the response read at f, response value j belonging to j / r Hz
    // (linear between the values, the end values beyond them).
    void transfer_function(const unsigned& inverse_resolution, const std::vector<float>& response);
    // Circular convolution of the padded signal with a response in wrap-around order
    // (lag 0 first, then the positive lags, the negative ones at the end; at most N values).
    void convolve(const std::vector<float>& _respns);

    // Multiplies the held vector by a window over its whole length (codes as above; any
    // other code leaves it unchanged).
    void window(const unsigned& type);

    float df() const { return df_; }
    float nyquist() const;
    // Gain of the low-pass transition band at f: 1 up to cutoff - width, stop_gain above
    // cutoff + width, and a straight line between the two.
    float transition(const float& f, const float& cutoff, const float& width, const float& stop_gain) const;

private:
    // Frequency of element i of the packed spectrum (i even: the bin's real part).
    float element_frequency(size_t i) const { return static_cast<float>(static_cast<double>(i) * df_ * 0.5); }
    // Multiplies every bin by gain(f), the gains all computed before the first change.
    template <class Gain>
    void apply_gain(Gain gain);

    std::vector<float> spectrum_;
    float df_ = 0.0f;
    unsigned signal_length_ = 0;
};

// Sum of amplitude spectra of one channel and the number of spectra in it.
class ORV_Spectrum : public ORV_Object_Class<ORV_Spectrum> {
public:
    static std::string static_class_name() { return "spectrum"; }

    ORV_Spectrum() = default;

    // values (count, then the floats), count, df.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Sets (add false, or nothing held yet) or adds the filter's amplitude spectrum.
    // Adding one of another length or frequency step throws std::invalid_argument.
    void psd(const ORV_FFT_Filter& filter, const bool& _add);
    // Sets or adds another spectrum together with its count.
    void psd(const ORV_Spectrum& other, const bool& _add);
    // The sum divided by the count (when 2 or more).
    std::vector<float> average() const;

    float df() const { return df_; }
    unsigned count() const { return count_; }
    const std::vector<float>& values() const { return values_; }

private:
    std::vector<float> values_;
    unsigned count_ = 0;
    float df_ = 0.0f;
};

// One accumulated spectrum per channel (0-based), written as one text table.
class ORV_PSD : public ORV_Object_Class<ORV_PSD> {
public:
    static std::string static_class_name() { return "psd"; }

    ORV_PSD() = default;

    // Number of entries, then per entry in ascending channel order the channel and the
    // spectrum's own fields.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // The channel's spectrum; throws std::runtime_error when there is none.
    const ORV_Spectrum& psd(const unsigned& channel) const;
    std::set<unsigned> channels() const;
    bool has_channel(const unsigned& channel) const { return spectra.count(channel) != 0; }

    // Tab-separated table: a header "f [Hz]" and one column per channel (its name from
    // names, else "Ch " and the channel number + 1), then one row per bin whose frequency
    // lies in [f_min, f_max] (the first bin left out with skip_first), the frequency with
    // ten significant digits and each channel's average with six. The frequency step is
    // the first channel's; the rows stop at the shortest column. Nothing without spectra.
    std::vector<std::string> str(const float& f_min, const float& f_max, const bool& skip_first,
                                 const std::map<unsigned, std::string>& names) const;

    std::map<unsigned, ORV_Spectrum> spectra;
};

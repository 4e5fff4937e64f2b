#include "workers/orv_vehicle_fad_core.h"

#include "math/FFT.h"
#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_fft.h"
#include "orv/orv_interpolating_vector.h"
#include "orv/orv_oru.h"
#include "orv/orv_vehicle_assembly.h"
#include "orv/orv_vehicle_classes.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/throw.h"
#include "utils/vectorutils.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <span>
#include <stdexcept>
#include <utility>

namespace keys = orv_keys::vehicle_fad_core;
using vu::operator+;
using vu::operator*;

namespace {

const char* const load_conf_signature = "ORV_Vehicle_Fad_Core::load_conf()";
const char* const process_event_signature = "ORV_Vehicle_Fad_Core::process_event()";

constexpr float largest = std::numeric_limits<float>::max();

std::string number(const unsigned& value)
{
    return Convert::unsigned2str(value, 0);
}

// Lane number followed by ADMP number, both from 1.
std::string label_prefix(const ORV_Vehicle_Fad_Core_Parameters& p)
{
    return number(p.lane + 1u) + number(p.admp + 1u);
}

// A float count of samples truncated toward zero, within [0, limit].
unsigned whole_samples(const float& samples, const unsigned& limit)
{
    if (!(samples > 0.0f))
        return 0;
    if (samples >= static_cast<float>(limit))
        return limit;
    return static_cast<unsigned>(samples);
}

// Samples that the lane's traffic needs for `metres`; the direction of travel does not
// matter.
float travel_samples(const float& metres, const float& speed, const unsigned& rate)
{
    return metres / std::fabs(speed) * static_cast<float>(rate);
}

// Mean of x at the indices l, l + 1, ... below r (a float counter truncated to each
// index); 0 when no index qualifies.
float window_mean(const std::vector<float>& x, const Intrvl<float>& range)
{
    double sum = 0.0;
    size_t count = 0;
    for (float i = range.l(); i < range.r(); i += 1.0f) {
        const size_t index = static_cast<size_t>(i);
        if (index >= x.size())
            break;
        sum += x[index];
        ++count;
    }
    return count ? static_cast<float>(sum / static_cast<double>(count)) : 0.0f;
}

// An axle mark: two samples from p.
void add_mark(ORV_ACQ_Digital_Data& axles, const unsigned& p)
{
    const float l = static_cast<float>(p);
    axles.intervals().add(Intrvl<float>(l, l + 2.0f));
}

// Appends the lane's axle channel "axle" + label prefix; its index.
unsigned add_axle_channel(ORV_Event& event, const ORV_Vehicle_Fad_Core_Parameters& p)
{
    ORV_ACQ_Data& block = event.acq_data;
    const unsigned k = block.add_d(1);
    block.d(k).set_label("axle" + label_prefix(p));
    block.d(k).set_description("axle" + label_prefix(p));
    return k;
}

void add_digital(ORV_ACQ_Data& block, const Intervals<float>& runs, const std::string& label,
                 const std::string& description)
{
    ORV_ACQ_Digital_Data& channel = block.d(block.add_d(1));
    channel.intervals() = runs;
    channel.set_label(label);
    channel.set_description(description);
}

// The signal reaches the ADMP's trigger: its largest sample is not below trigger_above
// or its smallest not above trigger_below.
bool triggers(const ORV_Vehicle_Fad_Core_Parameters& p, const float& largest_sample, const float& smallest_sample)
{
    return !(largest_sample < p.trigger_above && smallest_sample > p.trigger_below);
}

// The median absolute deviation of the samples of d from their median (samples that are
// not numbers left out; 0 for none): two selections, linear in the samples.
float median_absolute_deviation(std::vector<float> d)
{
    std::erase_if(d, [](const float& x) { return std::isnan(x); });
    if (d.empty())
        return 0.0f;
    const auto middle = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
    std::nth_element(d.begin(), middle, d.end());
    const float median = *middle;
    for (float& x : d)
        x = std::fabs(x - median);
    std::nth_element(d.begin(), middle, d.end());
    return *middle;
}

// The half-widths, in samples, of the two averages at the lane's speed.
std::pair<float, float> average_windows(const ORV_Vehicle_Fad_Core_Parameters& p, const ORV_Event& event)
{
    const float v = event.speed.speed(p.lane);
    const unsigned rate = event.acq_data.sampling_rate();
    const unsigned limit = std::numeric_limits<unsigned>::max();
    return {static_cast<float>(whole_samples(0.5f * travel_samples(p.average1, v, rate), limit)),
            static_cast<float>(whole_samples(0.5f * travel_samples(p.average2, v, rate), limit))};
}

// A robust scale of the noise of the conditioned signal. The noise of the averaged
// signal is nearly independent from sample to sample, so its first difference shows it
// everywhere, while a passage weighs there only at the flanks of its peaks (in the
// conditioned signal a passage's surroundings move the level over long stretches): the
// median absolute deviation of the differences over root 2. The conditioning passes
// that noise on times the root of the sum of squares of the two averages' impulse
// response (the removals take out slow parts only).
float conditioned_noise(const ORV_Vehicle_Fad_Core_Parameters& p, const ORV_Event& event,
                        const std::vector<float>& signal)
{
    if (signal.size() < 2)
        return 0.0f;
    std::vector<float> steps(signal.size() - 1);
    for (size_t i = 1; i < signal.size(); ++i)
        steps[i - 1] = signal[i] - signal[i - 1];
    const float scale = median_absolute_deviation(std::move(steps)) / std::sqrt(2.0f);

    const auto [w1, w2] = average_windows(p, event);
    const unsigned rate = event.acq_data.sampling_rate();
    const size_t half = static_cast<size_t>(std::min(static_cast<double>(w1) + w2 + 1.0, double(signal.size())));
    std::vector<float> impulse(2 * half + 1, 0.0f);
    impulse[half] = 1.0f;
    // The two averages and their difference as the conditioning forms them.
    const auto second = [&](const std::vector<float>& x) {
        return ORV_Vehicle_Fad_Core::average(x, rate, w2, p.average2_type, p.sg2_order);
    };
    const std::vector<float> a1 = ORV_Vehicle_Fad_Core::average(impulse, rate, w1, p.average1_type, p.sg1_order);
    std::vector<float> response;
    if (p.difference_type == 0) {
        response = vu::lagged_difference(a1, second(impulse), 0);
    } else {
        const std::vector<float> d1 = vu::lagged_difference(impulse, a1, 0);
        response = vu::lagged_difference(d1, second(d1), 0);
    }
    double gain = 0.0;
    for (const float h : response)
        gain += double(h) * h;
    return scale * static_cast<float>(std::sqrt(gain));
}

// The height that a segment's maximum or an axle's peak must exceed to stand clearly
// above the noise of the conditioned signal; none (minus the largest float) without the
// guard or without noise to judge by.
float noise_level(const ORV_Vehicle_Fad_Core_Parameters& p, const ORV_Event& event, const std::vector<float>& signal,
                  const float& guard)
{
    const float noise = guard > 0.0f ? conditioned_noise(p, event, signal) : 0.0f;
    return noise > 0.0f ? guard * noise : -largest;
}

} // namespace

void shift_add_in_place(std::vector<float>& sum, const std::vector<float>& signal, const int& k)
{
    const long long n = static_cast<long long>(sum.size());
    const long long m = static_cast<long long>(signal.size());
    const long long shift = k;
    // sum[i] += signal[i - shift] wherever both exist.
    const long long first = std::max(0LL, shift);
    const long long last = std::min(n, m + shift);
    for (long long i = first; i < last; ++i)
        sum[static_cast<size_t>(i)] += signal[static_cast<size_t>(i - shift)];
}

std::vector<float> shift_add(const std::vector<float>& sum, const std::vector<float>& signal, const int& k)
{
    std::vector<float> result(sum);
    shift_add_in_place(result, signal, k);
    return result;
}

std::vector<float> weighted_moving_average(const std::vector<float>& signal, const unsigned& w)
{
    const long long n = static_cast<long long>(signal.size());
    if (n == 0)
        return {};
    if (w == 0)
        return signal;
    // prefix[j] = sum of signal[0 .. j - 1]. The inner positions i - w + 1 .. i + w - 1
    // count fully (beyond the ends as the end samples), the two at distance w only when
    // they lie beyond an end.
    std::vector<double> prefix(static_cast<size_t>(n) + 1, 0.0);
    for (long long j = 0; j < n; ++j)
        prefix[static_cast<size_t>(j + 1)] = prefix[static_cast<size_t>(j)] + signal[static_cast<size_t>(j)];
    const double first = signal.front();
    const double last = signal.back();
    const long long half = w;
    const double divisor = 2.0 * static_cast<double>(w) + 1.0;
    std::vector<float> result(static_cast<size_t>(n));
    for (long long i = 0; i < n; ++i) {
        const long long a = i - half + 1;
        const long long b = i + half - 1;
        const long long lo = std::max(a, 0LL);
        const long long hi = std::min(b, n - 1);
        double sum = 0.0;
        if (lo <= hi)
            sum += prefix[static_cast<size_t>(hi + 1)] - prefix[static_cast<size_t>(lo)];
        if (a < 0)
            sum += first * static_cast<double>(std::min(-a, b - a + 1));
        if (b > n - 1)
            sum += last * static_cast<double>(std::min(b - (n - 1), b - a + 1));
        if (i - half < 0)
            sum += first;
        if (i + half > n - 1)
            sum += last;
        result[static_cast<size_t>(i)] = static_cast<float>(sum / divisor);
    }
    return result;
}

Intervals<unsigned> interval_gaps(const Intervals<unsigned>& set)
{
    return set.complement(set.envelope());
}

Intervals<float> interval_gaps(const Intervals<float>& set)
{
    return set.complement(set.envelope());
}

std::map<unsigned, bool> find_extrema(const std::vector<float>& s, const float& delta)
{
    std::map<unsigned, bool> extrema;
    const size_t n = s.size();
    if (n == 0)
        return extrema;
    // The first entry of an index stays.
    const auto record = [&](const size_t& index, const bool& maximum) {
        extrema.emplace(static_cast<unsigned>(index), maximum);
    };
    // One step of the walk at sample i, c being the pending candidate.
    const auto step = [&](const size_t& i, size_t& c, bool& seeking_max) {
        if (!seeking_max) {
            if (s[i] <= s[c]) {
                c = i;
            } else if (s[i] > s[c] + delta) {
                record(c, false);
                c = i;
                seeking_max = true;
            }
        } else {
            if (s[i] >= s[c]) {
                c = i;
            } else if (s[i] + delta < s[c]) {
                record(c, true);
                c = i;
                seeking_max = false;
            }
        }
    };

    float g = s[0];
    size_t gi = 0;
    for (size_t i = 1; i < n; ++i)
        if (s[i] > g) {
            g = s[i];
            gi = i;
        }

    bool found_fwd = false;
    size_t i = gi;
    for (; i < n; ++i)
        if (s[i] + delta < g) {
            found_fwd = true;
            break;
        }
    {
        size_t c = i;
        bool seeking_max = false;
        for (size_t j = i; j < n; ++j)
            step(j, c, seeking_max);
    }

    bool found_bwd = false;
    i = gi;
    while (i != 0) {
        if (s[i] + delta < g) {
            found_bwd = true;
            break;
        }
        --i;
    }
    {
        size_t c = i;
        bool seeking_max = false;
        for (size_t j = i; j >= 1; --j)
            step(j, c, seeking_max);
    }

    if (found_fwd || found_bwd)
        record(gi, true);
    return extrema;
}

ORV_Vehicle_Fad_Core::ORV_Vehicle_Fad_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Vehicle_Fad_Core::~ORV_Vehicle_Fad_Core() = default;

ORV_Core_Base::Entry ORV_Vehicle_Fad_Core::entry()
{
    return {.class_name = "ORV_Vehicle_Fad_Core",
            .passes = {{own_conf_kind([this](const ORV_Conf& c) { load_conf(c); })},
                       {vehicle_classes_kind([this](const ORV_Conf& c) { load_vehicle_classes(c); })}},
            .needs = Needs::event,
            .requirements = {conf_required([this] { return conf != nullptr; }),
                             classes_required([this] { return vehicle_classes != nullptr; })},
            .skips_failed_unit = true};
}

int ORV_Vehicle_Fad_Core::work(ORV_Object*)
{
    return process_event();
}

int ORV_Vehicle_Fad_Core::load_vehicle_classes(const ORV_Conf& c)
{
    return load_vehicle_classes_owned(c, vehicle_classes);
}

int ORV_Vehicle_Fad_Core::load_conf(const ORV_Conf& c)
{
    parameters.clear();
    return load_conf_frame(conf, c, load_conf_signature, [this, &c](Conf_Reader& r) {
        const std::string global(keys::global);
        max_axles = c.getUnsigned(global, keys::max_axles, 12u);
        carriage_mode = c.getBool(global, keys::carriage_mode, false);
        force_split_after_axle = c.getUnsigned(global, keys::force_split_after_axle, 0u);
        split_single_axle = c.getUnsigned(global, keys::split_single_axle, 0u) != 0;
        split_single_axle_distance =
            static_cast<float>(c.getUnsigned(global, keys::split_single_axle_distance_m, 0u));
        if (split_single_axle && !(split_single_axle_distance > 0.0f))
            r.refuse(missing_value(global, keys::split_single_axle_distance_m));
        no_diags = c.getBool(global, keys::no_diags, false);
        vote_spread = 5;

        for (const std::string& s : c.sections()) {
            if (!Convert::regex_match(s, keys::lane_admp_regex))
                continue;
            ORV_Vehicle_Fad_Core_Parameters p;
            const ParseLine numbers(s, keys::lane_admp_separators, 0, true);
            p.lane = numbers.getUnsigned(0) - 1u;
            p.admp = numbers.getUnsigned(1) - 1u;

            p.channels = r.get_unsigned_vector(s, keys::ch) + static_cast<unsigned>(-1);
            for (const unsigned ch : p.channels)
                p.channel_factors[ch] = 1.0f;
            if (c.exists(s, keys::channel_factors)) {
                try {
                    const ParseLine entries(c.getString(s, keys::channel_factors), "; ", 0, true);
                    for (const std::string& entry : entries.tokens()) {
                        const ParseLine pair(entry, ", ", 0, true);
                        if (pair.size() != 2)
                            ORV_THROW(std::invalid_argument, "channel factor entry");
                        p.channel_factors[pair.getUnsigned(0) - 1u] = pair.getFloat(1);
                    }
                } catch (const std::exception&) {
                    r.refuse("Invalid value '" + s + ":" + keys::channel_factors + "' in conf");
                }
            }
            p.autoshift = c.getBool(s, keys::autoshift, false);
            p.comparison_factor = c.getFloat(s, keys::comparison_factor, 1.0f);
            p.x = r.get_float(s, keys::x_m);
            p.correction = c.getFloat(s, keys::correction_m, 0.0f);
            p.trigger_above = c.getFloat(s, keys::trigger_above_V, largest);
            p.trigger_below = c.getFloat(s, keys::trigger_below_V, -largest);
            if (p.trigger_above == largest && p.trigger_below == -largest)
                r.refuse("Missing or invalid value '" + s + ":" + keys::trigger_above_V + "' or '" + s + ":" +
                         keys::trigger_below_V + "' in conf'");
            p.average1 = r.get_float(s, keys::average1_m);
            p.average2 = r.get_float(s, keys::average2_m);
            p.average1_type = c.getUnsigned(s, keys::average1_type, 0u);
            if (p.average1_type > 2)
                r.refuse(missing_value(s, keys::average1_type));
            p.average2_type = c.getUnsigned(s, keys::average2_type, 0u);
            if (p.average2_type > 2)
                r.refuse(missing_value(s, keys::average2_type));
            p.difference_type = c.getUnsigned(s, keys::difference_type, 0u);
            if (p.difference_type > 1)
                r.refuse(missing_value(s, keys::difference_type));
            if (p.average1_type == 2)
                p.sg1_order = c.getUnsigned(s, keys::sg1_order, 2u);
            if (p.average2_type == 2)
                p.sg2_order = c.getUnsigned(s, keys::sg2_order, 2u);
            p.qmm_enabled = c.getBool(s, keys::qmm_enabled, false);
            if (p.qmm_enabled) {
                p.qmm_min_value = r.get_float(s, keys::qmm_min_value_pct) * 0.01f;
                p.qmm_delta = r.get_float(s, keys::qmm_delta_pct) * 0.01f;
            } else {
                p.ats_cutoff = r.get_unsigned(s, keys::ats_cutoff);
                p.ats_start = r.get_unsigned(s, keys::ats_start_pct);
                p.ats_step = r.get_unsigned(s, keys::ats_step_pct);
                // A step of 0 would repeat the first threshold for ever.
                if (p.ats_step == 0)
                    r.refuse(missing_value(s, keys::ats_step_pct));
                p.ats_stop = r.get_unsigned(s, keys::ats_stop_pct);
            }
            p.use_max_diff = c.getBool(s, keys::use_max_diff, false);
            p.tpt_enabled = c.getBool(s, keys::tpt_enabled, false);
            if (p.tpt_enabled)
                p.tpt_threshold = static_cast<float>(r.get_unsigned(s, keys::tpt_threshold_pct));
            p.subtract_envelope_enabled = c.getBool(s, keys::subtract_envelope_enabled, false);
            if (p.subtract_envelope_enabled) {
                p.subtract_envelope_below = r.get_float(s, keys::subtract_envelope_below_pct) * 0.01f;
                try {
                    p.subtract_envelope_split = c.getFloat(s, keys::subtract_envelope_split_m);
                } catch (const std::exception&) {
                    // Refused like the other required values, at a lower level.
                    r.note(orv_log::notice, missing_value(s, keys::subtract_envelope_split_m), true);
                    throw Conf_Refused{};
                }
            }
            p.subtract_global_linear_trend_enabled = c.getBool(s, keys::subtract_global_linear_trend_enabled, false);
            if (p.subtract_global_linear_trend_enabled)
                p.subtract_global_linear_trend = r.get_float(s, keys::subtract_global_linear_trend_s);
            parameters[p.lane].push_back(std::move(p));
        }
    });
}

std::vector<float> ORV_Vehicle_Fad_Core::average(const std::vector<float>& signal, const unsigned& rate,
                                                 const float& w, const unsigned& type, const unsigned& order)
{
    const unsigned W = whole_samples(std::trunc(w), static_cast<unsigned>(std::numeric_limits<int32_t>::max() / 2));
    switch (type) {
    case 0:
        return vu::moving_average(signal, static_cast<int>(W), false);
    case 1:
        return weighted_moving_average(signal, W);
    case 2: {
        ORV_FFT_Filter filter;
        filter.fft(signal, rate, 0.0f, ORV_FFT_Filter::kNoWindow, ORV_FFT_Filter::kNoWindow);
        std::vector<float> coefficients;
        savgol(coefficients, static_cast<int32_t>(W), static_cast<int32_t>(W), 0,
               static_cast<int32_t>(std::min(order, static_cast<unsigned>(std::numeric_limits<int32_t>::max()))));
        filter.convolve(coefficients);
        return filter.ifft();
    }
    default:
        ORV_THROW(std::invalid_argument, "Invalid average type");
    }
}

std::vector<float> ORV_Vehicle_Fad_Core::difference_signal(const ORV_Vehicle_Fad_Core_Parameters& p,
                                                           const ORV_Event& event, ORV_ACQ_Data* diagnostics,
                                                           const std::vector<float>& signal)
{
    const float v = event.speed.speed(p.lane);
    const unsigned rate = event.acq_data.sampling_rate();
    const unsigned limit = std::numeric_limits<unsigned>::max();
    const auto [w1, w2] = average_windows(p, event);
    const size_t n = signal.size();
    const float nf = static_cast<float>(n);

    // A straight line from the mean of the head to the mean of the tail. x is the signal
    // after each removal (a copy only where a removal changes it).
    const std::vector<float>* x = &signal;
    std::vector<float> trendless;
    if (p.subtract_global_linear_trend_enabled && p.subtract_global_linear_trend > 0.0f && n > 0) {
        trendless = signal;
        x = &trendless;
        const float span = static_cast<float>(rate) * p.subtract_global_linear_trend;
        const Intrvl<float> whole(0.0f, nf);
        const std::vector<float> ends = {window_mean(trendless, intersection(Intrvl<float>(0.0f, span), whole)),
                                         window_mean(trendless, intersection(Intrvl<float>(nf - span, nf), whole))};
        const ORV_Interpolating_Vector line(ends, nf, 0.0f);
        for (size_t i = 0; i < n; ++i)
            trendless[i] -= line.y(static_cast<float>(i), true, false);
    }

    // The envelope of the deep part: a polyline through the minimum of each piece of
    // the hull, 0 at the pieces' ends.
    const std::vector<float>* y = x;
    std::vector<float> enveloped;
    if (p.subtract_envelope_enabled) {
        enveloped = *x;
        y = &enveloped;
        const float mv = vu::min_with_index(enveloped, 0u, std::numeric_limits<unsigned>::max()).first;
        const Intervals<unsigned> below = vu::intervals_below(enveloped, mv * p.subtract_envelope_below, 0.0f);
        if (!below.empty() && below.length() != 0) {
            Intervals<unsigned> hull(Intrvl<unsigned>(below.l(), below.r()));
            const unsigned min_gap = whole_samples(travel_samples(p.subtract_envelope_split, v, rate), limit);
            const Intervals<unsigned> gaps = interval_gaps(below);
            for (size_t g = 0; g < gaps.size(); ++g) {
                const Intrvl<unsigned> gap = gaps[g];
                const unsigned middle = gap.middle();
                if (gap.length() > min_gap && hull.l() < middle && middle < hull.r())
                    hull.subtract(gap);
            }
            std::vector<unsigned> knots_x;
            std::vector<float> knots_y;
            for (size_t h = 0; h < hull.size(); ++h) {
                const Intrvl<unsigned> e = hull[h];
                knots_x.push_back(e.l());
                knots_y.push_back(0.0f);
                const auto [ev, ei] = vu::min_with_index(enveloped, e.l(), e.r());
                if (ei != e.l() && ei != e.r()) {
                    knots_x.push_back(ei);
                    knots_y.push_back(ev - ev * p.subtract_envelope_below);
                }
                knots_x.push_back(e.r());
                knots_y.push_back(0.0f);
            }
            std::vector<unsigned> samples(n);
            for (size_t i = 0; i < n; ++i)
                samples[i] = static_cast<unsigned>(i);
            const std::vector<float> envelope = vu::irregular_interpolation(samples, knots_x, knots_y);
            for (size_t i = 0; i < n; ++i)
                enveloped[i] -= envelope[i];
        }
    }

    std::vector<float> a1 = average(*y, rate, w1, p.average1_type, p.sg1_order);
    std::vector<float> d1;
    std::vector<float> a2;
    std::vector<float> result;
    if (p.difference_type == 0) {
        a2 = average(*y, rate, w2, p.average2_type, p.sg2_order);
        result = vu::lagged_difference(a1, a2, 0);
    } else {
        d1 = vu::lagged_difference(*y, a1, 0);
        a2 = average(d1, rate, w2, p.average2_type, p.sg2_order);
        result = vu::lagged_difference(d1, a2, 0);
    }

    if (diagnostics) {
        // The stages are handed over to their channels; the signal and the result are
        // kept by the callers.
        std::vector<std::pair<const char*, std::vector<float>>> stages;
        stages.emplace_back("admp", signal);
        if (p.subtract_global_linear_trend_enabled)
            stages.emplace_back("admp'", x == &trendless ? std::move(trendless) : signal);
        if (p.subtract_envelope_enabled)
            stages.emplace_back("admp''", std::move(enveloped));
        stages.emplace_back("avg1", std::move(a1));
        if (p.difference_type == 1)
            stages.emplace_back("diff'", std::move(d1));
        stages.emplace_back("avg2", std::move(a2));
        stages.emplace_back("diff", result);
        const std::string prefix = label_prefix(p);
        if (signal.size() != diagnostics->number_of_samples()) {
            // Samples of another count than the block's are refused (std::runtime_error)
            // once the stages' channels are there.
            const unsigned first = diagnostics->add_a(static_cast<unsigned>(stages.size()));
            diagnostics->a(first).set_label(prefix + stages.front().first);
            diagnostics->a(first).v(stages.front().second);
        }
        for (auto& [stage, samples] : stages)
            diagnostics->a(diagnostics->add_a(std::move(samples))).set_label(prefix + stage);
    }
    return result;
}

std::pair<unsigned, unsigned> ORV_Vehicle_Fad_Core::find_axles_ats(const ORV_Vehicle_Fad_Core_Parameters& p,
                                                                   ORV_Event& event, ORV_ACQ_Data* diagnostics,
                                                                   const std::vector<float>& signal) const
{
    // The conditioning comes first, so that a signal it refuses leaves no axle channel.
    const std::vector<float> s = difference_signal(p, event, diagnostics, signal);
    const float noise = noise_level(p, event, signal, noise_guard);
    const unsigned k = add_axle_channel(event, p);
    const unsigned n = static_cast<unsigned>(s.size());
    const float m = vu::max(s);
    const std::string prefix = label_prefix(p);
    unsigned count = 0;
    if (n == 0)
        return {count, k};

    Intervals<float> segments(Intrvl<float>(0.0f, static_cast<float>(n - 1)));
    if (p.tpt_enabled) {
        const Intervals<float> above0 = ORV_ACQ_Data::threshold_intervals(s, p.tpt_threshold * 0.01f * m, 0.0f);
        if (diagnostics)
            add_digital(*diagnostics, above0, prefix + "thre0",
                        prefix + "thre0(" + number(static_cast<unsigned>(p.tpt_threshold)) + "%");
        const Intervals<float> gaps = interval_gaps(above0);
        const float min_gap = static_cast<float>(
            whole_samples(travel_samples(10.0f, event.speed.speed(p.lane), event.acq_data.sampling_rate()),
                          std::numeric_limits<unsigned>::max()));
        std::vector<long long> cuts;
        for (size_t g = 0; g < gaps.size(); ++g)
            if (gaps[g].r() - gaps[g].l() > min_gap)
                cuts.push_back(static_cast<long long>((gaps[g].l() + gaps[g].r()) * 0.5f));
        if (!cuts.empty()) {
            segments = Intervals<float>();
            long long from = 0;
            for (const long long c : cuts) {
                segments.add(Intrvl<float>(static_cast<float>(from), static_cast<float>(c - 1)));
                from = c + 1;
            }
            segments.add(Intrvl<float>(static_cast<float>(from), static_cast<float>(n - 1)));
        }
    }

    ORV_ACQ_Digital_Data& axles = event.acq_data.d(k);
    const float cutoff = static_cast<float>(p.ats_cutoff) * 1.0f - 1.0f;
    for (size_t g = 0; g < segments.size(); ++g) {
        const Intrvl<float> segment = segments[g];
        // The segment's own samples l .. r: its thresholds, runs and votes stay within
        // them (votes reach vote_spread samples beyond r).
        const unsigned l = static_cast<unsigned>(segment.l());
        const unsigned r = static_cast<unsigned>(segment.r());
        // Thresholds that follow the segment's own maximum would cut noise as finely as
        // a passage: a segment whose maximum does not stand clearly above the noise
        // holds no vehicle and is not searched.
        const float ms = vu::max(vu::slice(s, l, r));
        if (!(ms > noise))
            continue;
        const std::vector<float> own = vu::slice(s, l, r + 1u);
        const unsigned reach = static_cast<unsigned>(std::min<uint64_t>(n, uint64_t(r) + vote_spread + 1u));
        std::vector<float> votes(reach - l, 0.0f); // votes[i - l] for sample i
        unsigned threshold_number = 0;
        // Counted in 64 bits, so that a stop near the largest unsigned value still ends.
        for (uint64_t pct = p.ats_start; pct <= p.ats_stop; pct += p.ats_step) {
            const float threshold = static_cast<float>(pct) * 0.01f * ms;
            Intervals<float> runs = ORV_ACQ_Data::threshold_intervals(own, threshold, 0.0f);
            runs += static_cast<float>(l);
            runs.clip(segment);
            if (diagnostics) {
                ++threshold_number;
                add_digital(*diagnostics, runs, prefix + "thre" + number(threshold_number),
                            prefix + "thre(" + std::to_string(pct) + "% = " + Convert::float2str_g(threshold, 2) +
                                "V)");
            }
            for (size_t q = 0; q < runs.size(); ++q) {
                const Intrvl<float> run = runs[q];
                unsigned position;
                if (p.use_max_diff) {
                    position = static_cast<unsigned>(run.l());
                    for (unsigned i = position + 1; static_cast<float>(i) <= run.r() && i < n; ++i)
                        if (s[i] > s[position])
                            position = i;
                } else {
                    position = static_cast<unsigned>((run.l() + run.r()) * 0.5f);
                }
                for (uint64_t j = 0; j <= vote_spread; ++j) {
                    const uint64_t i = position + j;
                    if (i > 0 && i < n)
                        votes[i - l] += 1.0f;
                }
            }
            if (p.ats_step == 0) // refused by load_conf; one threshold then
                break;
        }
        if (diagnostics) {
            const float scale = static_cast<float>(p.ats_step) * 0.01f;
            const float base = static_cast<float>(p.ats_start) * 0.01f;
            std::vector<float> sum(n, base);
            for (unsigned i = l; i < reach; ++i)
                sum[i] = votes[i - l] * scale + base;
            diagnostics->a(diagnostics->add_a(std::move(sum))).set_label(prefix + "sum");
        }
        // Samples with at least ats_cutoff votes; with a cutoff of 0 every sample of
        // the signal qualifies, which makes one axle at its start.
        if (cutoff < 0.0f) {
            add_mark(axles, 0);
            ++count;
            continue;
        }
        const Intervals<unsigned> peaks = vu::intervals_above(votes, cutoff, 0.0f);
        for (size_t i = 0; i < peaks.size(); ++i) {
            add_mark(axles, l + peaks[i].l());
            ++count;
        }
    }
    return {count, k};
}

std::pair<unsigned, unsigned> ORV_Vehicle_Fad_Core::find_axles_qmm(const ORV_Vehicle_Fad_Core_Parameters& p,
                                                                   ORV_Event& event, ORV_ACQ_Data* diagnostics,
                                                                   const std::vector<float>& signal) const
{
    const std::vector<float> s = difference_signal(p, event, diagnostics, signal);
    const float noise = noise_level(p, event, signal, noise_guard);
    const unsigned k = add_axle_channel(event, p);
    const float m = vu::max(s);
    const float delta = p.qmm_delta * m;
    const float floor = p.qmm_min_value * m;
    ORV_ACQ_Digital_Data& axles = event.acq_data.d(k);
    unsigned count = 0;
    // A maximum is an axle when it is high enough and stands clearly above the noise:
    // floor and hysteresis follow the largest peak, and in a lane of light traffic they
    // would take noise for axles.
    for (const auto& [index, maximum] : find_extrema(s, delta)) {
        if (!maximum || !(s[index] >= floor) || !(s[index] > noise))
            continue;
        add_mark(axles, index);
        ++count;
    }
    return {count, k};
}

const ORV_Vehicle_Fad_Core_Parameters*
ORV_Vehicle_Fad_Core::choose_admp(const ORV_Event& event, const unsigned& lane,
                                  const std::vector<ORV_Vehicle_Fad_Core_Parameters>& admps,
                                  std::vector<float>& chosen_signal)
{
    const ORV_ACQ_Data& block = event.acq_data;
    const std::string L = number(lane + 1u);
    float best = -largest;
    const ORV_Vehicle_Fad_Core_Parameters* chosen = nullptr;
    // Buffers of event length, reused from ADMP to ADMP: the weighted sum, and with
    // autoshift the first channel and the channel being moved onto it.
    std::vector<float> sum;
    std::vector<float> first;
    std::vector<float> other;
    for (const ORV_Vehicle_Fad_Core_Parameters& p : admps) {
        size_t channels = 0;
        // A channel that cannot be moved fails the lane once every channel has been
        // looked at (and an invalid one has not set the ADMP aside).
        std::exception_ptr failure;
        float factor_sum = 0.0f;
        bool usable = true;
        for (const unsigned c : p.channels) {
            if (c >= block.number_of_analogue_channels()) {
                log(orv_log::notice, process_event_signature,
                    "Lane " + L + ": ADMP channel " + number(c + 1u) + " not present in data, skipping", false);
                continue;
            }
            const ORV_ACQ_Analogue_Data& channel = block.a(c);
            if (!channel.valid(false)) {
                log(orv_log::notice, process_event_signature,
                    "Lane " + L + ": ADMP channel " + number(c + 1u) +
                        " is invalid or has missing offset, skipping this ADMP",
                    false);
                usable = false;
                break;
            }
            const auto factor = p.channel_factors.find(c);
            const float f = factor == p.channel_factors.end() ? 1.0f : factor->second;
            // The channel less its offset, then weighted (in double, rounded once).
            const float offset = channel.has_offsets() ? channel.offset(0) : 0.0f;
            const bool offsets = channel.has_offsets();
            const auto weighted = [&](const float& sample) {
                float value = sample;
                if (offsets)
                    value += -offset;
                return static_cast<float>(static_cast<double>(value) * static_cast<double>(f));
            };
            const std::span<const float> samples = channel.samples();
            if (channels == 0) {
                std::vector<float>& target = p.autoshift ? first : sum;
                target.assign(samples.begin(), samples.end());
                for (float& value : target)
                    value = weighted(value);
                if (p.autoshift)
                    sum = first;
            } else if (p.autoshift) {
                if (!failure) {
                    other.assign(samples.begin(), samples.end());
                    for (float& value : other)
                        value = weighted(value);
                    try {
                        shift_add_in_place(sum, other, -xcorr_lag(first, other));
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
            } else {
                // Over the length of the shorter.
                if (samples.size() < sum.size())
                    sum.resize(samples.size());
                for (size_t i = 0; i < sum.size(); ++i)
                    sum[i] = sum[i] + weighted(samples[i]);
            }
            ++channels;
            factor_sum += f;
        }
        if (!usable)
            continue;
        if (failure)
            std::rethrow_exception(failure);
        if (channels == 0)
            sum.clear();

        const double scale = factor_sum != 0.0f ? 1.0 / static_cast<double>(factor_sum) : 0.0;
        for (float& value : sum)
            value = static_cast<float>(static_cast<double>(value) * scale);

        const float mx = vu::max(sum);
        const float mn = vu::min(sum);
        if (!triggers(p, mx, mn))
            continue;
        const float score = (mx - mn) * p.comparison_factor;
        if (score > best) {
            best = score;
            chosen = &p;
            // The signal chosen before, if any, becomes the next ADMP's buffer.
            std::swap(chosen_signal, sum);
        }
    }
    return chosen;
}

int ORV_Vehicle_Fad_Core::process_event()
{
    ORV_Event& event = *event_data();
    ORV_ACQ_Data& block = event.acq_data;
    const std::string name = base_name();

    restart_detection(event, *conf, "axle_fad");

    std::unique_ptr<ORV_ACQ_Data> diagnostics;
    if (!no_diags) {
        diagnostics = std::make_unique<ORV_ACQ_Data>(block.sampling_rate(), 0, 0, block.number_of_samples(),
                                                     ORV_ACQ_Data::no_block_number);
        diagnostics->set_timestamps(block.timestamps());
    }

    uint64_t total = 0;
    const ORV_Speed& speeds = event.speed;
    for (const auto& [lane, admps] : parameters) {
        if (!speeds.has_speeds(lane) || speeds.speed(lane) == 0.0f)
            continue;
        const ORV_Vehicle_Fad_Core_Parameters* p = nullptr;
        std::pair<unsigned, unsigned> found(0u, 0u);
        // A signal that cannot be conditioned costs its lane, not the event.
        bool failed = false;
        std::string failure;
        try {
            std::vector<float> signal;
            p = choose_admp(event, lane, admps, signal);
            if (p)
                found = p->qmm_enabled ? find_axles_qmm(*p, event, diagnostics.get(), signal)
                                       : find_axles_ats(*p, event, diagnostics.get(), signal);
        } catch (const char* error) {
            failed = true;
            failure = error;
        } catch (const std::exception& error) {
            failed = true;
            failure = error.what();
        }
        if (failed) {
            log(orv_log::notice, process_event_signature,
                "Lane " + number(lane + 1u) + ": Signal conditioning failed (" + failure + "), skipping", false);
            continue;
        }
        if (!p || found.first == 0)
            continue;
        total += found.first;
        auto [vehicles, messages] =
            assemble_vehicles(event, found.second, p->lane, p->x, p->correction, *vehicle_classes, max_axles,
                              force_split_after_axle != 0, split_single_axle, split_single_axle_distance);
        for (const std::string& message : messages)
            log(orv_log::info, process_event_signature, message, false);
        event.vehicles.insert(event.vehicles.end(), vehicles.begin(), vehicles.end());
        std::sort(event.vehicles.begin(), event.vehicles.end());
    }

    if (diagnostics && diagnostics->number_of_channels() > 0)
        event.diagnostics[name] = std::move(*diagnostics);
    diagnostics.reset();

    if (total == 0)
        log(orv_log::info, process_event_signature, "No axles on any lane", true);
    else if (event.vehicles.empty())
        log(orv_log::info, process_event_signature, "No vehicles on any lane", true);
    else
        std::sort(event.vehicles.begin(), event.vehicles.end());

    if (carriage_mode)
        event.vehicles = join_vehicle_pairs(event.vehicles, *vehicle_classes);
    return 0;
}

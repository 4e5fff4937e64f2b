#include "workers/orv_speed_core.h"

#include "math/FFT.h"
#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "orv/orv_txt.h"
#include "utils/convert.h"
#include "utils/intervals.h"
#include "utils/parseline.h"
#include "utils/throw.h"
#include "utils/vectorutils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

namespace keys = orv_keys::speed_core;
using vu::operator+;
using vu::operator*;

namespace {

const char* const load_conf_signature = "ORV_Speed_Core::load_conf()";
const char* const load_vehicle_classes_signature = "ORV_Speed_Core::load_vehicle_classes()";
const char* const event_mode_signature = "ORV_Speed_Core::process_event_event_mode()";
const char* const vehicle_mode_signature = "ORV_Speed_Core::process_event_vehicle_mode()";
const char* const acceleration_mode_signature = "ORV_Speed_Core::process_event_acceleration_mode()";

constexpr float largest = std::numeric_limits<float>::max();
constexpr double standard_gravity = 9.80665;

std::string number(const unsigned& value)
{
    return Convert::unsigned2str(value, 0);
}

// The smallest power of two that is at least n, and at least 2.
uint32_t padded_length(const uint32_t& n)
{
    uint64_t m = 2;
    while (m < n)
        m *= 2;
    return static_cast<uint32_t>(m);
}

// "smp" + L + P + k + " (channel " + channel numbers from 1 + ")".
std::string smp_name(const std::string& lp, const char* k, const std::vector<unsigned>& channels)
{
    return "smp" + lp + k + " (channel " + ORV_Conf::join(channels + 1u, ",") + ")";
}

// The signal of a digital SMP: 1 at every whole position from each on-interval's left
// end (clipped at 0, truncated) up to its right end, 0 elsewhere; none with fewer than
// two intervals (false). Written into s, whose memory is kept from one use to the next.
bool digital_signal(const ORV_ACQ_Data& block, const unsigned& channel, std::vector<float>& s)
{
    const uint32_t n = block.number_of_samples();
    const Intervals<float>& intervals = block.d(channel).intervals();
    if (intervals.size() < 2)
        return false;
    s.assign(n, 0.0f);
    for (size_t k = 0; k < intervals.size(); ++k) {
        const Intrvl<float> x = intervals[k];
        if (std::isnan(x.l()) || std::isnan(x.r()) || x.l() >= static_cast<float>(n))
            continue;
        const uint32_t first = x.l() > 0.0f ? static_cast<uint32_t>(x.l()) : 0u;
        for (uint32_t j = first; j < n && static_cast<float>(j) <= x.r(); ++j)
            s[j] = 1.0f;
    }
    return true;
}

// The signal of an analogue SMP: the listed channels less their offsets at sample 0,
// summed, times the number listed. Channels the block lacks are reported through
// `missing` and left out; false when a channel is unusable (no samples, or marked
// stretches), though the later ones are still looked up. Summed into s from the
// channels' own samples, in the order and float rounding of adding them one by one.
template <class Missing>
bool analogue_signal(const ORV_ACQ_Data& block, const std::vector<unsigned>& channels, Missing missing,
                     std::vector<float>& s)
{
    s.assign(block.number_of_samples(), 0.0f);
    bool usable = true;
    bool first = true;
    for (const unsigned c : channels) {
        if (c >= block.number_of_analogue_channels()) {
            missing(c);
            continue;
        }
        const ORV_ACQ_Analogue_Data& channel = block.a(c);
        if (!usable)
            continue;
        if (!channel.valid(false)) {
            usable = false;
            continue;
        }
        const std::span<const float> x = channel.samples();
        const float o = channel.has_offsets() ? channel.offset(0) : 0.0f;
        // The sum runs as far as both sides have samples.
        const size_t count = first ? x.size() : std::min(s.size(), x.size());
        if (first)
            s.resize(count);
        for (size_t i = 0; i < count; ++i)
            s[i] = first ? x[i] - o : s[i] + (x[i] - o);
        if (!first)
            s.resize(count);
        first = false;
    }
    if (!usable)
        return false;
    const auto factor = static_cast<double>(channels.size());
    for (float& value : s)
        value = static_cast<float>(static_cast<double>(value) * factor);
    return true;
}

// The signal s (zero from its end on) over `length` positions, kept at the positions
// that a member of the windows contains (l <= i < r) and zero elsewhere: one run from
// the first kept position to the last, zeros in the gaps. The windows are sorted and
// lie within [0, length].
Sparse_Signal windowed(const std::vector<float>& s, const Intervals<float>& windows, const uint32_t& length)
{
    Sparse_Signal out{length, 0, {}};
    for (size_t m = 0; m < windows.size(); ++m) {
        const Intrvl<float> w = windows[m];
        if (!(w.l() < w.r()))
            continue; // holds no position
        // The whole positions i with l <= i < r are ceil(l) .. ceil(r) - 1.
        const size_t from = static_cast<size_t>(std::ceil(std::max(w.l(), 0.0f)));
        const size_t to = std::min(static_cast<size_t>(std::ceil(w.r())), s.size());
        if (from >= to)
            continue;
        if (out.values.empty())
            out.first = static_cast<uint32_t>(from);
        out.values.resize(to - out.first, 0.0f);
        std::copy(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to),
                  out.values.begin() + static_cast<std::ptrdiff_t>(from - out.first));
    }
    return out;
}

// The lag of peak position k in a correlation of n values, and its sign: +1 for SMP 2
// following SMP 1.
std::pair<uint32_t, int> lag_of(const uint32_t& k, const uint32_t& n)
{
    return k < n / 2 ? std::pair<uint32_t, int>(k, 1) : std::pair<uint32_t, int>(n - k, -1);
}

// sign * (x2 - x1) / (lag / rate) * factor, in extended precision, as a float.
float speed_of(const int& sign, const uint32_t& lag, const uint32_t& rate, const ORV_Speed_Core_Parameters& p)
{
    const long double dt = static_cast<long double>(lag) / static_cast<long double>(rate);
    return static_cast<float>(sign * (static_cast<long double>(p.smp2_x) - p.smp1_x) / dt * p.factor);
}

// The speed in the direction from SMP 1 to SMP 2.
float forward_speed(const float& v, const ORV_Speed_Core_Parameters& p)
{
    return p.smp2_x - p.smp1_x > 0 ? v : -v;
}

// The ending of the refusal of a speed u (from SMP 1 to SMP 2), empty when accepted.
std::string refusal(const float& u, const float& max_speed, const float& min_speed)
{
    if (u > max_speed)
        return " is too high: " + Convert::float2str_g(u, 4) + " m/s";
    if (u <= 0.0f)
        return " is negative: " + Convert::float2str_g(u, 4) + " m/s";
    if (u < min_speed)
        return " is too low: " + Convert::float2str_g(u, 4) + " m/s";
    return "";
}

// Appends a channel of the signal's samples, each times scale (in double precision),
// with label and description; the signal must be as long as the block. Only the run is
// written: the new channel starts as zeros.
void add_channel(ORV_ACQ_Data& block, const Sparse_Signal& s, const double& scale, const std::string& label,
                 const std::string& description)
{
    ORV_ACQ_Analogue_Data& channel = block.a(block.add_a(1));
    if (s.first == 0 && s.values.size() == s.length) {
        channel.v(scale == 1.0 ? s.values : s.values * scale);
    } else {
        for (size_t i = 0; i < s.values.size(); ++i)
            channel[(s.first + i) % s.length] = static_cast<float>(static_cast<double>(s.values[i]) * scale);
    }
    channel.set_label(label);
    if (!description.empty())
        channel.set_description(description);
}

// The vehicles of list A by lane (ascending), each lane's as indexes in list order.
std::map<uint32_t, std::vector<size_t>> lane_groups(const std::vector<ORV_Vehicle>& vehicles)
{
    std::map<uint32_t, std::vector<size_t>> groups;
    for (size_t i = 0; i < vehicles.size(); ++i)
        groups[vehicles[i].lane].push_back(i);
    return groups;
}

std::string join_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += "\n";
        text += lines[i];
    }
    return text;
}

// How a correlation's diagnostics channel is scaled: event mode spreads it over the
// signals' range (a flat one stays as it is); vehicle mode puts its top at the signals'
// top (scale 1 when that is 0); acceleration mode does the same and notes a top of 0.
enum class Xcorr_Scale { range, top, noted_top };

} // namespace

struct ORV_Speed_Core::Lane_Signals {
    unsigned lane = 0;
    const ORV_Speed_Core_Parameters* p = nullptr;
    std::string L;  // lane number
    std::string lp; // lane and pair number
    // Both signals were built (into the core's lane1 and lane2, unpadded).
    bool usable = false;
};

struct ORV_Speed_Core::Xcorr_Step {
    const char* signature;
    const ORV_Speed_Core_Parameters& p;
    const std::string& L;
    const std::string& lp;
    uint32_t rate;
    const Sparse_Signal& s1;
    const Sparse_Signal& s2;
    // Diagnostics: the labels and descriptions of the two signal channels; the
    // correlation's label is tag + "x(" + label1 + "," + label2 + ")", its description
    // the same after `described` (none when that is empty).
    std::string label1;
    std::string label2;
    std::string description1;
    std::string description2;
    std::string tag;
    std::string described;
    Xcorr_Scale scale;
    // What the messages add after the two SMP names: the vehicle and axle.
    std::string about;
};

ORV_Speed_Core::ORV_Speed_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Speed_Core::~ORV_Speed_Core() = default;

ORV_Core_Base::Entry ORV_Speed_Core::entry()
{
    return {.class_name = "ORV_Speed_Core",
            .passes = {conf_and_classes_pass([this](const ORV_Conf& c) { load_conf(c); },
                                             [this](const ORV_Conf& c) { load_vehicle_classes(c); })},
            .needs = Needs::event,
            .requirements = {conf_required([this] { return conf != nullptr; }),
                             classes_required([this] { return !vehicle_mode_enabled || vehicle_classes_conf; })}};
}

int ORV_Speed_Core::work(ORV_Object*)
{
    if (!vehicle_mode_enabled)
        return process_event_event_mode();
    const int result = process_event_vehicle_mode();
    if (result == 0 && acceleration_mode_enabled)
        return process_event_acceleration_mode();
    return result;
}

int ORV_Speed_Core::load_vehicle_classes(const ORV_Conf& c)
{
    return load_vehicle_classes_marked(c, vehicle_classes, vehicle_classes_conf, load_vehicle_classes_signature);
}

int ORV_Speed_Core::load_conf(const ORV_Conf& c)
{
    parameters.clear();
    return load_conf_frame(conf, c, load_conf_signature, [this, &c](Conf_Reader& r) {
        const std::string global(keys::global);
        max_speed = r.get_float(global, keys::max_speed_m_s);
        min_speed = r.get_float(global, keys::min_speed_m_s);
        prevent_negative_speeds = c.getBool(global, keys::prevent_negative_speeds, false);
        no_diags = c.getBool(global, keys::no_diags, false);
        acceleration_mode_enabled = c.getBool(global, keys::acceleration_mode_enabled, false);
        vehicle_mode_enabled = c.getBool(global, keys::vehicle_mode_enabled, false);

        if (vehicle_mode_enabled) {
            const std::string section(keys::vehicle_mode);
            const auto must_be_odd = [&](const unsigned& value, const std::string& key) {
                if (value != 0 && value % 2 == 0)
                    r.refuse("Invalid value '" + section + ":" + key + "' in conf, must be odd");
            };
            xL = r.get_float(section, keys::xL_m);
            xR = r.get_float(section, keys::xR_m);
            speed_error_correction_enabled = c.getBool(section, keys::speed_error_correction_enabled, false);
            if (speed_error_correction_enabled) {
                speed_error_max_deviation = r.get_unsigned(section, keys::speed_error_max_deviation_pct);
                speed_error_average_points = r.get_unsigned(section, keys::speed_error_average_points);
                must_be_odd(speed_error_average_points, keys::speed_error_average_points);
            }
            moving_average_points = c.getUnsigned(section, keys::moving_average_points, 0u);
            must_be_odd(moving_average_points, keys::moving_average_points);
            write_diags = c.getBool(section, keys::write_diags, false);
        }

        for (const std::string& s : c.sections()) {
            if (!Convert::regex_match(s, keys::lane_speed_regex))
                continue;
            if (!c.getBool(s, keys::enabled, true))
                continue;
            ORV_Speed_Core_Parameters p;
            p.smp1_ch = r.get_unsigned_vector(s, keys::smp1_ch) + static_cast<unsigned>(-1);
            p.smp2_ch = r.get_unsigned_vector(s, keys::smp2_ch) + static_cast<unsigned>(-1);
            p.smp1_x = r.get_float(s, keys::smp1_x_m);
            p.smp2_x = r.get_float(s, keys::smp2_x_m);
            p.factor = c.getFloat(s, keys::factor, 1.0f);
            p.digital = c.getBool(s, keys::digital, false);
            if (p.digital) {
                // Only the first listed channel is used: a pair needs one on each side.
                if (p.smp1_ch.empty())
                    r.refuse(missing_value(s, keys::smp1_ch));
                if (p.smp2_ch.empty())
                    r.refuse(missing_value(s, keys::smp2_ch));
                p.smp1_trigger_above = p.smp2_trigger_above = largest;
                p.smp1_trigger_below = p.smp2_trigger_below = -largest;
            } else {
                const auto thresholds = [&](const std::string& above_key, const std::string& below_key, float& above,
                                            float& below) {
                    above = c.getFloat(s, above_key, largest);
                    below = c.getFloat(s, below_key, -largest);
                    if (above == largest && below == -largest)
                        r.refuse("Missing or invalid value '" + s + ":" + above_key + "' or '" + s + ":" + below_key +
                                 "' in conf");
                };
                thresholds(keys::smp1_trigger_above_V, keys::smp1_trigger_below_V, p.smp1_trigger_above,
                           p.smp1_trigger_below);
                thresholds(keys::smp2_trigger_above_V, keys::smp2_trigger_below_V, p.smp2_trigger_above,
                           p.smp2_trigger_below);
                p.smp1_moving_average = c.getFloat(s, keys::smp1_moving_average_s, 0.0f);
                p.smp2_moving_average = c.getFloat(s, keys::smp2_moving_average_s, 0.0f);
                const auto envelope = [&](const std::string& key, const std::string& below_key, const float& below) {
                    bool value = c.getBool(s, key, false);
                    if (Convert::is_bool(c.getString(s, key, "")) && below == -largest) {
                        r.note(orv_log::info,
                               "Missing or invalid value '" + s + ":" + below_key + "' in conf, will not subtract envelope",
                               false);
                        value = false;
                    }
                    return value;
                };
                p.smp1_subtract_envelope =
                    envelope(keys::smp1_subtract_envelope, keys::smp1_trigger_below_V, p.smp1_trigger_below);
                p.smp2_subtract_envelope =
                    envelope(keys::smp2_subtract_envelope, keys::smp2_trigger_below_V, p.smp2_trigger_below);
            }
            const ParseLine numbers(s, keys::lane_speed_separators, 0, true);
            const unsigned lane = numbers.getUnsigned(0) - 1u;
            const unsigned pair_number = numbers.getUnsigned(1);
            if (!vehicle_mode_enabled) {
                parameters[lane][pair_number - 1u] = p;
            } else if (c.getBool(s, keys::use_in_vehicle_mode, false)) {
                if (parameters.count(lane))
                    r.note(orv_log::info,
                           "Value '" + s + ":" + keys::use_in_vehicle_mode +
                               "' can only be used once per lane, ignoring speed" + number(pair_number),
                           false);
                else
                    parameters[lane][0] = p;
            }
        }
    });
}

bool ORV_Speed_Core::missing_channel(const ORV_ACQ_Data& block, const ORV_Speed_Core_Parameters& p,
                                     unsigned& channel)
{
    for (const std::vector<unsigned>* list : {&p.smp1_ch, &p.smp2_ch}) {
        if (p.digital) {
            if (!list->empty() && list->front() >= block.number_of_digital_channels()) {
                channel = list->front();
                return true;
            }
            continue;
        }
        for (const unsigned c : *list)
            if (c >= block.number_of_analogue_channels()) {
                channel = c;
                return true;
            }
    }
    return false;
}

void ORV_Speed_Core::log_missing_channel(const std::string& signature, const unsigned& lane, const unsigned& channel)
{
    log(orv_log::notice, signature,
        "Lane " + number(lane + 1u) + ": SMP channel " + number(channel + 1u) + " not present in data, skipping", false);
}


std::optional<ORV_Speed_Core::Lane_Signals> ORV_Speed_Core::lane_signals(const ORV_ACQ_Data& block, const unsigned& lane,
                                                                         const char* signature)
{
    Lane_Signals out;
    out.lane = lane;
    out.L = number(lane + 1u);
    const auto record = parameters.find(lane);
    if (record == parameters.end() || record->second.empty()) {
        log(orv_log::info, signature, "Missing parameters for lane " + out.L + ", skipping", false);
        return std::nullopt;
    }
    out.p = &record->second.begin()->second;
    const ORV_Speed_Core_Parameters& p = *out.p;
    out.lp = out.L + number(record->second.begin()->first + 1u);
    unsigned absent = 0;
    if (missing_channel(block, p, absent)) {
        log_missing_channel(signature, lane, absent);
        return std::nullopt;
    }
    const auto smp_signal = [&](const std::vector<unsigned>& channels, std::vector<float>& s) {
        return p.digital ? digital_signal(block, channels.front(), s)
                         : analogue_signal(block, channels, [](const unsigned&) {}, s);
    };
    // SMP 2 is not built when SMP 1 fails.
    out.usable = smp_signal(p.smp1_ch, lane1) && smp_signal(p.smp2_ch, lane2);
    return out;
}

std::optional<float> ORV_Speed_Core::correlate(const Xcorr_Step& step, std::unique_ptr<ORV_ACQ_Data>& diags)
{
    const uint32_t n = step.s1.length;
    if (!diags && !no_diags)
        diags = std::make_unique<ORV_ACQ_Data>(step.rate, 0, 0, n, ORV_ACQ_Data::no_block_number);
    if (diags) {
        add_channel(*diags, step.s1, 1.0, step.label1, step.description1);
        add_channel(*diags, step.s2, 1.0, step.label2, step.description2);
    }

    circular_correlation(step.s2, step.s1, correlation);
    const Sparse_Signal& c = correlation;
    float scale = 1.0f;
    if (step.scale == Xcorr_Scale::range) {
        if (diags) {
            const float spread = std::max(step.s1.max() - step.s1.min(), step.s2.max() - step.s2.min());
            const float range = c.max() - c.min();
            if (range != 0.0f)
                scale = spread / range;
        }
    } else if (diags || step.scale == Xcorr_Scale::noted_top) {
        const float top = c.max();
        if (top != 0.0f)
            scale = std::max(step.s1.max(), step.s2.max()) / top;
        else if (step.scale == Xcorr_Scale::noted_top)
            log(orv_log::info, step.signature, "Maximum of answer is 0!", false);
    }
    if (diags) {
        const std::string x = "x(" + step.label1 + "," + step.label2 + ")";
        add_channel(*diags, c, static_cast<double>(scale), step.tag + x,
                    step.described.empty() ? "" : step.described + x);
    }

    const uint32_t k = c.peak(prevent_negative_speeds ? n / 2 : n);
    const auto [lag, sign] = lag_of(k, n);
    const auto between = [&] {
        return "Lane " + step.L + ": Xcorr speed between " + smp_name(step.lp, "1", step.p.smp1_ch) + " and " +
               smp_name(step.lp, "2", step.p.smp2_ch) + step.about;
    };
    if (lag == 0) {
        log(orv_log::info, step.signature, between() + " is 0 m/s", false);
        return std::nullopt;
    }
    const float v = speed_of(sign, lag, step.rate, step.p);
    const std::string refused = refusal(forward_speed(v, step.p), max_speed, min_speed);
    if (!refused.empty()) {
        log(orv_log::info, step.signature, between() + refused, false);
        return std::nullopt;
    }
    return v;
}

int ORV_Speed_Core::process_event_event_mode()
{
    ORV_Event& event = *event_data();
    const ORV_ACQ_Data& block = event.acq_data;
    const uint32_t rate = block.sampling_rate();
    const uint32_t N = block.number_of_samples();
    const uint32_t n = padded_length(N);
    const std::string name = base_name();

    event.confs[name] = *conf;
    event.speed = ORV_Speed();
    event.diagnostics.erase(name);

    bool no_speed = true;
    std::unique_ptr<ORV_ACQ_Data> diags;
    for (const auto& [lane, pairs] : parameters) {
        const std::string L = number(lane + 1u);
        for (const auto& [pair, p] : pairs) {
            const std::string lp = L + number(pair + 1u);
            const auto missing = [&](const unsigned& c) { log_missing_channel(event_mode_signature, lane, c); };
            const auto smp_signal = [&](const std::vector<unsigned>& channels, Sparse_Signal& s) {
                s.length = n;
                s.first = 0;
                if (!p.digital)
                    return analogue_signal(block, channels, missing, s.values);
                if (channels.front() >= block.number_of_digital_channels()) {
                    missing(channels.front());
                    return false;
                }
                return digital_signal(block, channels.front(), s.values);
            };
            if (!smp_signal(p.smp1_ch, signal1) || !smp_signal(p.smp2_ch, signal2))
                continue;
            std::vector<float>* const s1 = &signal1.values;
            std::vector<float>* const s2 = &signal2.values;

            if (!p.digital) {
                const auto quiet = [](const std::vector<float>& s, const float& above, const float& below) {
                    return vu::max(s) < above && vu::min(s) > below;
                };
                if (quiet(*s1, p.smp1_trigger_above, p.smp1_trigger_below) ||
                    quiet(*s2, p.smp2_trigger_above, p.smp2_trigger_below))
                    continue;
                const auto detrend = [&](std::vector<float>& s, const float& seconds) {
                    if (seconds == 0.0f)
                        return;
                    const double h = std::trunc(static_cast<double>(seconds * 0.5f * static_cast<float>(rate)));
                    const int half = static_cast<int>(std::clamp(h, double(INT_MIN / 2), double(INT_MAX / 2)));
                    const std::vector<float> mean = vu::moving_average(s, half, false);
                    for (size_t i = 0; i < s.size(); ++i)
                        s[i] -= mean[i];
                };
                detrend(*s1, p.smp1_moving_average);
                detrend(*s2, p.smp2_moving_average);
                const auto envelope = [&](std::vector<float>& s, const float& below) {
                    Intervals<unsigned> runs = vu::intervals_below(s, below, 0.0f);
                    if (runs.empty())
                        runs = Intervals<unsigned>(Intrvl<unsigned>(0u, N));
                    const auto [m, i] = vu::min_with_index(s, 0u, 2147483647u);
                    const unsigned a = runs.l();
                    const unsigned b = runs.r();
                    if (!(a < i && i < b)) {
                        log(orv_log::info, event_mode_signature,
                            "Lane " + L + ": Minimum not found within negative interval", false);
                        return;
                    }
                    const std::vector<unsigned> xs = {a, i, b};
                    const std::vector<float> ys = {0.0f, m - below, 0.0f};
                    for (unsigned j = 0; j < s.size(); ++j)
                        s[j] -= vu::irregular_interpolation(j, xs, ys);
                };
                if (p.smp1_subtract_envelope)
                    envelope(*s1, p.smp1_trigger_below);
                if (p.smp2_subtract_envelope)
                    envelope(*s2, p.smp2_trigger_below);
            }

            const std::string label1 = "smp" + lp + "1";
            const std::string label2 = "smp" + lp + "2";
            const Xcorr_Step step{.signature = event_mode_signature,
                                  .p = p,
                                  .L = L,
                                  .lp = lp,
                                  .rate = rate,
                                  .s1 = signal1,
                                  .s2 = signal2,
                                  .label1 = label1,
                                  .label2 = label2,
                                  .description1 = "",
                                  .description2 = "",
                                  .tag = "",
                                  .described = "",
                                  .scale = Xcorr_Scale::range,
                                  .about = ""};
            if (const std::optional<float> v = correlate(step, diags)) {
                event.speed.speeds(lane).insert(*v);
                no_speed = false;
            }
        }
        float& lane_speed = event.speed.speed(lane);
        const std::multiset<float>& measured = event.speed.speeds(lane);
        if (!measured.empty()) {
            float sum = 0.0f;
            for (const float v : measured)
                sum += v;
            lane_speed = sum / static_cast<float>(measured.size());
        }
    }

    if (diags)
        event.diagnostics[name] = std::move(*diags);
    if (no_speed)
        log(orv_log::info, event_mode_signature, "No speed on any lane", true);
    return 0;
}

int ORV_Speed_Core::process_event_vehicle_mode()
{
    ORV_Event& event = *event_data();
    const ORV_ACQ_Data& block = event.acq_data;
    const uint32_t rate = block.sampling_rate();
    const uint32_t n = block.number_of_samples();
    const uint32_t N = padded_length(n);
    const std::string name = base_name();

    event.confs[name] = *conf;
    event.diagnostics.erase(name);
    event.diagnostics.erase(name + "_veh");

    std::vector<std::string> table = {"vehicle\ttimestamp\tv_orig\tv_calc"};
    std::unique_ptr<ORV_ACQ_Data> diags;
    for (const auto& [lane, members] : lane_groups(event.vehicles)) {
        const std::optional<Lane_Signals> signals = lane_signals(block, lane, vehicle_mode_signature);
        if (!signals)
            continue;
        const ORV_Speed_Core_Parameters& p = *signals->p;
        const std::string& L = signals->L;
        const std::string& lp = signals->lp;

        std::vector<float> speeds;
        for (size_t m = 0; m < members.size(); ++m) {
            const ORV_Vehicle& vehicle = event.vehicles[members[m]];
            speeds.push_back(vehicle.v());
            const std::string V = number(static_cast<unsigned>(m + 1));
            if (!signals->usable)
                continue;

            const float v = vehicle.v();
            if (v == 0.0f) {
                log(orv_log::info, vehicle_mode_signature,
                    "Lane " + L + ": Speed of vehicle " + V + " is 0 m/s, no windows, skipping", false);
                continue;
            }
            const float r = static_cast<float>(rate);
            const float near = v >= 0.0f ? xL : xR;
            const float far = v >= 0.0f ? xR : xL;
            const float a1 = (p.smp1_x + near) / v * r;
            const float b1 = (p.smp1_x + far) / v * r;
            const float a2 = (p.smp2_x + near) / v * r;
            const float b2 = (p.smp2_x + far) / v * r;
            Intervals<float> w1;
            Intervals<float> w2;
            for (const ORV_Axle& axle : vehicle.axles) {
                const float t = axle.t();
                w1.add(Intrvl<float>(t + a1, t + b1));
                w2.add(Intrvl<float>(t + a2, t + b2));
            }
            w1.clip(Intrvl<float>(0.0f, static_cast<float>(n)));
            w2.clip(Intrvl<float>(0.0f, static_cast<float>(n)));

            const std::string T = vehicle.vehicle_timestamp.date_time_string("-", true);
            const std::string NNN = Convert::unsigned2str(static_cast<unsigned>(m + 1), 3);
            const Sparse_Signal s1 = windowed(lane1, w1, N);
            const Sparse_Signal s2 = windowed(lane2, w2, N);
            const Xcorr_Step step{.signature = vehicle_mode_signature,
                                  .p = p,
                                  .L = L,
                                  .lp = lp,
                                  .rate = rate,
                                  .s1 = s1,
                                  .s2 = s2,
                                  .label1 = NNN + ":smp" + lp + "1",
                                  .label2 = NNN + ":smp" + lp + "2",
                                  .description1 = "vehicle " + T + ", smp" + lp + "1",
                                  .description2 = "vehicle " + T + ", smp" + lp + "2",
                                  .tag = NNN + ":",
                                  .described = "vehicle " + T + ", ",
                                  .scale = Xcorr_Scale::top,
                                  .about = " for vehicle " + V};
            if (const std::optional<float> speed = correlate(step, diags))
                speeds[m] = *speed;
        }

        if (speed_error_correction_enabled) {
            const std::vector<float> median = median_filter(speeds, speed_error_average_points / 2);
            for (size_t i = 0; i < speeds.size(); ++i) {
                const long double reference = std::fabs(static_cast<long double>(median[i]));
                // A median of 0 gives no relative deviation: nothing to correct against.
                if (reference == 0.0L)
                    continue;
                const float dev = static_cast<float>(
                    std::fabs(std::fabs(static_cast<long double>(speeds[i])) - reference) / reference);
                if (static_cast<long double>(speed_error_max_deviation) * static_cast<long double>(0.01f) < dev) {
                    const float percent = 100.0f * dev;
                    log(orv_log::info, vehicle_mode_signature,
                        "Lane " + L + ": Possible speed error of " + number(static_cast<unsigned>(percent)) +
                            "% for vehicle " + number(static_cast<unsigned>(i + 1)) + ", using " +
                            Convert::float2str_g(std::fabs(median[i]), 6) + " m/s instead of " +
                            Convert::float2str_g(std::fabs(speeds[i]), 6) + " m/s",
                        false);
                    speeds[i] = median[i];
                }
            }
        }
        if (moving_average_points != 0)
            speeds = vu::moving_average(speeds, static_cast<int>(moving_average_points / 2), false);

        for (size_t m = 0; m < members.size(); ++m) {
            ORV_Vehicle& vehicle = event.vehicles[members[m]];
            table.push_back(number(static_cast<unsigned>(m + 1)) + "\t" +
                            vehicle.vehicle_timestamp.time_string("", true, ".") + "\t" +
                            Convert::float2str_g(std::fabs(vehicle.v()), 6) + "\t" +
                            Convert::float2str_g(std::fabs(speeds[m]), 6));
            vehicle.set_v(speeds[m], rate);
            vehicle.calc_axle_distances();
            vehicle.subclass = vehicle_classes.classify(vehicle.axle_distance);
            vehicle.groups = vehicle_classes.groups(vehicle.axle_distance);
        }
    }

    if (diags)
        event.diagnostics[name + "_veh"] = std::move(*diags);
    if (write_diags) {
        auto text = std::make_unique<ORV_TXT>(join_lines(table));
        text->set_filename(Convert::strip_extension(oru()->filename()) + "_veh");
        oru()->put(oru_tag::save, std::move(text));
    }
    return 0;
}

int ORV_Speed_Core::process_event_acceleration_mode()
{
    ORV_Event& event = *event_data();
    const ORV_ACQ_Data& block = event.acq_data;
    const uint32_t R = block.sampling_rate();
    const uint32_t N = block.number_of_samples();
    const uint32_t M = padded_length(N);
    const std::string name = base_name();

    event.confs[name] = *conf;
    event.diagnostics.erase(name);
    event.diagnostics.erase(name + "_acc");

    std::vector<std::string> lines;
    std::unique_ptr<ORV_ACQ_Data> diags;
    for (const auto& [lane, members] : lane_groups(event.vehicles)) {
        const std::optional<Lane_Signals> signals = lane_signals(block, lane, acceleration_mode_signature);
        if (!signals)
            continue;
        const ORV_Speed_Core_Parameters& p = *signals->p;
        const std::string& L = signals->L;
        const std::string& lp = signals->lp;

        for (size_t m = 0; m < members.size(); ++m) {
            const ORV_Vehicle& vehicle = event.vehicles[members[m]];
            const std::string V = number(static_cast<unsigned>(m + 1));
            const std::string C = Convert::unsigned2str(static_cast<unsigned>(m + 1), 3);
            if (!signals->usable)
                continue;

            const size_t axles = vehicle.axles.size();
            // Each axle's windows reach half-way to its neighbours: without a neighbour
            // (or without the spacing to it) there is no window.
            if (axles < 2 || vehicle.axle_distance.size() < axles - 1)
                continue;
            const float v = vehicle.v();
            if (v == 0.0f) {
                log(orv_log::info, acceleration_mode_signature,
                    "Lane " + L + ": Speed of vehicle " + V + " is 0 m/s, no windows, skipping", false);
                continue;
            }

            const std::string T = vehicle.vehicle_timestamp.date_time_string("-", true);
            std::vector<float> times;
            std::vector<float> speeds;
            std::vector<std::string> time_texts;
            std::vector<std::string> speed_texts;
            const std::vector<float>& d = vehicle.axle_distance;
            const float r = static_cast<float>(R);
            for (size_t i = 0; i < axles; ++i) {
                const std::string A = number(static_cast<unsigned>(i + 1));
                const float a = (i == 0 ? d[0] : d[i - 1]) / 2.0f;
                const float b = (i + 1 == axles ? d[axles - 2] : d[i]) / 2.0f;
                const float t = vehicle.axles[i].t();
                const auto window = [&](const float& x) {
                    const float from = v >= 0.0f ? (x - a) / v * r : (x + a) / v * r;
                    const float to = v >= 0.0f ? (x + b) / v * r : (x - b) / v * r;
                    Intervals<float> w(Intrvl<float>(t + from, t + to));
                    w.clip(Intrvl<float>(0.0f, static_cast<float>(N)));
                    return w;
                };

                const std::string K1 = C + ":smp" + lp + "1:" + A;
                const std::string K2 = C + ":smp" + lp + "2:" + A;
                const Sparse_Signal s1 = windowed(lane1, window(p.smp1_x), M);
                const Sparse_Signal s2 = windowed(lane2, window(p.smp2_x), M);
                const Xcorr_Step step{.signature = acceleration_mode_signature,
                                      .p = p,
                                      .L = L,
                                      .lp = lp,
                                      .rate = R,
                                      .s1 = s1,
                                      .s2 = s2,
                                      .label1 = K1,
                                      .label2 = K2,
                                      .description1 = "vehicle " + T + ", smp" + lp + "1, axle" + A,
                                      .description2 = "vehicle " + T + ", smp" + lp + "2, axle" + A,
                                      .tag = C + ":",
                                      .described = "vehicle " + T + ", ",
                                      .scale = Xcorr_Scale::noted_top,
                                      .about = " for vehicle " + V + " axle " + A};
                const std::optional<float> speed = correlate(step, diags);
                if (!speed)
                    continue;
                const float u = forward_speed(*speed, p);
                const float seconds = t / r;
                times.push_back(seconds);
                time_texts.push_back(Convert::float2str_f(seconds, 2));
                speeds.push_back(u);
                speed_texts.push_back(Convert::float2str_f(u, 2));
            }
            if (times.size() < 2) {
                lines.push_back(T);
                continue;
            }
            const line_fit fit(times, speeds);
            const float g = static_cast<float>(fit.slope / standard_gravity);
            lines.push_back(T + "\t" + Convert::float2str_g(g, 6) + "\t" + vu::join(time_texts, ", ") + "\t" +
                            vu::join(speed_texts, ", "));
        }
    }

    if (diags)
        event.diagnostics[name + "_acc"] = std::move(*diags);
    if (write_diags) {
        auto text = std::make_unique<ORV_TXT>(join_lines(lines));
        text->set_filename("acceleration");
        oru()->put(oru_tag::append_lines, std::move(text));
    }
    return 0;
}

float Sparse_Signal::max() const
{
    float m = values.size() < length || values.empty() ? 0.0f : values.front();
    for (const float x : values)
        if (x > m)
            m = x;
    return m;
}

float Sparse_Signal::min() const
{
    float m = values.size() < length || values.empty() ? 0.0f : values.front();
    for (const float x : values)
        if (x < m)
            m = x;
    return m;
}

uint32_t Sparse_Signal::peak(const uint32_t& end) const
{
    // Positions in ascending order: the part of the run that wrapped around to 0, the
    // first position outside the run, the rest of the run; only a strictly larger value
    // replaces the best, so the first of equal values wins.
    const size_t count = std::min<size_t>(values.size(), length);
    const size_t straight = std::min<size_t>(count, length - first);
    const size_t wrapped = count - straight;
    bool any = false;
    float best = 0.0f;
    uint32_t k = 0;
    const auto consider = [&](const size_t& j, const float& x) {
        if (j < end && (!any || x > best)) {
            any = true;
            best = x;
            k = static_cast<uint32_t>(j);
        }
    };
    for (size_t i = 0; i < wrapped; ++i)
        consider(i, values[straight + i]);
    const size_t outside = wrapped < first ? wrapped : first + straight;
    const bool gap_first = wrapped < first;
    if (gap_first)
        consider(outside, 0.0f);
    for (size_t i = 0; i < straight; ++i)
        consider(first + i, values[i]);
    if (!gap_first && outside < length)
        consider(outside, 0.0f);
    return k;
}

std::vector<float> Sparse_Signal::dense() const
{
    std::vector<float> out(length, 0.0f);
    for (size_t i = 0; i < values.size(); ++i)
        out[(first + i) % length] = values[i];
    return out;
}

Sparse_Signal circular_correlation(const Sparse_Signal& a, const Sparse_Signal& b)
{
    Sparse_Signal out;
    circular_correlation(a, b, out);
    return out;
}

void circular_correlation(const Sparse_Signal& a, const Sparse_Signal& b, Sparse_Signal& out)
{
    const uint32_t n = a.length;
    if (b.length != n)
        ORV_THROW(std::invalid_argument, "circular_correlation()");
    out.length = n;
    out.first = 0;
    out.values.clear();
    if (a.values.empty() || b.values.empty())
        return;
    // The linear correlation of the two runs covers lags -(|b| - 1) .. |a| - 1 around
    // a.first - b.first, |a| + |b| - 1 of them.
    const size_t lags = a.values.size() + b.values.size() - 1;
    const uint32_t m = padded_length(static_cast<uint32_t>(std::min<size_t>(lags, n)));
    // The padded runs and the transform's answer, kept for the next call.
    thread_local std::vector<float> x;
    thread_local std::vector<float> y;
    thread_local std::vector<float> c;
    const auto place = [](std::vector<float>& to, const Sparse_Signal& s, const uint32_t& length, const bool& at_first) {
        to.assign(length, 0.0f);
        for (size_t i = 0; i < s.values.size(); ++i)
            to[at_first ? (s.first + i) % length : i] = s.values[i];
    };
    c.resize(2 * static_cast<size_t>(std::max(m, n)));
    if (m >= n) {
        place(x, a, n, true);
        place(y, b, n, true);
        correl(x, y, n, c);
        out.values.assign(c.begin(), c.begin() + n);
        return;
    }
    place(x, a, m, false);
    place(y, b, m, false);
    correl(x, y, m, c);
    // Lag d of the runs is position a.first - b.first + d of the whole signals, and
    // element d mod m of the short correlation.
    const int64_t low = -static_cast<int64_t>(b.values.size() - 1);
    out.first = static_cast<uint32_t>(
        ((static_cast<int64_t>(a.first) - static_cast<int64_t>(b.first) + low) % n + n) % n);
    out.values.resize(lags);
    for (size_t i = 0; i < lags; ++i)
        out.values[i] = c[static_cast<size_t>((low + static_cast<int64_t>(i) + m) % m)];
}

std::vector<float> median_filter(const std::vector<float>& v, const unsigned& w)
{
    if (w == 0 || v.empty())
        return v;
    const int64_t n = static_cast<int64_t>(v.size());
    const int64_t half = w;
    std::vector<float> result(v.size());
    // The window as (value, copies): the end values stand for every position beyond
    // their end, so no window grows beyond the input.
    std::vector<std::pair<float, int64_t>> window;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t lo = i - half;
        const int64_t hi = i + half;
        window.clear();
        if (lo < 0)
            window.emplace_back(v.front(), -lo);
        if (hi > n - 1)
            window.emplace_back(v.back(), hi - (n - 1));
        for (int64_t j = std::max<int64_t>(lo, 0); j <= std::min(hi, n - 1); ++j)
            window.emplace_back(v[static_cast<size_t>(j)], 1);
        std::sort(window.begin(), window.end(),
                  [](const std::pair<float, int64_t>& a, const std::pair<float, int64_t>& b) { return a.first < b.first; });
        int64_t seen = 0;
        for (const auto& [value, copies] : window) {
            seen += copies;
            if (seen > half) {
                result[static_cast<size_t>(i)] = value;
                break;
            }
        }
    }
    return result;
}

line_fit::line_fit(const std::vector<float>& x, const std::vector<float>& y)
{
    if (y.size() < x.size())
        ORV_THROW(std::invalid_argument, "line_fit::line_fit()");
    const size_t n = x.size();
    count = static_cast<unsigned>(n);
    double sx = 0;
    double sy = 0;
    for (size_t i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
    }
    const double ss = static_cast<double>(n);
    const double mean = sx / ss;
    double st2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = x[i] - mean;
        st2 += t * t;
        slope += y[i] * t;
    }
    slope /= st2;
    intercept = (sy - sx * slope) / ss;
    intercept_error = std::sqrt((1.0 + sx * sx / (ss * st2)) / ss);
    slope_error = std::sqrt(1.0 / st2);
    for (size_t i = 0; i < n; ++i) {
        const double e = y[i] - intercept - slope * x[i];
        chi_square += e * e;
    }
    if (n > 2)
        scatter = std::sqrt(chi_square / static_cast<double>(n - 2));
    intercept_error *= scatter;
    slope_error *= scatter;
}

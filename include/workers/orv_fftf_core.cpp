#include "workers/orv_fftf_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_fft.h"
#include "orv/orv_oru.h"
#include "orv/orv_txt.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/vectorutils.h"

#include <cmath>
#include <exception>
#include <limits>
#include <map>

namespace keys = orv_keys::fftf_core;

namespace {

const char* const load_conf_signature = "ORV_Fftf_Core::load_conf()";
const char* const process_signature = "ORV_Fftf_Core::process_oru()";
const char* const psd_signature = "ORV_Fftf_Core::do_psd()";

// Columns of channel sums are numbered from here on, after the channels they add.
constexpr unsigned first_sum_column = 1024;

std::string frequency_text(const float& f)
{
    return Convert::float2str_g(f, 6);
}

// The channel's raw samples, transformed at the rate and padded with its offset at sample 0.
void transform(ORV_FFT_Filter& fft, const std::vector<float>& signal, const ORV_ACQ_Analogue_Data& channel,
               const unsigned& rate)
{
    fft.fft(signal, rate, channel.offset(0), ORV_FFT_Filter::kNoWindow);
}

} // namespace

ORV_Fftf_Core::ORV_Fftf_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Fftf_Core::~ORV_Fftf_Core() = default;

ORV_Core_Base::Entry ORV_Fftf_Core::entry()
{
    return own_conf_entry("ORV_Fftf_Core", [this](ORV_Conf& c) { load_conf(&c); }, [this] { return conf_loaded; });
}

int ORV_Fftf_Core::work(ORV_Object* data)
{
    const std::string kind = data->class_name();
    if (kind == ORV_ACQ_Data::static_class_name()) {
        if (psd_mode) {
            log(orv_log::error, process_signature, "Cannot use PSD mode on acqdata (need an event)", true);
            return 0;
        }
        return process_acqdata();
    }
    if (kind == ORV_Event::static_class_name()) {
        if (psd_mode)
            return do_psd();
        if (auto* event = dynamic_cast<ORV_Event*>(data))
            return filter(event->acq_data);
    }
    return 0;
}

int ORV_Fftf_Core::load_conf(ORV_Conf* conf)
{
    conf_loaded = false;
    channels.clear();
    try {
        for (const unsigned n : conf->getUnsignedVector(keys::global, keys::channels))
            channels.insert(n);
    } catch (const std::exception&) {
        channels.clear();
    }
    psd_mode = conf->getBool(keys::global, keys::psd_mode, false);

    if (psd_mode) {
        if (load_psd_conf(*conf) != 0)
            return -1;
    } else {
        std::vector<std::string> filters;
        try {
            filters = conf->getStringVector(keys::global, keys::filters, ", ");
        } catch (const std::exception&) {
            filters.clear();
        }
        add_filtered_channels = conf->getBool(keys::global, keys::add_filtered_channels, false);
        lpf_enabled = hpf_enabled = notch_enabled = false;
        for (const std::string& name : filters) {
            std::string section;
            std::string key;
            try {
                if (name == keys::lpf) {
                    section = keys::lpf;
                    key = keys::lpf_cutoff_frequency_Hz;
                    lpf_cutoff = conf->getFloat(section, key);
                    lpf_enabled = true;
                } else if (name == keys::hpf) {
                    section = keys::hpf;
                    key = keys::hpf_cutoff_frequency_Hz;
                    hpf_cutoff = conf->getFloat(section, key);
                    hpf_enabled = true;
                } else if (name == keys::notch) {
                    section = keys::notch;
                    key = keys::interval_Hz;
                    const ParseLine band(conf->getString(section, key), ",\t ");
                    notch_band = {band.getFloat(0), band.getFloat(1)};
                    notch_enabled = true;
                }
            } catch (const std::exception&) {
                log(orv_log::error, load_conf_signature, missing_value(section, key), true);
                return -1;
            }
        }
    }
    history.clear();
    conf_loaded = true;
    return 0;
}

int ORV_Fftf_Core::load_psd_conf(ORV_Conf& conf)
{
    try {
        average_points = conf.getUnsigned(keys::psd, keys::average_points);
    } catch (const std::exception&) {
        log(orv_log::error, load_conf_signature, missing_value(keys::psd, keys::average_points), true);
        return -1;
    }
    max_frequency = conf.getFloat(keys::psd, keys::max_frequency_Hz, std::numeric_limits<float>::max());
    min_frequency = conf.getFloat(keys::psd, keys::min_frequency_Hz, 0.0f);
    moving_average = conf.getBool(keys::psd, keys::moving_average, false);

    sums.clear();
    std::vector<std::string> groups;
    try {
        groups = conf.getStringVector(keys::psd, keys::sums, "; ");
    } catch (const std::exception&) {
        groups.clear();
    }
    for (const std::string& group : groups) {
        const ParseLine numbers(group, ",");
        try {
            if (numbers.size() < 2)
                throw std::invalid_argument("a sum needs two channels");
            sums.push_back(numbers.getUnsignedSet(true));
        } catch (const std::exception&) {
            log(orv_log::error, load_conf_signature, missing_value(keys::psd, keys::sums), true);
            return -1;
        }
    }
    chop_signal = conf.getUnsigned(keys::psd, keys::chop_signal_s, 0u);
    rms_mode = conf.getBool(keys::psd, keys::rms_mode, false);
    return 0;
}

int ORV_Fftf_Core::filter(ORV_ACQ_Data& data)
{
    const unsigned n = data.number_of_analogue_channels();
    for (unsigned i = 0; i < n; ++i) {
        if (!selected(i) || !data.a(i).valid(false))
            continue;
        ORV_FFT_Filter fft;
        transform(fft, data.a(i).v(false), data.a(i), data.sampling_rate());

        std::string prefix;
        if (lpf_enabled) {
            fft.low_pass(lpf_cutoff, 0.0f, 0.0f);
            prefix = "lpf(" + frequency_text(lpf_cutoff) + ") <- " + prefix;
        }
        if (hpf_enabled) {
            fft.high_pass(hpf_cutoff);
            prefix = "hpf(" + frequency_text(hpf_cutoff) + ") <- " + prefix;
            // The high-passed signal has no offset left; a channel added below starts
            // without offsets, and the source keeps its own.
            if (!add_filtered_channels)
                data.a(i).offsets().clear();
        }
        if (notch_enabled) {
            fft.notch(notch_band);
            prefix = "notch(" + frequency_text(notch_band.first) + "," + frequency_text(notch_band.second) + ") <- " +
                     prefix;
        }

        unsigned j = i;
        if (add_filtered_channels)
            j = data.add_a(1);
        ORV_ACQ_Analogue_Data& target = data.a(j);
        target.v(fft.ifft());
        target.set_description(prefix + data.a(i).description());
        target.set_label(data.a(i).name() + (j != i ? "'" : ""));
    }
    return 0;
}

int ORV_Fftf_Core::process_acqdata()
{
    ORV_ORU& unit = *oru();
    auto* block = dynamic_cast<ORV_ACQ_Data*>(unit.data());
    if (!block)
        return 0;

    if (held_block && !(block->block_number() != 0 && held_block->compatible(*block) &&
                        block->block_number() > held_block->block_number()))
        held_block.reset();

    if (!held_block) {
        std::unique_ptr<ORV_Object> taken = unit.take(oru_tag::data, 0);
        held_block.reset(static_cast<ORV_ACQ_Data*>(taken.release()));
        unit.clear(oru_tag::data);
        return 0;
    }

    *held_block += *block;
    const uint32_t number = block->block_number() - 1;
    unit.clear(oru_tag::data);

    ORV_ACQ_Data copy = *held_block;
    filter(copy);
    const uint32_t rate = held_block->sampling_rate();
    *held_block -= rate;
    auto output = std::make_unique<ORV_ACQ_Data>(copy.slice(rate / 2, rate + rate / 2 - 1));
    output->set_block_number(number);
    unit.put(oru_tag::data, std::move(output));
    return 0;
}

int ORV_Fftf_Core::do_psd()
{
    ORV_ORU& unit = *oru();
    auto* event = dynamic_cast<ORV_Event*>(unit.data());
    if (!event)
        return 0;
    const ORV_ACQ_Data& acq = event->acq_data;
    const unsigned rate = acq.sampling_rate();

    History_Entry entry{acq.timestamp(0, false), std::make_unique<ORV_PSD>()};
    ORV_PSD* const spectra = entry.spectra.get();
    unsigned pieces = 1;
    float df = 1.0f;
    for (unsigned i = 0; i < acq.number_of_analogue_channels(); ++i) {
        const ORV_ACQ_Analogue_Data& channel = acq.a(i);
        const double scale = rms_mode ? std::sqrt(static_cast<double>(acq.number_of_samples()) / rate) : 1.0;
        if (!selected(i) || !channel.valid(false))
            continue;
        const std::vector<float> signal = channel.v(false);
        ORV_Spectrum& spectrum = spectra->spectra[i];
        if (chop_signal == 0) {
            ORV_FFT_Filter fft;
            transform(fft, vu::operator*(signal, scale), channel, rate);
            spectrum.psd(fft, true);
            df = fft.df();
            continue;
        }
        const size_t length = static_cast<size_t>(rate) * chop_signal;
        pieces = 0;
        for (size_t first = 0; first < signal.size(); first += length) {
            const size_t end = std::min(first + length, signal.size());
            if (pieces != 0 && end - first < length)
                break;
            const std::vector<float> piece(signal.begin() + static_cast<std::ptrdiff_t>(first),
                                           signal.begin() + static_cast<std::ptrdiff_t>(end));
            ORV_FFT_Filter fft;
            transform(fft, vu::operator*(piece, scale), channel, rate);
            spectrum.psd(fft, true);
            ++pieces;
            df = fft.df();
        }
    }
    history.push_back(std::move(entry));
    if (history.size() < average_points)
        return 0;

    // A table is due: whatever happens to it, the history moves on, so that a table
    // that fails does not keep every later event.
    struct Trim {
        ORV_Fftf_Core& core;
        ~Trim()
        {
            if (core.moving_average)
                core.history.pop_front();
            else
                core.history.clear();
        }
    } trim{*this};

    std::map<unsigned, std::string> names;
    ORV_PSD average;
    for (const auto& [start, entry] : history)
        for (const auto& [j, spectrum] : entry->spectra) {
            average.spectra[j].psd(spectrum, true);
            names[j] = acq.a(j).name();
        }

    for (const std::set<unsigned>& group : sums) {
        const unsigned key = static_cast<unsigned>(average.spectra.size()) + first_sum_column;
        std::vector<std::string> members;
        for (const unsigned j : group) {
            if (!average.has_channel(j)) {
                log(orv_log::error, psd_signature,
                    "Invalid channel " + Convert::unsigned2str(j + 1, 0) + " in '" + keys::psd + ":" + keys::sums + "'",
                    true);
                return -1;
            }
            const ORV_Spectrum& member = average.spectra[j];
            average.spectra[key].psd(member, true);
            members.push_back(names[j]);
        }
        names[key] = vu::join(members, ",");
    }

    const std::string name = std::string(moving_average ? "ma" : "av") + "-" +
                             Convert::unsigned2str(static_cast<unsigned>(1.0f / df), 3) + "-" +
                             Convert::unsigned2str(average_points * pieces, 3) + "/" +
                             history.front().start.date_time_string("-", true);
    auto table = std::make_unique<ORV_TXT>(average.str(min_frequency, max_frequency, false, names));
    table->set_filename(name);
    table->set_extension("psd");
    unit.put(oru_tag::save, std::move(table));
    return 0;
}

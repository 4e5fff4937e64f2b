#include "workers/orv_autosplit_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_fs.h"
#include "orv/orv_oru.h"
#include "utils/convert.h"
#include "utils/vectorutils.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

namespace keys {
using orv_keys::autosplit_core::global;
const std::string mode = "mode";
const std::string ch = "ch";
const std::string dt_min = "dt__min";
const std::string n = "n";
const std::string dV_mV = "dV__mV";
const std::string smooth = "smooth";
const std::string percentiles = "percentiles";
} // namespace keys

const char* const load_conf_signature = "ORV_AutoSplit_Core::load_conf()";
const char* const output_dir = "/usr/histogram/";

bool known_mode(const std::string& mode)
{
    return mode == "avg" || mode == "dif" || mode == "max";
}

// The value of samples [first, first + n) of the channel for the statistic.
float segment_value(const std::string& mode, const std::vector<float>& samples, const size_t& first, const unsigned& n,
                    const float& offset)
{
    const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = begin + n;
    if (mode == "avg") {
        long double sum = 0;
        for (auto it = begin; it != end; ++it)
            sum += *it;
        return static_cast<float>(sum / n - offset);
    }
    const auto [lo, hi] = std::minmax_element(begin, end);
    if (mode == "dif")
        return static_cast<float>(static_cast<long double>(*hi) - *lo);
    return static_cast<float>(static_cast<long double>(*hi) - offset);
}

std::string comma_decimal(std::string text)
{
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

} // namespace

std::string ORV_Histogram_Parameters::name() const
{
    return mode + "/" + Convert::unsigned2str(dt, 2) + "min/" + Convert::unsigned2str(n, 3) + "sam/" +
           Convert::unsigned2str(dV, 3) + "mV/sm" + Convert::unsigned2str(smooth, 2) + "/ch" +
           Convert::unsigned2str(ch, 2);
}

ORV_AutoSplit_Core::ORV_AutoSplit_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_AutoSplit_Core::~ORV_AutoSplit_Core() = default;

ORV_Core_Base::Entry ORV_AutoSplit_Core::entry()
{
    return own_conf_entry("ORV_AutoSplit_Core", [this](ORV_Conf& c) { load_conf(c); }, [this] { return conf != nullptr; });
}

int ORV_AutoSplit_Core::work(ORV_Object* data)
{
    if (const ORV_ACQ_Data* block = acq_data_of(data))
        return process_acqdata(*block);
    return 0;
}

int ORV_AutoSplit_Core::load_conf(ORV_Conf& c)
{
    block_counter = 0;
    histograms.clear();
    conf.reset();
    try {
        const std::vector<std::string> modes = c.getStringVector(keys::global, keys::mode, ", ");
        const std::vector<unsigned> chs = c.getUnsignedVector(keys::global, keys::ch, ", ");
        const std::vector<unsigned> dts = c.getUnsignedVector(keys::global, keys::dt_min, ", ");
        const std::vector<unsigned> ns = c.getUnsignedVector(keys::global, keys::n, ", ");
        const std::vector<unsigned> dVs = c.getUnsignedVector(keys::global, keys::dV_mV, ", ");
        const std::vector<unsigned> smooths = c.getUnsignedVector(keys::global, keys::smooth, ", ");
        // Periods, segments and bins of width 0 would divide by zero.
        for (const auto* list : {&dts, &ns, &dVs})
            if (std::find(list->begin(), list->end(), 0u) != list->end())
                throw std::invalid_argument("zero length");
        for (const std::string& mode : modes)
            for (const unsigned ch : chs)
                for (const unsigned dt : dts)
                    for (const unsigned n : ns)
                        for (const unsigned dV : dVs)
                            for (const unsigned smooth : smooths) {
                                if (!known_mode(mode))
                                    throw std::invalid_argument(mode);
                                histograms.try_emplace({mode, ch, dt, n, dV, smooth},
                                                       static_cast<float>(dV * 0.001));
                            }
        conf = c.copy();
    } catch (const std::exception&) {
        log(orv_log::error, load_conf_signature, "Missing or invalid value in conf", true);
        return -1;
    }
    try {
        percentiles = c.getFloatVector(keys::global, keys::percentiles, ", ");
    } catch (const std::exception&) {
        log(orv_log::error, load_conf_signature,
            "Missing or invalid value '" + keys::global + ":" + keys::percentiles + "' in conf, won't generate pdc.txt",
            false);
    }
    return 0;
}

int ORV_AutoSplit_Core::process_acqdata(const ORV_ACQ_Data& data)
{
    ++block_counter;
    for (auto& [key, histogram] : histograms) {
        if (key.ch == 0 || key.ch > data.number_of_analogue_channels())
            continue;
        const ORV_ACQ_Analogue_Data& channel = data.a(key.ch - 1);
        if (!channel.valid(true))
            continue;
        const std::vector<float> samples = channel.v(false);
        const unsigned segments = data.sampling_rate() / key.n;
        if (static_cast<uint64_t>(segments) * key.n > samples.size())
            throw std::out_of_range("ORV_AutoSplit_Core::process_acqdata(): block shorter than its segments");
        for (unsigned i = 0; i < segments; ++i) {
            const size_t first = static_cast<size_t>(i) * key.n;
            histogram.add(segment_value(key.mode, samples, first, key.n, channel.offset(static_cast<unsigned>(first))),
                          false);
        }
    }
    for (auto& [key, histogram] : histograms) {
        const uint32_t period = key.dt * 60;
        if (block_counter % period != 0)
            continue;
        write(key, histogram);
        histogram.bins().clear();
    }
    return 0;
}

void ORV_AutoSplit_Core::write(const ORV_Histogram_Parameters& key, const ORV_Histogram& histogram) const
{
    const ORV_FS store(false);
    const std::string number = Convert::unsigned2str(block_counter / (key.dt * 60), 3);
    const int smooth = static_cast<int>(key.smooth);
    std::string mdc = number + "\t" + vu::join(histogram.levels(smooth), "\t");
    std::string pdc = number + "\t" + vu::join(histogram.percentiles(percentiles), "\t");
    for (const char* decimal : {"pnt", "cma"}) {
        const bool comma = decimal == std::string("cma");
        if (comma) {
            mdc = comma_decimal(mdc);
            pdc = comma_decimal(pdc);
        }
        for (const char* scale : {"lin", "log"}) {
            const std::string dir = output_dir + std::string(decimal) + "/" + scale + "/" + key.name();
            store.write_lines(dir + "/" + number + ".txt",
                              histogram.lines(scale == std::string("log"), comma, smooth));
            store.append_line(dir + "/mdc.txt", mdc);
            store.append_line(dir + "/pdc.txt", pdc);
        }
    }
}

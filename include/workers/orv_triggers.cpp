#include "workers/orv_triggers.h"

#include <exception>
#include <stdexcept>

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_marshal_demarshal.h"
#include "utils/convert.h"
#include "utils/throw.h"
#include "utils/vectorutils.h"

namespace keys = orv_keys::triggers;

namespace {

// The number a key carries after its prefix of `skip` characters.
unsigned key_number(const std::string& key, const size_t skip)
{
    return Convert::str2unsigned(key.size() > skip ? key.substr(skip) : std::string());
}

[[noreturn]] void invalid_entry(const ORV_Conf& conf, const std::string& section, const std::string& key)
{
    ORV_THROW(std::invalid_argument,
              "Invalid key or value '" + section + ":" + key + "=" + conf.getString(section, key, ""));
}

void read_levels(const ORV_Conf& conf, const std::string& section, ORV_Triggers::Levels& levels)
{
    for (const std::string& key : conf.keys(section)) {
        try {
            const uint32_t channel = key_number(key, std::string(keys::ch).size()) - 1u;
            levels[channel] = conf.getFloat(section, key);
        } catch (const std::exception&) {
            invalid_entry(conf, section, key);
        }
    }
}

// One direction of trigger levels over the data: runs into channels, unusable channels
// into invalid, drifted ones into drifted. True when some channel has a run.
template <class Drifted, class Runs>
bool scan(const ORV_Triggers::Levels& levels, const ORV_ACQ_Data& data, const bool& ignore_drift,
          ORV_Triggers::Interval_Map& channels, std::set<uint32_t>& invalid, std::set<uint32_t>& drifted,
          Drifted&& has_drifted, Runs&& runs_of)
{
    bool found = false;
    for (const auto& [c, level] : levels) {
        if (c >= data.number_of_analogue_channels())
            continue;
        const ORV_ACQ_Analogue_Data& channel = data.a(c);
        if (!channel.valid(true)) {
            invalid.insert(c);
            continue;
        }
        const float first = channel.offset(0);
        if (!ignore_drift && has_drifted(channel.offset(channel.number_of_samples() - 1), first, level)) {
            drifted.insert(c);
            continue;
        }
        const Intervals<unsigned int> runs = runs_of(channel.v(false), level, first);
        if (!runs.empty()) {
            found = true;
            channels[c].merge(runs);
        }
    }
    return found;
}

} // namespace

ORV_Triggers::ORV_Triggers() = default;

ORV_Triggers::~ORV_Triggers() = default;

void ORV_Triggers::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, above_);
    ::marshal(cdr, below_);
    ::marshal(cdr, conditions_);
}

void ORV_Triggers::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    clear();
    ::demarshal(cdr, above_, version);
    if (cdr.good_bit())
        ::demarshal(cdr, below_, version);
    if (cdr.good_bit())
        ::demarshal(cdr, conditions_, version);
    if (!cdr.good_bit())
        orv_cdr::throw_invalid_contents();
}

void ORV_Triggers::conf(const ORV_Conf& conf)
{
    clear();
    read_levels(conf, keys::trigger_above_V, above_);
    read_levels(conf, keys::trigger_below_V, below_);
    const size_t skip = std::string(keys::condition).size();
    for (const std::string& key : conf.keys(keys::conditions)) {
        try {
            const uint32_t number = key_number(key, skip);
            std::vector<uint32_t> channels = conf.getUnsignedVector(keys::conditions, key);
            for (uint32_t& channel : channels)
                channel -= 1u;
            conditions_[number] = std::move(channels);
        } catch (const std::exception&) {
            invalid_entry(conf, keys::conditions, key);
        }
    }
}

Intervals<unsigned int> ORV_Triggers::evaluate(const ORV_ACQ_Data& data, Interval_Map* channel_out,
                                               Interval_Map* condition_out, std::set<uint32_t>* invalid_out,
                                               std::set<uint32_t>* drifted_out, const bool& ignore_drift) const
{
    Interval_Map channels;
    std::set<uint32_t> invalid;
    std::set<uint32_t> drifted;
    const bool above_found = scan(
        above_, data, ignore_drift, channels, invalid, drifted,
        [](float last, float first, float level) { return last > first + level; },
        [](const std::vector<float>& v, float level, float offset) { return vu::intervals_above(v, level, offset); });
    const bool below_found = scan(
        below_, data, ignore_drift, channels, invalid, drifted,
        [](float last, float first, float level) { return last < first + level; },
        [](const std::vector<float>& v, float level, float offset) { return vu::intervals_below(v, level, offset); });
    if (invalid_out)
        *invalid_out = invalid;
    if (drifted_out)
        *drifted_out = drifted;

    Intervals<unsigned int> triggered;
    if (!above_found && !below_found)
        return triggered;

    Interval_Map held;
    for (const auto& [number, list] : conditions_) {
        Intervals<unsigned int> common;
        bool first = true;
        bool holds = true;
        for (const uint32_t c : list) {
            const auto it = channels.find(c);
            if (it == channels.end()) {
                holds = false;
            } else if (first) {
                common = it->second;
                first = false;
            } else {
                common.intersect(it->second);
            }
        }
        if (holds && !common.empty()) {
            triggered.merge(common);
            held[number] = std::move(common);
        }
    }
    if (channel_out)
        *channel_out = std::move(channels);
    if (condition_out)
        *condition_out = std::move(held);
    return triggered;
}

void ORV_Triggers::clear()
{
    above_.clear();
    below_.clear();
    conditions_.clear();
}

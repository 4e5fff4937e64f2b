#include "workers/orv_offset_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace keys = orv_keys::offset_core;

namespace {

// The fixed parameters of nacq mode: every first tenth of a second is quiet.
constexpr float nacq_max_delta = std::numeric_limits<float>::max();
constexpr float nacq_subinterval_length = 0.1f;
constexpr uint32_t nacq_max_subintervals = 1;

constexpr float default_subinterval_length = 1.0f;
constexpr uint32_t default_max_subintervals = 2147483647;

} // namespace

ORV_Offset_Core::ORV_Offset_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Offset_Core::~ORV_Offset_Core() = default;

ORV_Core_Base::Entry ORV_Offset_Core::entry()
{
    return own_conf_entry("ORV_Offset_Core", [this](ORV_Conf& c) { load_conf(c); }, [this] { return conf != nullptr; });
}

int ORV_Offset_Core::work(ORV_Object* data)
{
    if (ORV_ACQ_Data* block = acq_data_of(data))
        return process_acqdata(*block);
    return 0;
}

int ORV_Offset_Core::load_conf(ORV_Conf& c)
{
    conf.reset();
    nacq_mode = c.getBool(keys::global, keys::nacq_mode, false);
    if (nacq_mode) {
        max_delta = nacq_max_delta;
        subinterval_length = nacq_subinterval_length;
        max_subintervals = nacq_max_subintervals;
    } else {
        try {
            max_delta = c.getFloat(keys::global, keys::max_delta_V);
        } catch (const std::exception&) {
            log(orv_log::error, "ORV_Offset_Core::load_conf()", missing_value(keys::global, keys::max_delta_V), true);
            return -1;
        }
        subinterval_length = c.getFloat(keys::global, keys::subinterval_length_s, default_subinterval_length);
        max_subintervals = c.getUnsigned(keys::global, keys::max_subintervals, default_max_subintervals);
        hold = c.getBool(keys::global, keys::hold, false);
    }
    conf = c.copy();
    return 0;
}

int ORV_Offset_Core::process_acqdata(ORV_ACQ_Data& data)
{
    const double rate = data.sampling_rate();
    const double length = subinterval_length;
    // Subintervals shorter than one sample (a length of 0 or below, a rate of 0) hold
    // nothing to measure: none is examined.
    uint64_t examined = 0;
    if (rate * length >= 1.0) {
        const double subintervals = data.number_of_samples() * 1.0 / rate / length;
        examined = std::min<uint64_t>(static_cast<uint64_t>(subintervals), max_subintervals);
    }

    for (unsigned i = 0; i < data.number_of_analogue_channels(); ++i) {
        ORV_ACQ_Analogue_Data& channel = data.a(i);
        if (!channel.valid(false))
            continue;
        bool found = false;
        for (uint64_t k = 0; k < examined; ++k) {
            const auto first = static_cast<uint64_t>(rate * (static_cast<double>(k) * length));
            const auto last = static_cast<uint64_t>(rate * (static_cast<double>(k + 1) * length) - 1.0);
            if (first > last || last >= channel.number_of_samples())
                break;
            ORV_ACQ_Analogue_Data part = channel.slice(first, last);
            if (part.max(false) - part.min(false) <= max_delta) {
                const float mean = part.avg(false);
                channel.offsets()[static_cast<uint32_t>(first)] = mean;
                held_offsets[i] = mean;
                found = true;
            }
        }
        if (!found && hold) {
            const auto held = held_offsets.find(i);
            if (held != held_offsets.end())
                channel.offsets()[0] = held->second;
        }
    }
    return 0;
}

#include "workers/orv_cclear_core.h"

#include "workers/orv_channel_list.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_oru.h"

namespace {

const char* const clear_key = "clear_analogue_channels";

} // namespace

ORV_CClear_Core::ORV_CClear_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_CClear_Core::~ORV_CClear_Core() = default;

ORV_Core_Base::Entry ORV_CClear_Core::entry()
{
    // The configuration is asked for before the data.
    Entry entry = own_conf_entry("ORV_CClear_Core", [this](const ORV_Conf& c) { load_conf(c); }, [this] { return conf_loaded; });
    entry.requirements_first = true;
    return entry;
}

int ORV_CClear_Core::work(ORV_Object*)
{
    return clear_channels();
}

int ORV_CClear_Core::load_conf(const ORV_Conf& conf)
{
    const std::string error = orv_channel_list::read(conf, clear_key, clear_list);
    if (!error.empty()) {
        log(orv_log::error, "ORV_CClear_Core::load_conf()", error, true);
        return -1;
    }
    conf_loaded = true;
    return 0;
}

int ORV_CClear_Core::clear_channels()
{
    ORV_ACQ_Data* const block = acq_data_of(oru()->data());
    if (!block) {
        log(orv_log::error, "ORV_CClear_Core::clear_channels()", "Invalid data", true);
        return -1;
    }
    for (const unsigned c : clear_list)
        if (c < block->number_of_analogue_channels())
            block->a(c).clear();
    return 0;
}

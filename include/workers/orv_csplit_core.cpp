#include "workers/orv_csplit_core.h"

#include "workers/orv_channel_list.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"

#include <memory>

namespace {

const char* const analogue_key = "analogue_channels";
const char* const digital_key = "digital_channels";

} // namespace

ORV_CSplit_Core::ORV_CSplit_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_CSplit_Core::~ORV_CSplit_Core() = default;

ORV_Core_Base::Entry ORV_CSplit_Core::entry()
{
    // The configuration is asked for before the data.
    Entry entry = own_conf_entry("ORV_CSplit_Core", [this](const ORV_Conf& c) { load_conf(c); }, [this] { return conf_loaded; });
    entry.requirements_first = true;
    return entry;
}

int ORV_CSplit_Core::work(ORV_Object*)
{
    return select_channels();
}

int ORV_CSplit_Core::load_list(const ORV_Conf& conf, const std::string& key, std::vector<unsigned>& list)
{
    const std::string error = orv_channel_list::read(conf, key, list);
    if (error.empty())
        return 0;
    log(orv_log::error, "ORV_CSplit_Core::load_conf()", error, true);
    return -1;
}

int ORV_CSplit_Core::load_conf(const ORV_Conf& conf)
{
    if (load_list(conf, analogue_key, analogue_list) != 0 || load_list(conf, digital_key, digital_list) != 0)
        return -1;
    conf_loaded = true;
    return 0;
}

int ORV_CSplit_Core::select_channels()
{
    ORV_Object* const data = oru()->data();
    const ORV_ACQ_Data* const source = acq_data_of(data);
    if (!source) {
        log(orv_log::error, "ORV_CSplit_Core::select_channels()", "Invalid data", true);
        return -1;
    }
    const uint32_t n_analogue = source->number_of_analogue_channels();
    const uint32_t n_digital = source->number_of_digital_channels();
    std::vector<unsigned> analogue;
    for (const unsigned c : analogue_list)
        if (c < n_analogue)
            analogue.push_back(c);
    std::vector<unsigned> digital;
    for (const unsigned c : digital_list)
        if (c < n_digital)
            digital.push_back(c);

    auto block = std::make_unique<ORV_ACQ_Data>(source->sampling_rate(), static_cast<unsigned>(analogue.size()),
                                                static_cast<unsigned>(digital.size()),
                                                source->number_of_samples(), source->block_number());
    block->set_temp_and_volt(source->temp_and_volt());
    block->set_timestamps(source->timestamps());
    for (size_t k = 0; k < analogue.size(); ++k)
        block->a(k) = source->a(analogue[k]);
    for (size_t k = 0; k < digital.size(); ++k)
        block->d(k) = source->d(digital[k]);

    const bool event = data->class_name() == ORV_Event::static_class_name();
    oru()->clear(oru_tag::data);
    if (event)
        oru()->put(oru_tag::data, std::make_unique<ORV_Event>(*block));
    else
        oru()->put(oru_tag::data, std::move(block));
    return 0;
}

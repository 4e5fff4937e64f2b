#include "workers/orv_core_base.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "utils/convert.h"

namespace {

const char* const conf_tag = "conf";
const char* const flush_class = "msg_flush_after_replay";

} // namespace

ORV_Core_Base::ORV_Core_Base(const std::string& module_name, const std::string& chain_name)
    : module_name_(module_name), chain_name_(chain_name)
{
}

ORV_Core_Base::~ORV_Core_Base() = default;

void ORV_Core_Base::initialise() {}

void ORV_Core_Base::terminate() {}

int ORV_Core_Base::process(ORV_ORU* oru)
{
    oru_ = oru;
    return process_oru();
}

const char* ORV_Core_Base::log_prefix(const std::string& signature)
{
    log_prefix_ = module_name_ + "; " + chain_name_ + "; " + signature;
    return log_prefix_.c_str();
}

std::string ORV_Core_Base::object_file_name(const ORV_Object* object)
{
    const std::string path = object->path();
    return Convert::basename(path.empty() ? object->filename() : path);
}

std::string ORV_Core_Base::base_name() const
{
    return Convert::strip_colon_suffix(module_name_);
}

bool ORV_Core_Base::flush_requested()
{
    const ORV_Object* data = oru_->data();
    return data && data->class_name() == flush_class;
}

void ORV_Core_Base::load_confs(const std::function<void(ORV_Conf&)>& load)
{
    const std::string wanted = base_name() + "." + ORV_Conf::static_class_name();
    for (ORV_Object* object : (*oru_)[conf_tag]) {
        if (object->class_name() != ORV_Conf::static_class_name() || object_file_name(object) != wanted)
            continue;
        if (auto* conf = dynamic_cast<ORV_Conf*>(object))
            load(*conf);
    }
}

ORV_Object* ORV_Core_Base::configured_data(const std::function<void(ORV_Conf&)>& load,
                                           const std::function<bool()>& configured, const std::string& signature)
{
    if (flush_requested())
        return nullptr;
    load_confs(load);
    ORV_Object* const data = oru_->data();
    if (!data)
        return nullptr;
    if (!configured()) {
        log(orv_log::error, signature, "Conf not loaded", true);
        return nullptr;
    }
    return data;
}

ORV_Object* ORV_Core_Base::configured_data_conf_first(const std::function<void(ORV_Conf&)>& load,
                                                      const std::function<bool()>& configured,
                                                      const std::string& signature)
{
    if (flush_requested())
        return nullptr;
    load_confs(load);
    if (!configured()) {
        log(orv_log::error, signature, "Conf not loaded", true);
        return nullptr;
    }
    return oru_->data();
}

ORV_ACQ_Data* ORV_Core_Base::acq_data_of(ORV_Object* data)
{
    if (!data)
        return nullptr;
    const std::string kind = data->class_name();
    if (kind == ORV_ACQ_Data::static_class_name())
        return dynamic_cast<ORV_ACQ_Data*>(data);
    if (kind == ORV_Event::static_class_name()) {
        if (auto* event = dynamic_cast<ORV_Event*>(data))
            return &event->acq_data;
    }
    return nullptr;
}

void ORV_Core_Base::log(const unsigned& level, const std::string& signature, const std::string& message,
                        const bool& flag)
{
    oru_->log(level, log_prefix(signature), message, flag);
}

std::string ORV_Core_Base::missing_value(const std::string& section, const std::string& key)
{
    return "Missing or invalid value '" + section + ":" + key + "' in conf";
}

std::string ORV_Core_Base::join_channel_numbers(const std::set<uint32_t>& channels, const uint32_t& addend)
{
    std::string text;
    for (const uint32_t channel : channels) {
        if (!text.empty())
            text += ", ";
        text += Convert::unsigned2str(channel + addend, 0);
    }
    return text;
}

int ORV_Core_Base::not_built(const std::string& signature)
{
    log(orv_log::error, signature, "Core not built", true);
    return -1;
}

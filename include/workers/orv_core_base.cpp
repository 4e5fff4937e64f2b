#include "workers/orv_core_base.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "orv/orv_vehicle_classes.h"
#include "utils/convert.h"

#include <exception>
#include <utility>

namespace {

const char* const conf_tag = "conf";
const char* const flush_class = "msg_flush_after_replay";

// Wraps a loader of configurations as a loader of the objects that passed the kind's
// class test.
std::function<void(ORV_Object&)> as_conf_loader(const std::function<void(ORV_Conf&)>& load)
{
    return [load](ORV_Object& object) {
        if (auto* conf = dynamic_cast<ORV_Conf*>(&object))
            load(*conf);
    };
}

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
    if (!entry_)
        entry_ = std::make_unique<Entry>(entry());
    try {
        return run_entry(*entry_);
    } catch (const char* text) {
        // The numerical kernels throw bare texts.
        log(orv_log::notice, entry_->class_name + "::process_event()", text, false);
        return 0;
    }
}

int ORV_Core_Base::run_entry(const Entry& entry)
{
    if (!entry.flush_is_data && flush_requested())
        return 0;
    const auto scan = [&] {
        for (const std::vector<Conf_Kind>& pass : entry.passes)
            scan_confs(pass);
    };
    if (entry.scan_failure.empty()) {
        scan();
    } else {
        try {
            scan();
        } catch (...) {
            log(orv_log::error, entry.class_name + "::process_oru()", entry.scan_failure, true);
            return 0;
        }
    }
    if (entry.after_scan)
        entry.after_scan();
    if (entry.requirements_first && !requirements_held(entry))
        return 0;
    if (entry.skips_failed_unit && oru_->error_flag)
        return 0;
    ORV_Object* const data = entry.needs == Needs::event ? event_data() : oru_->data();
    if (!data && entry.needs != Needs::nothing)
        return 0;
    if (!entry.requirements_first && !requirements_held(entry))
        return 0;
    return work(data);
}

bool ORV_Core_Base::requirements_held(const Entry& entry)
{
    for (const Requirement& requirement : entry.requirements) {
        if (requirement.held())
            continue;
        log(orv_log::error, entry.class_name + "::process_oru()",
            requirement.refusal ? requirement.refusal() : requirement.message, requirement.flag);
        return false;
    }
    return true;
}

ORV_Core_Base::Entry ORV_Core_Base::own_conf_entry(const std::string& class_name,
                                                   const std::function<void(ORV_Conf&)>& load,
                                                   std::function<bool()> loaded) const
{
    return {.class_name = class_name,
            .passes = {{own_conf_kind(load)}},
            .requirements = {conf_required(std::move(loaded))}};
}

std::vector<ORV_Core_Base::Conf_Kind>
ORV_Core_Base::conf_and_classes_pass(const std::function<void(ORV_Conf&)>& load,
                                     const std::function<void(ORV_Conf&)>& load_classes) const
{
    return {own_conf_kind(load), vehicle_classes_kind(load_classes)};
}

ORV_Core_Base::Requirement ORV_Core_Base::conf_required(std::function<bool()> loaded)
{
    return {std::move(loaded), "Conf not loaded"};
}

ORV_Core_Base::Requirement ORV_Core_Base::classes_required(std::function<bool()> loaded)
{
    return {std::move(loaded), "Vehicle classes not loaded"};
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

ORV_Core_Base::Conf_Kind ORV_Core_Base::own_conf_kind(const std::function<void(ORV_Conf&)>& load) const
{
    return {ORV_Conf::static_class_name(), base_name() + "." + ORV_Conf::static_class_name(), as_conf_loader(load)};
}

ORV_Core_Base::Conf_Kind ORV_Core_Base::vehicle_classes_kind(const std::function<void(ORV_Conf&)>& load)
{
    return {ORV_Conf::static_class_name(), std::string(orv_keys::fs::vehicle_classes_conf), as_conf_loader(load)};
}

void ORV_Core_Base::scan_confs(const std::vector<Conf_Kind>& kinds)
{
    // A copy of the list: a loader must not be able to pull the ground from under the
    // walk.
    const ORU_Vector objects = (*oru_)[conf_tag];
    for (ORV_Object* object : objects) {
        const std::string class_name = object->class_name();
        const std::string file_name = object_file_name(object);
        for (const Conf_Kind& kind : kinds)
            if (class_name == kind.class_name && (kind.file_name.empty() || file_name == kind.file_name))
                kind.load(*object);
    }
}

ORV_Event* ORV_Core_Base::event_data()
{
    ORV_Object* const data = oru_->data();
    if (!data || data->class_name() != ORV_Event::static_class_name())
        return nullptr;
    return dynamic_cast<ORV_Event*>(data);
}

void ORV_Core_Base::restart_detection(ORV_Event& event, const ORV_Conf& conf, const std::string& stale_block) const
{
    const std::string name = base_name();
    event.confs[name] = conf;
    event.acq_data.remove_d(R"(^axle\d+$)");
    event.diagnostics.erase(name);
    event.diagnostics.erase(stale_block);
    event.vehicles.clear();
    event.weighed_vehicles.clear();
}

template <class F>
auto ORV_Core_Base::Conf_Reader::required(const std::string& section, const std::string& key, F get) const
    -> decltype(get())
{
    try {
        return get();
    } catch (const std::exception&) {
        refuse(missing_value(section, key));
    }
}

float ORV_Core_Base::Conf_Reader::get_float(const std::string& section, const std::string& key) const
{
    return required(section, key, [&] { return conf.getFloat(section, key); });
}

unsigned ORV_Core_Base::Conf_Reader::get_unsigned(const std::string& section, const std::string& key) const
{
    return required(section, key, [&] { return conf.getUnsigned(section, key); });
}

std::vector<unsigned> ORV_Core_Base::Conf_Reader::get_unsigned_vector(const std::string& section,
                                                                      const std::string& key) const
{
    return required(section, key, [&] { return conf.getUnsignedVector(section, key); });
}

void ORV_Core_Base::Conf_Reader::refuse(const std::string& message) const
{
    note(orv_log::error, message, true);
    throw Conf_Refused{};
}

void ORV_Core_Base::Conf_Reader::note(const unsigned& level, const std::string& message, const bool& flag) const
{
    core_.log(level, signature_, message, flag);
}

int ORV_Core_Base::load_conf_frame(std::unique_ptr<ORV_Conf>& kept, const ORV_Conf& conf,
                                   const std::string& signature, const std::function<void(Conf_Reader&)>& read)
{
    kept.reset();
    Conf_Reader reader(*this, conf, signature);
    try {
        read(reader);
    } catch (const Conf_Refused&) {
        return -1;
    }
    kept = conf.copy();
    return 0;
}

int ORV_Core_Base::load_vehicle_classes_marked(const ORV_Conf& conf, ORV_Vehicle_Classes& classes,
                                               std::unique_ptr<ORV_Conf>& marker, const std::string& signature)
{
    marker.reset();
    try {
        classes.conf(conf);
    } catch (...) {
        log(orv_log::error, signature, "Missing or invalid value in conf", true);
        return -1;
    }
    marker = conf.copy();
    return 0;
}

int ORV_Core_Base::load_vehicle_classes_owned(const ORV_Conf& conf, std::unique_ptr<ORV_Vehicle_Classes>& classes)
{
    classes.reset();
    auto loaded = std::make_unique<ORV_Vehicle_Classes>();
    try {
        loaded->conf(conf);
    } catch (...) {
        return -1;
    }
    classes = std::move(loaded);
    return 0;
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

#include "workers/orv_cf_core.h"

#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_kvd.h"
#include "orv/orv_oru.h"
#include "orv/orv_temp_and_volt.h"
#include "utils/convert.h"

#include <utility>

namespace keys = orv_keys::cf_core;

namespace {

const char* const load_conf_signature = "ORV_CF_Core::load_conf()";
const char* const load_vehicle_classes_signature = "ORV_CF_Core::load_vehicle_classes()";
const char* const process_event_signature = "ORV_CF_Core::process_event()";

// The tag of the "VEH" lines handed on.
const char* const plain_text_tag = "plain_text";

// Subclasses from which the cars list of an event is written.
constexpr uint32_t first_listed_subclass = 30;

// Reclassification gives up after this many moves.
constexpr unsigned reclassification_limit = 8;

// The lane index (from 0) of a section whose name matched `pattern`, whose first group
// is the lane number (from 1; lane 0 wraps to an index no lane has).
bool lane_section(const std::string& name, const std::string& pattern, unsigned& lane)
{
    std::vector<std::string> groups;
    if (!Convert::regex_groups(name, pattern, groups) || groups.empty())
        return false;
    lane = Convert::str2unsigned(groups.front()) - 1u;
    return true;
}

} // namespace

ORV_CF_Core::ORV_CF_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_CF_Core::~ORV_CF_Core() = default;

ORV_Core_Base::Entry ORV_CF_Core::entry()
{
    // The filter must be in place before the configuration is read.
    return {.class_name = "ORV_CF_Core",
            .passes = {{vehicle_classes_kind([this](const ORV_Conf& c) { load_vehicle_classes(c); }),
                        {ORV_Filter::static_class_name(), base_name() + "." + ORV_Filter::static_class_name(),
                         [this](ORV_Object& object) {
                             if (const auto* f = dynamic_cast<const ORV_Filter*>(&object))
                                 filter = *f;
                         }}},
                       {own_conf_kind([this](const ORV_Conf& c) { load_conf(c); })}},
            .needs = Needs::event,
            .requirements = {conf_required([this] { return conf != nullptr; })}};
}

int ORV_CF_Core::work(ORV_Object*)
{
    return process_event();
}

int ORV_CF_Core::load_vehicle_classes(const ORV_Conf& c)
{
    return load_vehicle_classes_marked(c, vehicle_classes, vehicle_classes_conf, load_vehicle_classes_signature);
}

int ORV_CF_Core::load_conf(const ORV_Conf& c)
{
    // Emptied on every load, so that a load after a refused one starts clean.
    default_factors.clear();
    subclass_factors.clear();
    return load_conf_frame(conf, c, load_conf_signature, [this, &c](Conf_Reader& r) {
        const std::string global(keys::global);
        temperature_name = c.getString(global, keys::use_temperature, "Ti");
        if (!ORV_Temp_And_Volt::is_temp_name(temperature_name))
            r.refuse("Illegal temperature name '" + temperature_name + "' in cf.conf");
        site = c.getString(global, keys::site, "site");
        allow_negative_weights = c.getBool(global, keys::allow_negative_weights, false);
        write_cars = c.getUnsigned(global, keys::write_cars, 1u) != 0;
        use_filter = c.getBool(global, keys::use_filter, false);
        if (use_filter && !filter.elements().empty())
            r.note(orv_log::notice, "Using filter, some vehicles may not be wrtten to KVD files!", false);

        for (const std::string& section : c.sections()) {
            unsigned lane = 0;
            const bool is_default = lane_section(section, keys::lane_dcf_regex, lane);
            if (!is_default && !lane_section(section, keys::lane_cf_regex, lane))
                continue;
            try {
                if (is_default) {
                    default_factors.insert_or_assign(lane, ORV_CF(c, section));
                } else {
                    const std::vector<unsigned> listed = c.getUnsignedVector(section, keys::subclasses);
                    Subclass_CF entry{ORV_CF(c, section), std::set<unsigned>(listed.begin(), listed.end())};
                    subclass_factors[lane].push_back(std::move(entry));
                }
            } catch (...) {
                r.refuse("Problems in section '" + section + "' of cf.conf");
            }
        }
    });
}

int ORV_CF_Core::process_event()
{
    ORV_Event& event = *event_data();
    event.confs[base_name()] = *conf;
    const float t = event.acq_data.temp_and_volt().temp(temperature_name);

    bool temperature_missing = false;
    bool write_list = false;
    bool reclassification_loop = false;
    const auto reclassify = [&](ORV_Vehicle& vehicle) {
        reclassification_loop = vehicle_classes.reclassify(vehicle) == reclassification_limit;
    };

    for (ORV_Vehicle& vehicle : event.weighed_vehicles) {
        vehicle.temp = t;
        if (vehicle.subclass >= first_listed_subclass)
            write_list = true;
        if ((vehicle.flags & vehicle_flag::negative_load) != 0 && !allow_negative_weights) {
            for (ORV_Axle& axle : vehicle.axles)
                axle.cw = 0.0f;
            continue;
        }

        const Subclass_CF* found = nullptr;
        if (const auto lane = subclass_factors.find(vehicle.lane); lane != subclass_factors.end()) {
            for (const Subclass_CF& entry : lane->second) {
                if (entry.subclasses.count(vehicle.subclass) != 0) {
                    found = &entry;
                    break;
                }
            }
        }
        if (found) {
            if (found->cf.apply(vehicle))
                temperature_missing = true;
            reclassify(vehicle);
            if (vehicle.subclass >= first_listed_subclass)
                write_list = true;
        } else {
            const auto calibration = default_factors.find(vehicle.lane);
            if (calibration == default_factors.end()) {
                log(orv_log::notice, process_event_signature,
                    "Missing CF for lane " + Convert::unsigned2str(vehicle.lane, 0) + ", skipping vehicle", false);
                continue;
            }
            if (calibration->second.apply(vehicle)) {
                vehicle.flags |= vehicle_flag::no_temperature;
                temperature_missing = true;
            }
            reclassify(vehicle);
        }

        vehicle.flags &= ~(vehicle_flag::overloaded_group | vehicle_flag::overweight);
        if (vehicle_classes.has_subclass(vehicle.subclass)) {
            const ORV_Vehicle_Class& cls = vehicle_classes[vehicle.subclass];
            if (cls.exceeds_max_gvw(vehicle.gvw()))
                vehicle.flags |= vehicle_flag::overweight;
            if (!cls.overloaded_groups(vehicle.axle_weights()).empty())
                vehicle.flags |= vehicle_flag::overloaded_group;
        }
    }

    if (write_list)
        write_cars_list(event);
    if (temperature_missing)
        log(orv_log::info, process_event_signature, "Missing temperature, compensation not performed", false);
    if (reclassification_loop)
        log(orv_log::notice, process_event_signature, "Reclassification inifinite loop, check configuration file!",
            false);
    return 0;
}

void ORV_CF_Core::write_cars_list(const ORV_Event& event)
{
    for (const ORV_Vehicle& vehicle : event.weighed_vehicles) {
        if (!write_cars && vehicle.subclass < first_listed_subclass)
            continue;
        ORV_KVD record;
        record.add(vehicle, &event);
        if (!use_filter || filter.match(record.object_lines().front())) {
            record.set_filename(vehicle.vehicle_timestamp.date_time_string("-", true) + ".kvd");
            oru()->put(oru_tag::append_lines, std::make_unique<ORV_KVD>(record));
        }
        oru()->put(plain_text_tag, std::make_unique<ORV_Plain_Text>(record.veh_lines()));
    }
}

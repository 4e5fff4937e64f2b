#include "workers/orv_vehicle_ad_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "orv/orv_vehicle_assembly.h"
#include "orv/orv_vehicle_classes.h"
#include "utils/convert.h"
#include "utils/intervals.h"
#include "utils/parseline.h"

#include <algorithm>

namespace keys = orv_keys::vehicle_ad_core;

namespace {

const char* const load_conf_signature = "ORV_Vehicle_Ad_Core::load_conf()";
const char* const process_event_signature = "ORV_Vehicle_Ad_Core::process_event()";

// Speed of sound in the air tube, m/s.
constexpr long double tube_sound_speed = 340.0L;

std::string number(const uint32_t& value)
{
    return Convert::unsigned2str(value, 0);
}

} // namespace

ORV_Vehicle_Ad_Core::ORV_Vehicle_Ad_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Vehicle_Ad_Core::~ORV_Vehicle_Ad_Core() = default;

ORV_Core_Base::Entry ORV_Vehicle_Ad_Core::entry()
{
    return {.class_name = "ORV_Vehicle_Ad_Core",
            .passes = {conf_and_classes_pass([this](const ORV_Conf& c) { load_conf(c); },
                                             [this](const ORV_Conf& c) { load_vehicle_classes(c); })},
            .needs = Needs::event,
            .requirements = {conf_required([this] { return conf != nullptr; }),
                             classes_required([this] { return vehicle_classes != nullptr; })},
            .skips_failed_unit = true};
}

int ORV_Vehicle_Ad_Core::work(ORV_Object*)
{
    return process_event();
}

int ORV_Vehicle_Ad_Core::load_vehicle_classes(const ORV_Conf& c)
{
    return load_vehicle_classes_owned(c, vehicle_classes);
}

int ORV_Vehicle_Ad_Core::load_conf(const ORV_Conf& c)
{
    return load_conf_frame(conf, c, load_conf_signature, [this, &c](Conf_Reader& r) {
        max_axles = c.getUnsigned(keys::global, keys::max_axles, 12u);
        detectors.clear();
        for (const std::string& s : c.sections()) {
            if (!Convert::regex_match(s, keys::lane_ad_regex))
                continue;
            const ParseLine numbers(s, keys::lane_ad_separators, 0, true);
            ORV_Vehicle_Ad_Core_Parameters p;
            p.lane = numbers.getUnsigned(0) - 1u;
            p.ad = numbers.getUnsigned(1) - 1u;
            if (p.ad != 0) {
                r.note(orv_log::info, "More than one AD per lane not implemented, ignoring section '" + s + "'",
                       false);
                continue;
            }
            p.x = r.get_float(s, keys::x_m);
            p.correction = c.getFloat(s, keys::correction_m, 0.0f);
            p.ch = r.get_unsigned(s, keys::ch) - 1u;
            p.tube_length = c.getFloat(s, keys::tube_length_m, 0.0f);
            detectors.push_back(p);
        }
    });
}

int ORV_Vehicle_Ad_Core::process_event()
{
    ORV_Event& event = *event_data();
    ORV_ACQ_Data& block = event.acq_data;

    restart_detection(event, *conf, "axle_ad");

    const uint32_t detector_channels = block.number_of_digital_channels();
    uint64_t pulses = 0;
    for (const ORV_Vehicle_Ad_Core_Parameters& p : detectors) {
        const std::string la = number(p.lane + 1u) + number(p.ad + 1u);
        // The detector is one of the block's own channels, never an axle channel made
        // here: a number past them (or 0) names no detector.
        if (p.ch >= detector_channels) {
            log(orv_log::notice, process_event_signature,
                "Lane " + number(p.lane + 1u) + ": AD channel " + number(p.ch + 1u) + " not present in data, skipping",
                false);
            continue;
        }
        const Intervals<float> detected = block.d(p.ch).intervals();
        const float delay = static_cast<float>(static_cast<long double>(p.tube_length) * (1.0L / tube_sound_speed) *
                                               static_cast<long double>(block.sampling_rate()));

        const uint32_t k = block.add_d(1);
        ORV_ACQ_Digital_Data& axles = block.d(k);
        axles.set_label("axle" + la);
        axles.set_description("axle" + la + "(" + number(k + 1u) + ")");
        for (size_t i = 0; i < detected.size(); ++i) {
            const float l = detected[i].l() - delay;
            axles.intervals().add(Intrvl<float>(l, l + 2.0f));
        }
        if (detected.empty())
            continue;
        pulses += detected.size();

        auto [vehicles, messages] = assemble_vehicles(event, k, p.lane, p.x, p.correction, *vehicle_classes,
                                                      max_axles, false, false, 0.0f);
        for (const std::string& message : messages)
            log(orv_log::info, process_event_signature, message, false);
        event.vehicles.insert(event.vehicles.end(), vehicles.begin(), vehicles.end());
    }

    if (pulses == 0) {
        log(orv_log::info, process_event_signature, "No axles on any lane", true);
        return 0;
    }
    if (event.vehicles.empty()) {
        log(orv_log::info, process_event_signature, "No vehicles on any lane", true);
        return 0;
    }
    std::sort(event.vehicles.begin(), event.vehicles.end());
    return 0;
}

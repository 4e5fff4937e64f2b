// Dynamic amplification factors of weighed vehicles. Type name "daf".
//
// Works on an event that a weighing module named "weigh" has already weighed: the
// diagnostics block "weigh" holds the occupancy intervals (digital "on"), and per
// interval n (from 1) the measured signal n + "sig" (or n + "sig'") and the sum of
// influence lines times the weighed loads n + "sum". For every interval with a vehicle
// of subclass 40 or more the peak P of the signal is divided by the peaks of four
// static estimates:
//   daf1  the influence-line sum;
//   daf2  the signal low-passed by a brick wall at [daf2] "cutoff_frequency__Hz";
//   daf3  the signal low-passed with a transition band ([daf3] "cutoff_frequency__Hz",
//         "width__Hz", "height"), optionally first fitted to the influence-line sum;
//   daf4  the signal filtered by the frequency response [daf4] "coefficients", value j
//         belonging to j / "inverse_resolution__1/Hz" Hz (with [global] "daf4_enabled").
// The signals and filtered signals go into a block stored in the event under the base
// name, the factors into one text line per vehicle under "append_lines". With [global]
// "write_sig_sum" each interval's signal and sum are saved as a ".sigsum" file instead.
// An event without any such interval leaves the chain (its "data" is emptied).
//
// Events are processed once "vehicle_classes.conf" has been loaded; the core's own
// configuration (base_name() + ".conf") is optional, every setting having a default.
#pragma once

#include "workers/orv_core_base.h"

#include "orv/orv_vehicle_classes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ORV_Conf;

class ORV_Daf_Core : public ORV_Core_Base {
public:
    ORV_Daf_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Daf_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
    // 0 taken, -1 refused (logged; the settings read before the refused one stay).
    int load_conf(const ORV_Conf& c);
    // 0 taken, -1 refused (logged; events are refused until a valid one arrives).
    int load_vehicle_classes(const ORV_Conf& c);
    // The factors of the unit's event; 0.
    int process_event();

private:
    struct Low_Pass {
        float cutoff;
        float width;
        float height;
    };
    // Fits the daf3 low-pass of one interval to its influence-line sum; false when the
    // interval is to be skipped (fitted cut-off above 50 Hz, logged).
    bool fit_daf3(const std::vector<float>& signal, const std::vector<float>& target, const uint32_t& rate,
                  Low_Pass& fitted);

    ORV_Vehicle_Classes vehicle_classes;
    std::unique_ptr<ORV_Conf> vehicle_classes_conf;
    bool short_name = false;
    float daf2_cutoff = 0.0f;
    bool optimise = false;
    float daf3_cutoff = 0.0f;
    float daf3_width = 0.0f;
    float daf3_height = 0.0f;
    bool daf4_enabled = false;
    uint32_t inverse_resolution = 0;
    std::vector<float> coefficients;
    bool use_commas_for_timestamp = false;
    bool iso_timestamp = false;
    // Time at which configuration objects last arrived (year-month-day-hour-minute-
    // second); part of the names of the text outputs.
    std::string conf_time;
    float chisqr_ftol = 0.01f;
    float linmin_ftol = 0.01f;
    bool write_sig_sum = false;
    // 1: width (cut-off scanned), 2: cut-off and width, 3: cut-off, width and height.
    uint32_t optimised_variables = 1;
};

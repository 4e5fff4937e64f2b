// Correction of detected vehicles against known axle spacings. Type name "fix_spacings".
//
// The configuration (file base_name() + ".conf") lists reference spacing patterns,
// section "spacings", keys "spacing<N>__m" holding spacings in metres, first first.
// Every vehicle of vehicle list A is matched to the pattern with as many spacings
// whose sum of absolute deviations is smallest (equal sums: the larger N). Then
//   speed correction    (global "speed_correction_enabled", limit
//                       "max_speed_correction__%"): the speed is scaled by the ratio of
//                       the pattern's length to the vehicle's, when that ratio is
//                       within the limit of 1; the spacings are recomputed;
//   spacing correction  (global "spacing_correction_enabled", limit
//                       "max_spacing_correction__m"): when no single spacing deviates
//                       more than the limit, the axle times are rebuilt so that the
//                       spacings equal the pattern, keeping the mean axle time.
// The spacing correction sees the speed-corrected vehicle. With global "write_diags"
// a tab-separated table of every vehicle before and after goes under "save", named
// after the unit's file stem.
//
// The core also needs "vehicle_classes.conf"; without both configurations every unit
// gets "Conf or vehicle classes not loaded". A vehicle the corrections cannot handle
// (spacings summing to 0, no axle speed, axles that do not fit the spacings) is left
// as it was, with an information entry.
#pragma once

#include "workers/orv_core_base.h"

#include "orv/orv_vehicle.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ORV_Conf;
class ORV_Vehicle_Classes;

class ORV_Fix_Spacings_Core : public ORV_Core_Base {
public:
    // Whether the vehicle was changed, and the changed vehicle (default-built when not).
    using Correction = std::pair<bool, ORV_Vehicle>;

    ORV_Fix_Spacings_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Fix_Spacings_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
    // 0 taken, -1 refused (logged; the core is then not configured).
    int load_conf(const ORV_Conf& c);
    // 0 taken, -1 refused (not logged; the core then has no vehicle classes).
    int load_vehicle_classes(const ORV_Conf& c);
    // Corrects vehicle list A of the unit's event; 0.
    int process_event();

    // The largest single deviation and the spacings of the closest pattern with as many
    // spacings as the vehicle; (0, none) when no pattern has that many.
    std::pair<float, std::vector<float>> best_reference(const ORV_Vehicle& vehicle) const;
    // The speed correction for a block of the given sampling rate (Hz).
    Correction fix_speed(const ORV_Vehicle& vehicle, const unsigned& rate);
    Correction fix_axle_spacings(const ORV_Vehicle& vehicle);
    // Columns 3 to 26 of the table row of a vehicle before and after correction.
    static std::string diagnostics_row(const ORV_Vehicle& before, const ORV_Vehicle& after);
    // The table's header line.
    static std::string diagnostics_header();

private:
    std::unique_ptr<ORV_Conf> conf;
    std::unique_ptr<ORV_Vehicle_Classes> vehicle_classes;
    bool spacing_correction_enabled = false;
    float max_spacing_correction = 0; // m
    bool speed_correction_enabled = false;
    float max_speed_correction = 0; // fraction
    // Patterns by the number in their key minus 1.
    std::map<unsigned, std::vector<float>> references;
    bool write_diags = false;
};

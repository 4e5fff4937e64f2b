// Calibration of weighed vehicles. Type name "cf".
//
// The configuration (file base_name() + ".conf") holds calibrations (ORV_CF) per lane:
//   [lane<n>_dcf]     the default calibration of lane n (one digit, from 1);
//   [lane<n>_cf<m>]   a calibration of lane n for the subclasses listed in its key
//                     "subclasses"; m only tells the sections apart. Sections are read
//                     in byte order of their names, so of two sections listing one
//                     subclass the one whose name sorts first serves it.
// and, in section "global": "use_temperature" (T1 to T5 or Ti, default Ti), "site",
// "allow_negative_weights", "write_cars" (a number, 0 = no) and "use_filter".
//
// Every vehicle of vehicle list B gets the event's temperature, its calibrated axle
// weights (subclass calibration first, else the lane's default), a new subclass by its
// gross weight (vehicle classes from "vehicle_classes.conf") and the flags 0x400000
// (an axle group above its limit) and 0x800000 (gross weight above the class's
// maximum). When a vehicle of subclass 30 or more is among them, the per-vehicle
// records go under "append_lines" (ORV_KVD named after the vehicle's time stamp; with
// use_filter only records the filter "<base_name>.filter" lets through) and their
// "VEH" lines under "plain_text" (ORV_Plain_Text): for every vehicle with write_cars,
// else for those of subclass 30 or more.
#pragma once

#include "workers/orv_core_base.h"

#include "orv/orv_cf.h"
#include "orv/orv_txt.h"
#include "orv/orv_vehicle_classes.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ORV_Conf;

class ORV_CF_Core : public ORV_Core_Base {
public:
    // A calibration and the subclasses it serves.
    struct Subclass_CF {
        ORV_CF cf;
        std::set<unsigned> subclasses;
    };

    ORV_CF_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_CF_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
    // 0 taken, -1 refused (logged; the core is then not configured).
    int load_conf(const ORV_Conf& c);
    int load_vehicle_classes(const ORV_Conf& c);
    // Calibrates vehicle list B of the unit's event; 0.
    int process_event();

private:
    // The per-vehicle records and "VEH" lines of the event's vehicle list B.
    void write_cars_list(const ORV_Event& event);

    // By lane index (from 0).
    std::map<unsigned, ORV_CF> default_factors;
    std::map<unsigned, std::vector<Subclass_CF>> subclass_factors;
    std::string temperature_name = "Ti";
    std::string site = "site";
    bool allow_negative_weights = false;
    bool write_cars = true;
    std::unique_ptr<ORV_Conf> conf;
    std::unique_ptr<ORV_Conf> vehicle_classes_conf;
    ORV_Vehicle_Classes vehicle_classes;
    ORV_Filter filter;
    bool use_filter = false;
};

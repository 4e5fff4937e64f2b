// Vehicles from axle detectors. Type name "vehicle_ad".
//
// One detector per lane, recorded as a digital channel of the event's block (sections
// "laneL_adA" of base_name() + ".conf"; only detector 1 of a lane is used). Each
// detector's pulses, moved earlier by the travel time of its air tube (340 m/s), become
// the lane's axle channel "axleL1", two samples per pulse (pulses that then overlap or
// touch merge into one axle); the axles are grouped into classified vehicles with the
// lane's speed from the event (vehicle classes from "vehicle_classes.conf"), and all
// lanes' vehicles go, sorted, into vehicle list A. Old axle channels, both vehicle
// lists and the stale named blocks base_name() and "axle_ad" are rebuilt every time.
//
// A detector channel the block does not have is passed over with a notice before its
// axle channel is made.
#pragma once

#include "workers/orv_core_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ORV_Conf;
class ORV_Vehicle_Classes;

// One axle detector.
struct ORV_Vehicle_Ad_Core_Parameters {
    uint32_t lane = 0;        // from 0
    uint32_t ad = 0;          // detector of the lane, from 0; always 0 when kept
    float x = 0.0f;           // m
    float correction = 0.0f;  // m, added to x
    uint32_t ch = 0;          // digital channel, from 0
    float tube_length = 0.0f; // m
};

class ORV_Vehicle_Ad_Core : public ORV_Core_Base {
public:
    ORV_Vehicle_Ad_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Vehicle_Ad_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
    // 0 taken, -1 refused (logged; the core is then not configured).
    int load_conf(const ORV_Conf& c);
    // 0, or -1 without a message when the classes cannot be built.
    int load_vehicle_classes(const ORV_Conf& c);
    // Always 0.
    int process_event();

private:
    std::vector<ORV_Vehicle_Ad_Core_Parameters> detectors;
    std::unique_ptr<ORV_Conf> conf;
    std::unique_ptr<ORV_Vehicle_Classes> vehicle_classes;
    uint32_t max_axles = 12;
};

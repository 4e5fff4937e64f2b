// Calibration factors applied to weighed vehicles. Type name "cf".
//
// Holds its initial state; its processing is not built yet, so every unit of work
// gets the log entry "Core not built" (128, flag set) and the result -1.
#pragma once

#include "workers/orv_core_base.h"

#include <memory>
#include <string>

class ORV_Conf;

class ORV_CF_Core : public ORV_Core_Base {
public:
    ORV_CF_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_CF_Core() override;

    int process_oru() override;

private:
    std::string temperature_name = "Ti";
    std::string site = "site";
    [[maybe_unused]] bool allow_negative_weights = false;
    std::unique_ptr<ORV_Conf> conf;
    std::unique_ptr<ORV_Conf> vehicle_classes_conf;
};

// Vehicle detection from strain channels. Type name "vehicle_fad".
//
// Holds its initial state; its processing is not built yet, so every unit of work
// gets the log entry "Core not built" (128, flag set) and the result -1.
#pragma once

#include "workers/orv_core_base.h"

#include <cstdint>
#include <memory>
#include <string>

class ORV_Conf;

class ORV_Vehicle_Fad_Core : public ORV_Core_Base {
public:
    ORV_Vehicle_Fad_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Vehicle_Fad_Core() override;

    int process_oru() override;

private:
    [[maybe_unused]] uint32_t vote_spread = 1;
    std::unique_ptr<ORV_Conf> conf;
};

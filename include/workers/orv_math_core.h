// Channel arithmetic and statistics lines. Type name "math".
//
// Holds its initial state; its processing is not built yet, so every unit of work
// gets the log entry "Core not built" (128, flag set) and the result -1.
#pragma once

#include "workers/orv_core_base.h"

#include <memory>
#include <string>

class ORV_Conf;

class ORV_Math_Core : public ORV_Core_Base {
public:
    ORV_Math_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Math_Core() override;

    int process_oru() override;

private:
    std::unique_ptr<ORV_Conf> conf;
};

// The retired influence-line core. Type name "m1il".
//
// Holds its initial state; its processing is not built yet, so every unit of work
// gets the log entry "Core not built" (128, flag set) and the result -1.
#pragma once

#include "workers/orv_core_base.h"

#include <string>

class ORV_M1Il_Core : public ORV_Core_Base {
public:
    ORV_M1Il_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_M1Il_Core() override;

    int process_oru() override;
};

// Photographs of events and vehicles from network cameras. Type name "camera".
//
// Holds its initial state; its processing is not built yet, so every unit of work
// gets the log entry "Core not built" (128, flag set) and the result -1.
#pragma once

#include "workers/orv_core_base.h"

#include <string>

class ORV_Camera_Core : public ORV_Core_Base {
public:
    ORV_Camera_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Camera_Core() override;

    int process_oru() override;

private:
    [[maybe_unused]] bool configured = false;
};

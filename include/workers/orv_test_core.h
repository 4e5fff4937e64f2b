// Simulated module failures, delays and lost data. Type name "test".
//
// Holds its initial state; its processing is not built yet, so every unit of work
// gets the log entry "Core not built" (128, flag set) and the result -1.
#pragma once

#include "workers/orv_core_base.h"

#include <cstdint>
#include <string>

class ORV_Test_Core : public ORV_Core_Base {
public:
    ORV_Test_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Test_Core() override;

    int process_oru() override;

private:
    [[maybe_unused]] float delay = 0.0f;
    [[maybe_unused]] bool black_hole = false;
    [[maybe_unused]] uint32_t exception_probability = 0;
    [[maybe_unused]] uint32_t suicide_probability = 0;
    [[maybe_unused]] uint32_t timeout_probability = 0;
};

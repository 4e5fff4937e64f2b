// Splitting of the acquisition stream into events. Type name "tsplit".
//
// Holds its initial state; its processing is not built yet, so every unit of work
// gets the log entry "Core not built" (128, flag set) and the result -1.
#pragma once

#include "workers/orv_core_base.h"

#include <cstdint>
#include <memory>
#include <string>

class ORV_Conf;

class ORV_TSplit_Core : public ORV_Core_Base {
public:
    ORV_TSplit_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_TSplit_Core() override;

    // The type name under which the factory makes this core.
    static std::string core_name();

    int process_oru() override;

private:
    std::unique_ptr<ORV_Conf> conf;
    [[maybe_unused]] uint32_t event_counter = 0;
    [[maybe_unused]] bool psdp_mode = false;
    [[maybe_unused]] uint32_t psdp_block_length = 1;
    [[maybe_unused]] float psdp_min_length = 1.0f;
};

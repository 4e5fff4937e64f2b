// Clearing of analogue channels. Type name "cclear".
//
// Holds its initial state; its processing is not built yet, so every unit of work
// gets the log entry "Core not built" (128, flag set) and the result -1.
#pragma once

#include "workers/orv_core_base.h"

#include <string>
#include <vector>

class ORV_CClear_Core : public ORV_Core_Base {
public:
    ORV_CClear_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_CClear_Core() override;

    int process_oru() override;

private:
    [[maybe_unused]] bool conf_loaded = false;
    std::vector<unsigned> clear_list;
};

// Histograms of channel statistics over periods of acquisition blocks. Type name "autosplit".
//
// Holds its initial state; its processing is not built yet, so every unit of work
// gets the log entry "Core not built" (128, flag set) and the result -1.
#pragma once

#include "workers/orv_core_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ORV_Conf;

class ORV_AutoSplit_Core : public ORV_Core_Base {
public:
    ORV_AutoSplit_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_AutoSplit_Core() override;

    int process_oru() override;

private:
    std::unique_ptr<ORV_Conf> conf;
    [[maybe_unused]] uint32_t block_counter = 0;
    std::vector<float> percentiles;
};

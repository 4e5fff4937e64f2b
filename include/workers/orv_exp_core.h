// Lists of event amplitudes. Type name "exp".
//
// Holds its initial state; its processing is not built yet, so every unit of work
// gets the log entry "Core not built" (128, flag set) and the result -1.
#pragma once

#include "workers/orv_core_base.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ORV_Exp_Core : public ORV_Core_Base {
public:
    ORV_Exp_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Exp_Core() override;

    int process_oru() override;

private:
    std::string mode = "undefined";
    std::set<unsigned> channels;
    std::multimap<float, std::string> amplitudes_by_size;
    std::vector<std::pair<float, std::string>> amplitudes_by_arrival;
    std::string file_prefix;
};

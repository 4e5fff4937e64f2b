#include "workers/orv_csplit_core.h"

ORV_CSplit_Core::ORV_CSplit_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_CSplit_Core::~ORV_CSplit_Core() = default;

int ORV_CSplit_Core::process_oru()
{
    return not_built("ORV_CSplit_Core::process_oru()");
}

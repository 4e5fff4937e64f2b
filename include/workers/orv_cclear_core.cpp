#include "workers/orv_cclear_core.h"

ORV_CClear_Core::ORV_CClear_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_CClear_Core::~ORV_CClear_Core() = default;

int ORV_CClear_Core::process_oru()
{
    return not_built("ORV_CClear_Core::process_oru()");
}

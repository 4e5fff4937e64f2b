#include "workers/orv_exp_core.h"

ORV_Exp_Core::ORV_Exp_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Exp_Core::~ORV_Exp_Core() = default;

int ORV_Exp_Core::process_oru()
{
    return not_built("ORV_Exp_Core::process_oru()");
}

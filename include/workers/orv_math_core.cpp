#include "workers/orv_math_core.h"

#include "orv/orv_conf.h"

ORV_Math_Core::ORV_Math_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Math_Core::~ORV_Math_Core() = default;

int ORV_Math_Core::process_oru()
{
    return not_built("ORV_Math_Core::process_oru()");
}

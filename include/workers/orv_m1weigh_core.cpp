#include "workers/orv_m1weigh_core.h"

#include "orv/orv_conf.h"

ORV_M1Weigh_Core::ORV_M1Weigh_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_M1Weigh_Core::~ORV_M1Weigh_Core() = default;

int ORV_M1Weigh_Core::process_oru()
{
    return not_built("ORV_M1Weigh_Core::process_oru()");
}

#include "workers/orv_speed_core.h"

#include "orv/orv_conf.h"

ORV_Speed_Core::ORV_Speed_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Speed_Core::~ORV_Speed_Core() = default;

int ORV_Speed_Core::process_oru()
{
    return not_built("ORV_Speed_Core::process_oru()");
}

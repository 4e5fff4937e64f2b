#include "workers/orv_vehicle_ad_core.h"

#include "orv/orv_conf.h"

ORV_Vehicle_Ad_Core::ORV_Vehicle_Ad_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Vehicle_Ad_Core::~ORV_Vehicle_Ad_Core() = default;

int ORV_Vehicle_Ad_Core::process_oru()
{
    return not_built("ORV_Vehicle_Ad_Core::process_oru()");
}

#include "workers/orv_hxweigh_core.h"

#include "orv/orv_conf.h"

ORV_HxWeigh_Core::ORV_HxWeigh_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_HxWeigh_Core::~ORV_HxWeigh_Core() = default;

int ORV_HxWeigh_Core::process_oru()
{
    return not_built("ORV_HxWeigh_Core::process_oru()");
}

#include "workers/orv_hxil_core.h"

#include "orv/orv_conf.h"

ORV_HxIl_Core::ORV_HxIl_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_HxIl_Core::~ORV_HxIl_Core() = default;

int ORV_HxIl_Core::process_oru()
{
    return not_built("ORV_HxIl_Core::process_oru()");
}

#include "workers/orv_cf_core.h"

#include "orv/orv_conf.h"

ORV_CF_Core::ORV_CF_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_CF_Core::~ORV_CF_Core() = default;

int ORV_CF_Core::process_oru()
{
    return not_built("ORV_CF_Core::process_oru()");
}

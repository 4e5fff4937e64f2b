#include "workers/orv_zeb_cores.h"

#include "orv/orv_conf.h"

ORV_ZEB_Weigh_Core::ORV_ZEB_Weigh_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_ZEB_Weigh_Core::~ORV_ZEB_Weigh_Core() = default;

int ORV_ZEB_Weigh_Core::process_oru()
{
    return not_built("ORV_ZEB_Weigh_Core::process_oru()");
}

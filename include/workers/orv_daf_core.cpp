#include "workers/orv_daf_core.h"

#include "orv/orv_conf.h"

ORV_Daf_Core::ORV_Daf_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Daf_Core::~ORV_Daf_Core() = default;

int ORV_Daf_Core::process_oru()
{
    return not_built("ORV_Daf_Core::process_oru()");
}

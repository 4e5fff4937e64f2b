#include "workers/orv_fix_spacings_core.h"

#include "orv/orv_conf.h"

ORV_Fix_Spacings_Core::ORV_Fix_Spacings_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Fix_Spacings_Core::~ORV_Fix_Spacings_Core() = default;

int ORV_Fix_Spacings_Core::process_oru()
{
    return not_built("ORV_Fix_Spacings_Core::process_oru()");
}

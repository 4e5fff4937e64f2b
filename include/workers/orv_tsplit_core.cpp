#include "workers/orv_tsplit_core.h"

#include "orv/orv_conf.h"

ORV_TSplit_Core::ORV_TSplit_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_TSplit_Core::~ORV_TSplit_Core() = default;

std::string ORV_TSplit_Core::core_name()
{
    return "tsplit";
}

int ORV_TSplit_Core::process_oru()
{
    return not_built("ORV_TSplit_Core::process_oru()");
}

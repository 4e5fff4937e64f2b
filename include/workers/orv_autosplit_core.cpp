#include "workers/orv_autosplit_core.h"

#include "orv/orv_conf.h"

ORV_AutoSplit_Core::ORV_AutoSplit_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_AutoSplit_Core::~ORV_AutoSplit_Core() = default;

int ORV_AutoSplit_Core::process_oru()
{
    return not_built("ORV_AutoSplit_Core::process_oru()");
}

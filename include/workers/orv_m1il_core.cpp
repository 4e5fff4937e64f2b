#include "workers/orv_m1il_core.h"

ORV_M1Il_Core::ORV_M1Il_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_M1Il_Core::~ORV_M1Il_Core() = default;

int ORV_M1Il_Core::process_oru()
{
    return not_built("ORV_M1Il_Core::process_oru()");
}

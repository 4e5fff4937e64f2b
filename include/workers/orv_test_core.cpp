#include "workers/orv_test_core.h"

ORV_Test_Core::ORV_Test_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Test_Core::~ORV_Test_Core() = default;

int ORV_Test_Core::process_oru()
{
    return not_built("ORV_Test_Core::process_oru()");
}

#include "workers/orv_camera_core.h"

ORV_Camera_Core::ORV_Camera_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Camera_Core::~ORV_Camera_Core() = default;

int ORV_Camera_Core::process_oru()
{
    return not_built("ORV_Camera_Core::process_oru()");
}

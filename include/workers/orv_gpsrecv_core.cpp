#include "workers/orv_gpsrecv_core.h"

#include "orv/orv_conf.h"

ORV_GPSrecv_Core::ORV_GPSrecv_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_GPSrecv_Core::~ORV_GPSrecv_Core() = default;

int ORV_GPSrecv_Core::process_oru()
{
    return not_built("ORV_GPSrecv_Core::process_oru()");
}

#include "workers/orv_gpsrecv_core.h"

#include "orv/orv_conf.h"
#include "orv/orv_oru.h"

ORV_GPSrecv_Core::ORV_GPSrecv_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_GPSrecv_Core::~ORV_GPSrecv_Core() = default;

ORV_Core_Base::Entry ORV_GPSrecv_Core::entry()
{
    return own_conf_entry("ORV_GPSrecv_Core", [this](const ORV_Conf& c) { load_conf(c); }, [this] { return conf != nullptr; });
}

int ORV_GPSrecv_Core::work(ORV_Object*)
{
    return 0;
}

int ORV_GPSrecv_Core::load_conf(const ORV_Conf&)
{
    return 0;
}

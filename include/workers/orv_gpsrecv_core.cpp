#include "workers/orv_gpsrecv_core.h"

#include "orv/orv_conf.h"
#include "orv/orv_oru.h"

ORV_GPSrecv_Core::ORV_GPSrecv_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_GPSrecv_Core::~ORV_GPSrecv_Core() = default;

int ORV_GPSrecv_Core::process_oru()
{
    if (flush_requested())
        return 0;
    scan_confs({own_conf_kind([this](const ORV_Conf& c) { load_conf(c); })});
    if (!oru()->data())
        return 0;
    if (!conf)
        log(orv_log::error, "ORV_GPSrecv_Core::process_oru()", "Conf not loaded", true);
    return 0;
}

int ORV_GPSrecv_Core::load_conf(const ORV_Conf&)
{
    return 0;
}

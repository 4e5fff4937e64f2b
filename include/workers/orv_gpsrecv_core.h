// Reception of GPS positions. Type name "gpsrecv".
//
// Has the entry of every core, but its configuration loader takes nothing, so the
// core never becomes configured: every unit of work with a data object other than a
// flush message gets "Conf not loaded" (128, flag set). The result is always 0.
#pragma once

#include "workers/orv_core_base.h"

#include <memory>
#include <string>

class ORV_Conf;

class ORV_GPSrecv_Core : public ORV_Core_Base {
public:
    ORV_GPSrecv_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_GPSrecv_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
    // Reads nothing and changes nothing; 0.
    int load_conf(const ORV_Conf& c);

private:
    std::unique_ptr<ORV_Conf> conf;
};

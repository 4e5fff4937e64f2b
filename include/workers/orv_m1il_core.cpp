#include "workers/orv_m1il_core.h"

ORV_M1Il_Core::ORV_M1Il_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_M1Il_Core::~ORV_M1Il_Core() = default;

ORV_Core_Base::Entry ORV_M1Il_Core::entry()
{
    return {.class_name = "ORV_M1Il_Core", .needs = Needs::nothing};
}

int ORV_M1Il_Core::work(ORV_Object*)
{
    log(orv_log::error, "ORV_M1Il_Core::process_oru()",
        "Core 'm1il' is supported only up to version v5.16.7, use use core 'hxil' instead.", false);
    return 0;
}

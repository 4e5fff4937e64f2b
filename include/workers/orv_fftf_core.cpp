#include "workers/orv_fftf_core.h"

ORV_Fftf_Core::ORV_Fftf_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Fftf_Core::~ORV_Fftf_Core() = default;

int ORV_Fftf_Core::process_oru()
{
    return not_built("ORV_Fftf_Core::process_oru()");
}

// Filtering of channels in the frequency domain and power spectra. Type name "fftf".
//
// Holds its initial state; its processing is not built yet, so every unit of work
// gets the log entry "Core not built" (128, flag set) and the result -1.
#pragma once

#include "workers/orv_core_base.h"

#include <set>
#include <string>

class ORV_Fftf_Core : public ORV_Core_Base {
public:
    ORV_Fftf_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Fftf_Core() override;

    int process_oru() override;

private:
    [[maybe_unused]] bool conf_loaded = false;
    [[maybe_unused]] bool psd_mode = false;
    std::set<unsigned> channels;
};

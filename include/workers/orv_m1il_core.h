// The retired influence-line core. Type name "m1il".
//
// Kept so that chains naming it still build: every unit of work except a flush
// message gets an error entry (128, flag not set) that names the core replacing it.
// Nothing of the unit is looked at; the result is always 0.
#pragma once

#include "workers/orv_core_base.h"

#include <string>

class ORV_M1Il_Core : public ORV_Core_Base {
public:
    ORV_M1Il_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_M1Il_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
};

// Makes a processing core from its type name.
#pragma once

#include <memory>
#include <string>

#include "workers/orv_core_base.h"

namespace orv_core {

// A new core of the named type, built with the module and chain names, owned by the
// caller; null for a name that is not a core type. Names compare exactly:
// "autosplit", "camera", "cf", "cclear", "csplit", "daf", "exp", "fftf", "fix_spacings",
// "gpsrecv", "hxil", "hxweigh", "m1il", "m1weigh", "math", "offset", "zeb_weigh",
// "speed", "test", "tsplit", "vehicle_ad", "vehicle_fad".
ORV_Core_Base* factory(const std::string& type, const std::string& module_name, const std::string& chain_name);
// The same, the core owned by the returned pointer.
std::unique_ptr<ORV_Core_Base> make(const std::string& type, const std::string& module_name,
                                    const std::string& chain_name);

} // namespace orv_core

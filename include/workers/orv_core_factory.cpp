#include "workers/orv_core_factory.h"

#include "workers/orv_autosplit_core.h"
#include "workers/orv_camera_core.h"
#include "workers/orv_cclear_core.h"
#include "workers/orv_cf_core.h"
#include "workers/orv_csplit_core.h"
#include "workers/orv_daf_core.h"
#include "workers/orv_exp_core.h"
#include "workers/orv_fftf_core.h"
#include "workers/orv_fix_spacings_core.h"
#include "workers/orv_gpsrecv_core.h"
#include "workers/orv_hxil_core.h"
#include "workers/orv_hxweigh_core.h"
#include "workers/orv_m1il_core.h"
#include "workers/orv_m1weigh_core.h"
#include "workers/orv_math_core.h"
#include "workers/orv_offset_core.h"
#include "workers/orv_speed_core.h"
#include "workers/orv_test_core.h"
#include "workers/orv_tsplit_core.h"
#include "workers/orv_vehicle_ad_core.h"
#include "workers/orv_vehicle_fad_core.h"
#include "workers/orv_zeb_cores.h"

namespace orv_core {

ORV_Core_Base* factory(const std::string& type, const std::string& module_name, const std::string& chain_name)
{
    const std::string& m = module_name;
    const std::string& c = chain_name;
    if (type == "autosplit")
        return new ORV_AutoSplit_Core(m, c);
    if (type == "camera")
        return new ORV_Camera_Core(m, c);
    if (type == "cf")
        return new ORV_CF_Core(m, c);
    if (type == "cclear")
        return new ORV_CClear_Core(m, c);
    if (type == "csplit")
        return new ORV_CSplit_Core(m, c);
    if (type == "daf")
        return new ORV_Daf_Core(m, c);
    if (type == "exp")
        return new ORV_Exp_Core(m, c);
    if (type == "fftf")
        return new ORV_Fftf_Core(m, c);
    if (type == "fix_spacings")
        return new ORV_Fix_Spacings_Core(m, c);
    if (type == "gpsrecv")
        return new ORV_GPSrecv_Core(m, c);
    if (type == "hxil")
        return new ORV_HxIl_Core(m, c);
    if (type == "hxweigh")
        return new ORV_HxWeigh_Core(m, c);
    if (type == "m1il")
        return new ORV_M1Il_Core(m, c);
    if (type == "m1weigh")
        return new ORV_M1Weigh_Core(m, c);
    if (type == "math")
        return new ORV_Math_Core(m, c);
    if (type == "offset")
        return new ORV_Offset_Core(m, c);
    if (type == "zeb_weigh")
        return new ORV_ZEB_Weigh_Core(m, c);
    if (type == "speed")
        return new ORV_Speed_Core(m, c);
    if (type == "test")
        return new ORV_Test_Core(m, c);
    if (type == ORV_TSplit_Core::core_name())
        return new ORV_TSplit_Core(m, c);
    if (type == "vehicle_ad")
        return new ORV_Vehicle_Ad_Core(m, c);
    if (type == "vehicle_fad")
        return new ORV_Vehicle_Fad_Core(m, c);
    return nullptr;
}

std::unique_ptr<ORV_Core_Base> make(const std::string& type, const std::string& module_name,
                                    const std::string& chain_name)
{
    return std::unique_ptr<ORV_Core_Base>(factory(type, module_name, chain_name));
}

} // namespace orv_core

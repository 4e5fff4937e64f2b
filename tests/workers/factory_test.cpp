#include "workers/orv_core_factory.h"

#include "workers/orv_autosplit_core.h"
#include "workers/orv_camera_core.h"
#include "workers/orv_cclear_core.h"
#include "workers/orv_cf_core.h"
#include "workers/orv_core_base.h"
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

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Core_Type {
    const char* name;
    bool (*is_its_class)(const ORV_Core_Base*);
};

template <class Core>
bool is(const ORV_Core_Base* core)
{
    return dynamic_cast<const Core*>(core) != nullptr;
}

// Every type name in the factory's order, with the class it makes.
const Core_Type core_types[] = {
    {"autosplit", is<ORV_AutoSplit_Core>},
    {"camera", is<ORV_Camera_Core>},
    {"cf", is<ORV_CF_Core>},
    {"cclear", is<ORV_CClear_Core>},
    {"csplit", is<ORV_CSplit_Core>},
    {"daf", is<ORV_Daf_Core>},
    {"exp", is<ORV_Exp_Core>},
    {"fftf", is<ORV_Fftf_Core>},
    {"fix_spacings", is<ORV_Fix_Spacings_Core>},
    {"gpsrecv", is<ORV_GPSrecv_Core>},
    {"hxil", is<ORV_HxIl_Core>},
    {"hxweigh", is<ORV_HxWeigh_Core>},
    {"m1il", is<ORV_M1Il_Core>},
    {"m1weigh", is<ORV_M1Weigh_Core>},
    {"math", is<ORV_Math_Core>},
    {"offset", is<ORV_Offset_Core>},
    {"zeb_weigh", is<ORV_ZEB_Weigh_Core>},
    {"speed", is<ORV_Speed_Core>},
    {"test", is<ORV_Test_Core>},
    {"tsplit", is<ORV_TSplit_Core>},
    {"vehicle_ad", is<ORV_Vehicle_Ad_Core>},
    {"vehicle_fad", is<ORV_Vehicle_Fad_Core>},
};

} // namespace

TEST(CoreFactory, EveryTypeNameMakesItsClassWithTheGivenNames)
{
    for (const Core_Type& type : core_types) {
        SCOPED_TRACE(type.name);
        const std::unique_ptr<ORV_Core_Base> core(orv_core::factory(type.name, "mod:7", "chain2"));
        ASSERT_NE(core, nullptr);
        EXPECT_TRUE(type.is_its_class(core.get()));
        for (const Core_Type& other : core_types) {
            if (&other != &type) {
                EXPECT_FALSE(other.is_its_class(core.get())) << other.name;
            }
        }
        EXPECT_EQ(core->base_name(), "mod");
        EXPECT_EQ(std::string(core->log_prefix("f()")), "mod:7; chain2; f()");
        EXPECT_EQ(core->oru(), nullptr);
    }
}

TEST(CoreFactory, NamesOutsideTheListGiveNull)
{
    for (const char* name : {"", "OFFSET", "offset ", " offset", "Tsplit", "zeb", "offset_core"}) {
        EXPECT_EQ(orv_core::factory(name, "offset", "main"), nullptr) << '"' << name << '"';
        EXPECT_EQ(orv_core::make(name, "offset", "main"), nullptr) << '"' << name << '"';
    }
}


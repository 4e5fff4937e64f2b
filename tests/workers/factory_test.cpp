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
#include <set>
#include <string>

namespace {

struct Core_Type {
    const char* name;
    bool (*is_its_class)(const ORV_Core_Base*);
    const char* signature; // of its process_oru
};

template <class Core>
bool is(const ORV_Core_Base* core)
{
    return dynamic_cast<const Core*>(core) != nullptr;
}

// Every type name in the factory's order, with the class it makes.
const Core_Type core_types[] = {
    {"autosplit", is<ORV_AutoSplit_Core>, "ORV_AutoSplit_Core::process_oru()"},
    {"camera", is<ORV_Camera_Core>, "ORV_Camera_Core::process_oru()"},
    {"cf", is<ORV_CF_Core>, "ORV_CF_Core::process_oru()"},
    {"cclear", is<ORV_CClear_Core>, "ORV_CClear_Core::process_oru()"},
    {"csplit", is<ORV_CSplit_Core>, "ORV_CSplit_Core::process_oru()"},
    {"daf", is<ORV_Daf_Core>, "ORV_Daf_Core::process_oru()"},
    {"exp", is<ORV_Exp_Core>, "ORV_Exp_Core::process_oru()"},
    {"fftf", is<ORV_Fftf_Core>, "ORV_Fftf_Core::process_oru()"},
    {"fix_spacings", is<ORV_Fix_Spacings_Core>, "ORV_Fix_Spacings_Core::process_oru()"},
    {"gpsrecv", is<ORV_GPSrecv_Core>, "ORV_GPSrecv_Core::process_oru()"},
    {"hxil", is<ORV_HxIl_Core>, "ORV_HxIl_Core::process_oru()"},
    {"hxweigh", is<ORV_HxWeigh_Core>, "ORV_HxWeigh_Core::process_oru()"},
    {"m1il", is<ORV_M1Il_Core>, "ORV_M1Il_Core::process_oru()"},
    {"m1weigh", is<ORV_M1Weigh_Core>, "ORV_M1Weigh_Core::process_oru()"},
    {"math", is<ORV_Math_Core>, "ORV_Math_Core::process_oru()"},
    {"offset", is<ORV_Offset_Core>, "ORV_Offset_Core::process_oru()"},
    {"zeb_weigh", is<ORV_ZEB_Weigh_Core>, "ORV_ZEB_Weigh_Core::process_oru()"},
    {"speed", is<ORV_Speed_Core>, "ORV_Speed_Core::process_oru()"},
    {"test", is<ORV_Test_Core>, "ORV_Test_Core::process_oru()"},
    {"tsplit", is<ORV_TSplit_Core>, "ORV_TSplit_Core::process_oru()"},
    {"vehicle_ad", is<ORV_Vehicle_Ad_Core>, "ORV_Vehicle_Ad_Core::process_oru()"},
    {"vehicle_fad", is<ORV_Vehicle_Fad_Core>, "ORV_Vehicle_Fad_Core::process_oru()"},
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

// Cores whose processing is not built answer every unit with an error entry.
TEST(CoreFactory, UnbuiltCoresSayNotBuilt)
{
    for (const Core_Type& type : core_types) {
        const std::string name = type.name;
        static const std::set<std::string> built = {
            "offset",
            "tsplit",
            "math",
            "csplit",
            "cclear",
            "test",
            "speed",
            "gpsrecv",
            "m1il",
            "fftf",
            "exp",
            "autosplit",
            "cf",
            "fix_spacings",
            "camera",
            "daf",
            "m1weigh",
            "hxweigh",
            "hxil",
            "zeb_weigh",
            "vehicle_ad",
            "vehicle_fad",
        };
        if (built.count(name) != 0)
            continue;
        SCOPED_TRACE(type.name);
        const auto core = orv_core::make(type.name, type.name, "main");
        ORV_ORU oru;
        oru.put("conf", global_conf(std::string(type.name) + ".conf", {}));
        EXPECT_EQ(core->process(&oru), -1);
        EXPECT_EQ(core->oru(), &oru);
        const std::vector<Logged> expected = {
            {128, std::string(type.name) + "; main; " + type.signature, "Core not built"}};
        EXPECT_EQ(logged(oru), expected);
        EXPECT_TRUE(oru.error_flag);
    }
}

// The entry every core runs, seen through the offset core: flush message, configuration
// file rule, missing data, missing configuration, dispatch by class.
#include "workers/orv_core_base.h"
#include "workers/orv_offset_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_messages.h"

#include "math/FFT.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

// One analogue channel of 100 samples at 100 Hz, all 2.0: its offset is 2.0.
ORV_ACQ_Data* flat_block()
{
    auto* block = new ORV_ACQ_Data(100, 1, 0, 100, 1);
    block->a(0).v(std::vector<float>(100, 2.0f));
    return block;
}

std::unique_ptr<ORV_Conf> offset_conf(const std::string& path = "offset.conf")
{
    return global_conf(path, {{"max_delta__V", "0.5"}});
}

const std::map<uint32_t, float>& offsets_of(ORV_ORU& oru)
{
    return dynamic_cast<ORV_ACQ_Data&>(*oru.data()).a(0).offsets();
}

const std::map<uint32_t, float> found = {{0, 2.0f}};

} // namespace

TEST(CoreEntry, FlushMessageReturnsBeforeTheConfigurationIsRead)
{
    ORV_Offset_Core core("offset", "main");
    ORV_ORU flush(new ORV_MSG_Flush_After_Replay());
    flush.put("conf", offset_conf());
    EXPECT_EQ(core.process(&flush), 0);
    EXPECT_TRUE(flush.log_list.empty());
    EXPECT_FALSE(flush.error_flag);

    ORV_ORU data(flat_block());
    EXPECT_EQ(core.process(&data), 0);
    ASSERT_EQ(logged(data).size(), 1u);
    EXPECT_EQ(logged(data)[0].message, "Conf not loaded");
    EXPECT_TRUE(offsets_of(data).empty());
}

TEST(CoreEntry, ConfigurationAloneConfiguresForLaterUnits)
{
    ORV_Offset_Core core("offset", "main");
    ORV_ORU conf_only;
    conf_only.put("conf", offset_conf());
    EXPECT_EQ(core.process(&conf_only), 0);
    EXPECT_TRUE(conf_only.log_list.empty());
    EXPECT_FALSE(conf_only.error_flag);

    ORV_ORU data(flat_block());
    EXPECT_EQ(core.process(&data), 0);
    EXPECT_TRUE(data.log_list.empty());
    EXPECT_EQ(offsets_of(data), found);
}

TEST(CoreEntry, UnconfiguredCoreLogsConfNotLoadedAndLeavesTheData)
{
    ORV_Offset_Core core("offset:3", "main");
    ORV_ORU oru(flat_block());
    EXPECT_EQ(core.process(&oru), 0);
    const std::vector<Logged> expected = {{128, "offset:3; main; ORV_Offset_Core::process_oru()", "Conf not loaded"}};
    EXPECT_EQ(logged(oru), expected);
    EXPECT_TRUE(oru.error_flag);
    EXPECT_TRUE(offsets_of(oru).empty());
    // The lookups leave both tags in the unit.
    EXPECT_EQ(oru.objects.count("data"), 1u);
    EXPECT_EQ(oru.objects.count("conf"), 1u);
}

// A module's configuration is the "conf" object whose file name is the module's base
// name + ".conf", compared exactly; the directory part of its path plays no part.
TEST(CoreEntry, ConfigurationFileNameRule)
{
    const struct {
        const char* path;
        bool matches;
    } cases[] = {
        {"offset.conf", true},
        {"/data/site/conf/offset.conf", true},
        {"C:\\orvel\\conf\\offset.conf", true},
        {"Offset.conf", false},
        {"offset.Conf", false},
        {"offset.conf.bak", false},
        {"offset:3.conf", false},
        {"", false}, // named by its time stamp
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ORV_Offset_Core core("offset:3", "main");
        ORV_ORU oru(flat_block());
        oru.put("conf", offset_conf(c.path));
        EXPECT_EQ(core.process(&oru), 0);
        EXPECT_EQ(oru.log_list.empty(), c.matches);
        EXPECT_EQ(offsets_of(oru).empty(), !c.matches);
    }
}

TEST(CoreEntry, OnlyConfigurationObjectsAreLoaded)
{
    ORV_Offset_Core core("offset", "main");
    ORV_ORU oru(flat_block());
    auto impostor = std::make_unique<ORV_ACQ_Data>(100, 0, 0, 0, 1);
    impostor->set_path("offset.conf");
    oru.put("conf", std::move(impostor));
    core.process(&oru);
    ASSERT_EQ(logged(oru).size(), 1u);
    EXPECT_EQ(logged(oru)[0].message, "Conf not loaded");
}

TEST(CoreEntry, DataOfOtherClassesIsLeftAlone)
{
    ORV_Offset_Core core("offset", "main");
    ORV_ORU oru(offset_conf("other.conf").release());
    oru.put("conf", offset_conf());
    EXPECT_EQ(core.process(&oru), 0);
    EXPECT_TRUE(oru.log_list.empty());
    EXPECT_FALSE(oru.error_flag);
}

TEST(CoreEntry, ExceptionsLeaveProcess)
{
    struct Throwing_Core : ORV_Core_Base {
        using ORV_Core_Base::ORV_Core_Base;
        Entry entry() override { return {.needs = Needs::nothing}; }
        int work(ORV_Object*) override { throw std::length_error("inside"); }
    } core("m", "c");
    ORV_ORU oru;
    EXPECT_THROW(core.process(&oru), std::length_error);
}

// A numerical kernel's text ends the call: logged like the lane failures of the
// detection core (16, flag clear, the core's process_event signature), result 0, the
// unit as far as the work changed it; the core goes on with the next unit.
TEST(CoreEntry, AKernelTextIsLoggedAndEndsTheCall)
{
    struct Kernel_Core : ORV_Core_Base {
        using ORV_Core_Base::ORV_Core_Base;
        Entry entry() override { return {.class_name = "Kernel_Core"}; }
        int work(ORV_Object* data) override
        {
            auto& block = dynamic_cast<ORV_ACQ_Data&>(*data);
            block.a(0).offsets()[0] = 2.0f;
            std::vector<float> signal = block.a(0).v(false);
            realft(signal, static_cast<uint32_t>(signal.size()), 1); // 100 is no power of two
            return 5;
        }
    } core("kernel:2", "main");
    ORV_ORU oru(flat_block());
    EXPECT_EQ(core.process(&oru), 0);
    const std::vector<Logged> expected = {
        {16, "kernel:2; main; Kernel_Core::process_event()", "Length not a power of two of at least 2 in realft"}};
    EXPECT_EQ(logged(oru), expected);
    EXPECT_FALSE(oru.error_flag);
    EXPECT_EQ(offsets_of(oru), found);

    ORV_ORU again(flat_block());
    EXPECT_EQ(core.process(&again), 0);
    EXPECT_EQ(logged(again), expected);
}

TEST(CoreNames, BaseNameAndPrefix)
{
    const struct {
        const char* module;
        const char* base;
    } cases[] = {{"offset", "offset"}, {"offset:2", "offset"}, {"a:b:c", "a:b"}, {":x", ""}, {"", ""}};
    for (const auto& c : cases) {
        ORV_Offset_Core core(c.module, "chain");
        EXPECT_EQ(core.base_name(), c.base) << c.module;
        EXPECT_EQ(std::string(core.log_prefix("X::f()")), std::string(c.module) + "; chain; X::f()");
    }
}

TEST(CoreNames, ObjectFileNameIsTheLastPathComponent)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"a/b/offset.conf", "offset.conf"}, {"a\\b\\offset.conf", "offset.conf"}, {"a\\b/c.conf", "c.conf"},
        {"plain.conf", "plain.conf"},       {"dir/", ""},
    };
    for (const auto& c : cases) {
        ORV_Conf conf;
        conf.set_path(c.path);
        EXPECT_EQ(ORV_Core_Base::object_file_name(&conf), c.name) << c.path;
    }
    ORV_Conf unnamed;
    EXPECT_EQ(ORV_Core_Base::object_file_name(&unnamed), unnamed.filename());
}

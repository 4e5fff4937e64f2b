// Configuration and dispatch of the event splitter.
#include "workers/orv_core_base.h"
#include "workers/orv_core_factory.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_messages.h"

#include "block_stream.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string load_prefix = prefix("tsplit:2", "main", "ORV_TSplit_Core::load_conf()");
const Logged conf_not_loaded = {128, prefix("tsplit:2", "main", "ORV_TSplit_Core::process_oru()"), "Conf not loaded"};

std::unique_ptr<ORV_Core_Base> splitter()
{
    return orv_core::make("tsplit", "tsplit:2", "main");
}

std::unique_ptr<ORV_ACQ_Data> quiet_block()
{
    return Block_Stream({.rate = 64}).next(64);
}

Conf_Entry global(const std::string& key, const std::string& value)
{
    return {"global", key, value};
}

} // namespace

// Each refusal logs one message and leaves the core unconfigured, so the block of the
// same unit meets "Conf not loaded" and stays where it is.
TEST(TSplitConf, Refusals)
{
    const Conf_Entry idle = global("min_idle_time__s", "0.5");
    const struct {
        std::vector<Conf_Entry> conf;
        std::string message;
    } cases[] = {
        {{idle, {"trigger_above__V", "chx", "1"}}, "Invalid key or value 'trigger_above__V:chx=1 in conf"},
        {{idle, {"conditions", "condition1", "1;2"}}, "Invalid key or value 'conditions:condition1=1;2 in conf"},
        {{global("psdp_mode", "true"), global("block_mode", "TRUE"), global("chop_mode", "true")},
         "Incompatible modes psdp_mode and block_mode in conf"},
        {{global("psdp_mode", "true"), global("chop_mode", "true")}, "Incompatible modes psdp_mode and chop_mode in conf"},
        {{global("block_mode", "true"), global("chop_mode", "true")},
         "Incompatible modes block_mode and chop_mode in conf"},
        {{global("psdp_mode", "true")}, "Missing or invalid value 'psdp:block_length__s' in conf"},
        {{global("psdp_mode", "true"), {"psdp", "block_length__s", "3"}}, "Value 'psdp:block_length__s' not a power of 2"},
        {{global("block_mode", "true"), {"block", "block_length__s", "-4"}},
         "Missing or invalid value 'block:block_length__s' in conf"},
        {{global("block_mode", "true"), {"block", "block_length__s", "6"}},
         "Value 'block:block_length__s' not a power of 2"},
        {{global("block_mode", "true"), {"block", "block_length__s", "8"}},
         "Missing or invalid value 'block:prepend__s' in conf"},
        {{global("block_mode", "true"), {"block", "block_length__s", "8"}, {"block", "prepend__s", "8"}},
         "'block:prepend__s' must be smaller than 'block:block_length__s' in conf"},
        {{global("chop_mode", "true"), {"chop", "block_length__s", "x"}},
         "Missing or invalid value 'chop:block_length__s' in conf"},
        {{global("chop_mode", "true"), {"chop", "block_length__s", "12"}},
         "Value 'chop:block_length__s' not a power of 2"},
        // A length of 0 would never make progress.
        {{global("chop_mode", "true"), {"chop", "block_length__s", "0"}},
         "Missing or invalid value 'chop:block_length__s' in conf"},
        {{global("block_mode", "true"), {"block", "block_length__s", "0"}, {"block", "unconditional", "true"}},
         "Missing or invalid value 'block:block_length__s' in conf"},
        {{}, "Missing or invalid value 'global:min_idle_time__s' in conf"},
        {{global("min_idle_time__s", "half")}, "Missing or invalid value 'global:min_idle_time__s' in conf"},
        {{global("min_idle_time__s", "0")}, "Invalid value 'global:min_idle_time__s=0' in conf"},
        {{global("min_idle_time__s", "-1.50")}, "Invalid value 'global:min_idle_time__s=-1.50' in conf"},
        // The sections of another mode are not read.
        {{global("block_mode", "true"), {"block", "block_length__s", "3"}, {"psdp", "block_length__s", "3"}},
         "Value 'block:block_length__s' not a power of 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto core = splitter();
        Unit unit(quiet_block());
        unit.conf("tsplit.conf", c.conf);
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {{128, load_prefix, c.message}, conf_not_loaded}, true));
        EXPECT_EQ(unit.all<ORV_ACQ_Data>("data").size(), 1u);
    }
}

TEST(TSplitConf, AcceptedConfigurations)
{
    const std::vector<Conf_Entry> accepted[] = {
        {global("min_idle_time__s", "0.5")},
        {global("min_idle_time__s", "1e-3"), global("max_event_length__s", "many")},
        {global("psdp_mode", "true"), {"psdp", "block_length__s", "0"}},
        {global("psdp_mode", "true"), {"psdp", "block_length__s", "8"}, {"psdp", "min_length__%", "x"}},
        {global("block_mode", "true"), {"block", "block_length__s", "4"}, {"block", "prepend__s", "3"}},
        {global("block_mode", "true"), {"block", "block_length__s", "4"}, {"block", "unconditional", "true"}},
        {global("chop_mode", "true"), {"chop", "block_length__s", "2"}, global("min_idle_time__s", "-1")},
        {global("min_idle_time__s", "2"), global("psdp_mode", "maybe"), global("save_txt_files", "yes")},
    };
    for (const auto& conf : accepted) {
        SCOPED_TRACE(conf.front().key + "=" + conf.front().value);
        const auto core = splitter();
        Unit unit;
        unit.conf("tsplit.conf", conf);
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
    }
}

// Blocks go to triggered splitting unless PSDP or block mode is on (chop mode
// included, where min_idle_time__s is not required); the block leaves "data".
TEST(TSplitConf, BlocksInChopModeAreSplitByTriggers)
{
    const auto core = splitter();
    Unit unit(quiet_block());
    unit.conf("tsplit.conf", {global("chop_mode", "true"), {"chop", "block_length__s", "1"}});
    EXPECT_EQ(core->process(unit.get()), 0);
    EXPECT_TRUE(has_log(*unit, {}, false));
    EXPECT_EQ(unit.count("data"), 0u);
}

// A refused configuration unconfigures the core until an acceptable one arrives; a
// flush message ends the call before any configuration is read; a unit without data
// only configures.
TEST(TSplitConf, ConfigurationLifecycle)
{
    const auto core = splitter();
    {
        Unit unit;
        unit.conf("tsplit.conf", {global("min_idle_time__s", "0.5")});
        core->process(unit.get());
        EXPECT_TRUE(has_log(*unit, {}, false));
    }
    {
        Unit unit(quiet_block());
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
        EXPECT_EQ(unit.count("data"), 0u);
    }
    {
        Unit flush(std::make_unique<ORV_MSG_Flush_After_Replay>());
        flush.conf("tsplit.conf", {global("min_idle_time__s", "0")});
        EXPECT_EQ(core->process(flush.get()), 0);
        EXPECT_TRUE(has_log(*flush, {}, false));
        EXPECT_EQ(flush.count("data"), 1u);
    }
    {
        Unit unit(quiet_block());
        unit.conf("tsplit.conf", {global("min_idle_time__s", "0.5")})
            .conf("other.conf", {global("min_idle_time__s", "0")})
            .conf("tsplit.conf", {global("min_idle_time__s", "0")});
        core->process(unit.get());
        EXPECT_TRUE(has_log(
            *unit, {{128, load_prefix, "Invalid value 'global:min_idle_time__s=0' in conf"}, conf_not_loaded}, true));
    }
    {
        Unit unit(quiet_block());
        core->process(unit.get());
        EXPECT_TRUE(has_log(*unit, {conf_not_loaded}, true));
    }
    {
        // Objects of other classes under "data" are left alone.
        Unit unit(std::make_unique<ORV_MSG_FS_Flush_Cache>());
        unit.conf("tsplit.conf", {global("min_idle_time__s", "0.5")});
        EXPECT_EQ(core->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
        EXPECT_EQ(unit.count("data"), 1u);
    }
}

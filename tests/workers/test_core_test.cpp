// The fault simulation core: delays, lost data, and the simulated access fault,
// death and time-out with their announcements in the ACE log.
#include "workers/orv_core_factory.h"
#include "workers/orv_test_core.h"

#include "orv/orv_messages.h"
#include "platform/seh.h"

#include "ace_log_capture.h"
#include "channel_block.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Waits in microseconds, as the core asked for them.
using Waits = std::vector<long long>;

struct Test_Core {
    std::unique_ptr<ORV_Core_Base> base = orv_core::make("test", "test:2", "main");
    ORV_Test_Core& core = dynamic_cast<ORV_Test_Core&>(*base);
    Waits waits;

    Test_Core()
    {
        core.set_sleeper([this](const ACE_Time_Value& t) {
            waits.push_back(static_cast<long long>(t.sec()) * 1000000 + t.usec());
        });
    }
};

const std::string announcement = "test:2; main; ORV_Test_Core::process_oru(); Module test will ";

} // namespace

TEST(TestCore, DelaysAndLostData)
{
    enum class Data { block, none, flush };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> conf; // empty: no configuration
        Data data;
        Waits waits;
        size_t left; // objects under "data" afterwards
    };
    const Case cases[] = {
        {"no configuration passes the unit at once", {}, Data::block, {}, 1},
        {"the delay for a unit with data", {{"delay__s", "0.5"}}, Data::block, {500000}, 1},
        {"no delay without data", {{"delay__s", "0.5"}}, Data::none, {}, 0},
        {"an unreadable delay is none", {{"delay__s", "soon"}}, Data::block, {}, 1},
        {"the black hole empties data", {{"black_hole", "true"}, {"delay__s", "2.25"}}, Data::block, {2250000}, 0},
        {"a flush message comes first", {{"black_hole", "true"}, {"delay__s", "1"}}, Data::flush, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ace_Log_Capture ace;
        Test_Core t;
        Unit unit;
        if (c.data == Data::block)
            unit.add("data", channel_block({{{1.0f, 2.0f}}}));
        if (c.data == Data::flush)
            unit.add("data", std::make_unique<ORV_MSG_Flush_After_Replay>());
        if (!c.conf.empty()) {
            std::vector<Conf_Entry> entries;
            for (const auto& [key, value] : c.conf)
                entries.push_back({"global", key, value});
            unit.conf("test.conf", entries);
        }
        EXPECT_EQ(t.base->process(unit.get()), 0);
        EXPECT_EQ(t.waits, c.waits);
        EXPECT_EQ(unit.count("data"), c.left);
        if (c.data == Data::block && c.left == 1) {
            EXPECT_EQ(analogue_of(*unit.all<ORV_ACQ_Data>("data").at(0)), (std::vector<Analogue>{{{1.0f, 2.0f}}}));
        }
        EXPECT_TRUE(has_log(*unit, {}, false));
        EXPECT_TRUE(ace.records.empty());
    }
}

TEST(TestCore, AccessFaultIsThrownAfterASecond)
{
    for (const char* probability : {"100", "250"}) {
        SCOPED_TRACE(probability);
        Ace_Log_Capture ace;
        Test_Core t;
        Unit unit(channel_block({{{1.0f}}}));
        unit.conf("test.conf", {{"global", "exception_probability__%", probability},
                                {"global", "suicide_probability__%", "100"},
                                {"global", "timeout_probability__%", "100"}});
        try {
            t.base->process(unit.get());
            ADD_FAILURE() << "no fault";
        } catch (const seh_error& e) {
            EXPECT_EQ(e.code(), platform::access_violation);
        }
        EXPECT_EQ(t.waits, Waits{1000000});
        EXPECT_EQ(ace.records, (decltype(ace.records){{LM_INFO, announcement + "throw an access violation"}}));
        EXPECT_TRUE(has_log(*unit, {}, false));
    }
}

TEST(TestCore, TimeoutWaitsUntilAStopIsRequested)
{
    Ace_Log_Capture ace;
    Test_Core t;
    t.core.set_sleeper([&t](const ACE_Time_Value& time) {
        t.waits.push_back(static_cast<long long>(time.sec()) * 1000000 + time.usec());
        if (t.waits.size() == 3)
            t.core.request_stop();
    });
    Unit unit(channel_block({{{1.0f}}}));
    unit.conf("test.conf", {{"global", "timeout_probability__%", "100"}, {"global", "black_hole", "true"}});
    EXPECT_EQ(t.base->process(unit.get()), -1);
    EXPECT_EQ(t.waits, (Waits{1000000, 1000000, 1000000}));
    EXPECT_EQ(ace.records, (decltype(ace.records){{LM_INFO, announcement + "timeout"}}));
    EXPECT_EQ(unit.count("data"), 1u);
}

// With the core's own wait, a stop from another thread ends the time-out.
TEST(TestCore, TimeoutEndsOnAStopFromAnotherThread)
{
    auto core = orv_core::make("test", "test", "main");
    Unit unit;
    unit.conf("test.conf", {{"global", "timeout_probability__%", "100"}});
    int result = 0;
    std::thread caller([&] {
        Ace_Log_Capture ace;
        result = core->process(unit.get());
    });
    dynamic_cast<ORV_Test_Core&>(*core).request_stop();
    caller.join();
    EXPECT_EQ(result, -1);
}

TEST(TestCoreDeathTest, DeathEndsTheProcessWithStatus3)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Test_Core t;
            Unit unit(channel_block({{{1.0f}}}));
            unit.conf("test.conf", {{"global", "suicide_probability__%", "100"}});
            t.base->process(unit.get());
        },
        testing::ExitedWithCode(3), "test:2; main; ORV_Test_Core::process_oru\\(\\); Module test will die");
}

// Without randomise the generator is left alone: from one seed the same units fail,
// three draws per unit that goes on (fault, death, time-out), one per unit that fails.
TEST(TestCore, WithoutRandomiseTheDrawsFollowTheGeneratorsSequence)
{
    constexpr int units = 40;
    std::srand(1);
    std::vector<bool> expected;
    for (int i = 0; i < units; ++i) {
        const bool fault = std::rand() % 100 < 50;
        expected.push_back(fault);
        if (!fault) {
            (void)std::rand();
            (void)std::rand();
        }
    }
    ASSERT_NE(std::count(expected.begin(), expected.end(), true), 0);
    ASSERT_NE(std::count(expected.begin(), expected.end(), false), 0);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Ace_Log_Capture ace;
        Test_Core t;
        std::srand(1);
        std::vector<bool> faults;
        for (int i = 0; i < units; ++i) {
            Unit unit;
            if (i == 0)
                unit.conf("test.conf", {{"global", "exception_probability__%", "50"},
                                        {"global", "randomise", "FALSE"}});
            bool fault = false;
            try {
                t.base->process(unit.get());
            } catch (const seh_error&) {
                fault = true;
            }
            faults.push_back(fault);
        }
        EXPECT_EQ(faults, expected);
    }
}

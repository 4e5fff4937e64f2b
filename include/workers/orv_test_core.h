// Simulated module failures, delays and lost data ("test").
//
// For every unit of work, after the flush check and the configuration scan (with or
// without data, configured or not), three independent draws of the C library's
// generator (rand() % 100) decide, in this order, whether the module
//   - fails with an access fault: announced, a second later seh_error with the
//     access-violation code is thrown to the caller;
//   - dies: announced, then the process that runs the core ends with status 3;
//   - stops answering: announced, then the call waits in steps of a second until
//     request_stop(), and returns -1.
// A fault is chosen when its draw is below its probability. Otherwise the call waits
// delay__s seconds when the unit carries data, empties "data" with black_hole, and
// returns 0. The announcements go to the ACE log (LM_INFO), not into the unit.
//
// Configuration "<base name>.conf", section [global], every key with a default:
//   delay__s                  float, 0
//   exception_probability__%  unsigned percent, 0 (100 or more: certain)
//   suicide_probability__%    unsigned percent, 0
//   timeout_probability__%    unsigned percent, 0
//   randomise                 bool, true: the generator is seeded from the clock at
//                             each load; false leaves its sequence alone
//   black_hole                bool, false
#pragma once

#include "workers/orv_core_base.h"

#include <ace/Time_Value.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class ORV_Conf;

class ORV_Test_Core : public ORV_Core_Base {
public:
    // Waits for the given time; returns early once a stop is requested.
    using Sleeper = std::function<void(const ACE_Time_Value&)>;

    ORV_Test_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Test_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
    // Takes all six values (defaults for missing or unreadable ones); always 0.
    int load_conf(const ORV_Conf& conf);

    // Ends a simulated time-out in progress, and every later one at once, and cuts
    // every wait of the core short. Safe from any thread.
    void request_stop();
    // Replaces how the core waits (for tests); an empty function restores the real
    // wait on the calling thread.
    void set_sleeper(Sleeper sleeper);

private:
    void wait(const ACE_Time_Value& time);
    bool stop_requested();
    // Whether a draw of the generator falls below the probability.
    static bool draw(const uint32_t& probability);
    // Writes "<prefix>; Module <base name> <what>" to the ACE log.
    void announce(const char* format);

    float delay = 0.0f;
    bool black_hole = false;
    uint32_t exception_probability = 0;
    uint32_t suicide_probability = 0;
    uint32_t timeout_probability = 0;

    Sleeper sleeper;
    std::mutex stop_mutex;
    std::condition_variable stop_signal;
    bool stop = false;
};

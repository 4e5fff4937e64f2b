#include "workers/orv_test_core.h"

#include "orv/orv_conf.h"
#include "orv/orv_oru.h"
#include "platform/seh.h"

#include <ace/Log_Msg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <ostream>

namespace {

const char* const process_oru_signature = "ORV_Test_Core::process_oru()";
const char* const global = "global";

// Status of the process that a simulated death ends.
constexpr int death_status = 3;

// The longest delay taken: the range of the seconds of a time value on the wire.
constexpr double longest_delay = std::numeric_limits<int32_t>::max();

} // namespace

ORV_Test_Core::ORV_Test_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Test_Core::~ORV_Test_Core() = default;

ORV_Core_Base::Entry ORV_Test_Core::entry()
{
    return {.class_name = "ORV_Test_Core",
            .passes = {{own_conf_kind([this](const ORV_Conf& c) { load_conf(c); })}},
            .needs = Needs::nothing};
}

int ORV_Test_Core::work(ORV_Object* data)
{
    if (draw(exception_probability)) {
        announce("%s; Module %s will throw an access violation");
        wait(ACE_Time_Value(1));
        throw seh_error(platform::access_violation);
    }
    if (draw(suicide_probability)) {
        announce("%s; Module %s will die");
        // At once: no destructors run while other threads may still use what they free.
        if (ACE_OSTREAM_TYPE* out = ACE_Log_Msg::instance()->msg_ostream())
            out->flush();
        std::fflush(nullptr);
        std::_Exit(death_status);
    }
    if (draw(timeout_probability)) {
        announce("%s; Module %s will timeout");
        while (!stop_requested())
            wait(ACE_Time_Value(1));
        return -1;
    }

    if (data && delay > 0.0f) {
        ACE_Time_Value time;
        time.set(std::min(static_cast<double>(delay), longest_delay));
        wait(time);
    }
    if (black_hole)
        oru()->clear(oru_tag::data);
    return 0;
}

int ORV_Test_Core::load_conf(const ORV_Conf& conf)
{
    delay = conf.getFloat(global, "delay__s", 0.0f);
    exception_probability = conf.getUnsigned(global, "exception_probability__%", 0u);
    suicide_probability = conf.getUnsigned(global, "suicide_probability__%", 0u);
    timeout_probability = conf.getUnsigned(global, "timeout_probability__%", 0u);
    if (conf.getBool(global, "randomise", true))
        std::srand(static_cast<unsigned>(std::time(nullptr)));
    black_hole = conf.getBool(global, "black_hole", false);
    return 0;
}

void ORV_Test_Core::request_stop()
{
    {
        const std::lock_guard<std::mutex> lock(stop_mutex);
        stop = true;
    }
    stop_signal.notify_all();
}

void ORV_Test_Core::set_sleeper(Sleeper s)
{
    sleeper = std::move(s);
}

void ORV_Test_Core::wait(const ACE_Time_Value& time)
{
    if (sleeper) {
        sleeper(time);
        return;
    }
    const auto duration = std::chrono::seconds(time.sec()) + std::chrono::microseconds(time.usec());
    std::unique_lock<std::mutex> lock(stop_mutex);
    stop_signal.wait_for(lock, duration, [this] { return stop; });
}

bool ORV_Test_Core::stop_requested()
{
    const std::lock_guard<std::mutex> lock(stop_mutex);
    return stop;
}

bool ORV_Test_Core::draw(const uint32_t& probability)
{
    return static_cast<uint32_t>(std::rand() % 100) < probability;
}

void ORV_Test_Core::announce(const char* format)
{
    const std::string base = base_name();
    ACE_Log_Msg::instance()->log(LM_INFO, format, log_prefix(process_oru_signature), base.c_str());
}

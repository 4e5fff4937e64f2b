// Image information page reader on any page text: it returns the event's time plus at
// most 999 ms, or throws one of its two runtime errors.
#include "workers/orv_camera_mx.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string page(reinterpret_cast<const char*>(data), size);
    const Timestamp time = Convert::make_time(2010, 7, 29, 8, 5, 3);
    const Camera_MX_Event event("cam", 1, 5, "/record/events/000/005/E00000.jpg", time);
    try {
        const Timestamp exact = Camera_MX_Pages::accurateTime(page, event);
        const int64_t later = (static_cast<int64_t>(exact.time_value().sec()) - static_cast<int64_t>(time.time_value().sec())) * 1000000 + exact.usec();
        if (later < -99000 || later > 999000)
            __builtin_trap();
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        if (text != "Malformed accurate timestamp HTML" && text != "Accurate timestamp not found")
            __builtin_trap();
    }
    return 0;
}

// Player-list page reader on any page text: every event it yields has a six-digit event
// number and an event image path.
#include "camera_event_lists.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quiet_camera_log();
    const std::string page(reinterpret_cast<const char*>(data), size);
    check_camera_events(Camera_MX_Pages::playerList(page, "cam", Convert::make_time(2010, 7, 29, 8, 5, 3)), 1);
    return 0;
}

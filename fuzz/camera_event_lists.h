// Shared by the camera page targets: the logger kept quiet and the checks every event
// read from a page must pass.
#pragma once

#include "workers/orv_camera_mx.h"

#include <ace/Log_Msg.h>

#include <vector>

inline void quiet_camera_log()
{
    static const bool quiet = [] {
        ACE_Log_Msg::instance()->clr_flags(ACE_Log_Msg::STDERR);
        return true;
    }();
    (void)quiet;
}

inline void check_camera_events(const std::vector<Camera_MX_Event>& events, int cam_type)
{
    for (const Camera_MX_Event& event : events) {
        if (event.getCamType() != cam_type || event.getEventId() < 0 || event.getEventId() > Camera_MX::max_event_id ||
            !Camera_MX::isEventImagePath(event.getImagePath()) || event.getIpAddress() != "cam")
            __builtin_trap();
    }
}

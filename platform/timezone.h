// The local time zone as the operating system reports it.
#pragma once

#include <cstdint>

namespace platform {

// Seconds to add to local time to get UTC, with the daylight-saving shift in force now
// included: -3600 in winter and -7200 in summer one hour east of Greenwich. The zone
// (TZ included) is read anew on every call.
int32_t zone_bias();

} // namespace platform

#include "platform/timezone.h"

#include <ctime>

namespace platform {

int32_t zone_bias()
{
    // localtime_r need not look at TZ again; tzset makes a changed zone count.
    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr)
        return 0;
    return static_cast<int32_t>(-local.tm_gmtoff);
}

} // namespace platform

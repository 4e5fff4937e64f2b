#include "platform/version.h"

#include <array>
#include <unistd.h>

#ifndef ORV_BUILD_VERSION
#define ORV_BUILD_VERSION ""
#endif

namespace platform {

std::string program_version()
{
    const std::string v = ORV_BUILD_VERSION;
    return v.empty() ? std::string("5.25.65-DEVEL") : v;
}

std::string program_path()
{
    std::array<char, 4096> buf{};
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    return std::string(buf.data(), static_cast<size_t>(n));
}

} // namespace platform

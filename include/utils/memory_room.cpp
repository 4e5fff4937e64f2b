#include "utils/memory_room.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

std::uint64_t address_space_left()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::uint64_t>::max();
    std::uint64_t pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
        unsigned long long total = 0;
        if (std::fscanf(statm, "%llu", &total) == 1)
            pages = total;
        std::fclose(statm);
    }
    const std::uint64_t mapped = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

std::uint64_t memory_available()
{
    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, meminfo))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        std::fclose(meminfo);
        if (found)
            return std::uint64_t{kib} * 1024;
    }
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    return std::numeric_limits<std::uint64_t>::max();
}

std::string size_text(std::uint64_t bytes)
{
    const bool gib = bytes >= (std::uint64_t{1} << 30);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s (%llu bytes)",
                  static_cast<double>(bytes) / static_cast<double>(gib ? 1u << 30 : 1u << 20), gib ? "GiB" : "MiB",
                  static_cast<unsigned long long>(bytes));
    return text;
}

std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

namespace {

std::string room_text(std::uint64_t mappable, std::uint64_t available)
{
    return mappable < available ? "this process may still take: " + size_text(mappable)
                                : "the machine has available: " + size_text(available);
}

} // namespace

std::string memory_room_text()
{
    return room_text(address_space_left(), memory_available());
}

std::string Memory_Room::shortfall(std::uint64_t needed, std::uint64_t held)
{
    if (needed <= small_memory_need)
        return {};
    if (passed_ != 0 && needed <= std::min(mappable_, available_) &&
        (needed <= passed_ || needed - passed_ <= passed_ / 4))
        return {};
    mappable_ = std::min(mappable_, saturated_sum(address_space_left(), held));
    available_ = std::min(available_, saturated_sum(memory_available(), held));
    if (needed <= mappable_ && needed <= available_) {
        passed_ = needed;
        return {};
    }
    return room_text(mappable_, available_);
}

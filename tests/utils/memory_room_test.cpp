// Whether a need for memory can be met, measured against the process's limit.
#include "utils/memory_room.h"

#include "child_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <string>

// A room found once serves later needs up to its size without measuring again, but a
// larger need is measured again and refused: under a limit of 256 MiB more than the
// process maps, 64 MiB fit before and after 1 GiB is refused.
TEST(MemoryRoom, ANeedBeyondTheRoomFoundIsMeasuredAgain)
{
    constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
    const std::string shortfalls = orv_test::in_child([] {
        if (!orv_test::limit_memory(256 * MiB))
            return std::string("no limit");
        Memory_Room room;
        std::string text;
        for (const std::uint64_t needed : {16 * MiB, 64 * MiB, 1024 * MiB, 64 * MiB}) {
            const std::string shortfall = room.shortfall(needed);
            // The figure varies with what the process maps: its cause is kept.
            text += "[" + shortfall.substr(0, shortfall.find(':') + 1) + "]";
        }
        return text;
    });
    EXPECT_EQ(shortfalls, "[][][this process may still take:][]");
}

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// A shortfall as "[]" when there is none, else as its cause and its figure in whole MiB:
// "[this process may still take: 324]".
std::string Judged(const std::string& shortfall)
{
    if (shortfall.empty())
        return "[]";
    const size_t colon = shortfall.find(':');
    const size_t bytes = shortfall.find('(');
    if (colon == std::string::npos || bytes == std::string::npos)
        return "[" + shortfall + "]";
    const double figure = std::stod(shortfall.substr(bytes + 1)) / static_cast<double>(MiB);
    return "[" + shortfall.substr(0, colon + 1) + " " + std::to_string(std::lround(figure)) + "]";
}

// Maps `bytes` for the rest of the process's life: the process has taken them.
bool Take(std::uint64_t bytes)
{
    return ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED;
}

} // namespace

// A room found is not trusted once the process has taken memory since: under a limit of
// 1 GiB more than the process maps, a need of 32 MiB finds about 1 GiB; after the process
// takes 700 MiB, a need of 600 MiB is judged against the room left, about 324 MiB.
TEST(MemoryRoom, ANeedAfterTheProcessTookMemoryIsJudgedAgainstTheRoomLeft)
{
    const std::string judged = orv_test::in_child([] {
        if (!orv_test::limit_memory(1024 * MiB))
            return std::string("no limit");
        Memory_Room room;
        std::string text = Judged(room.shortfall(32 * MiB));
        if (!Take(700 * MiB))
            return std::string("cannot take 700 MiB");
        return text + Judged(room.shortfall(600 * MiB));
    });
    EXPECT_THAT(judged, testing::MatchesRegex(R"(\[\]\[this process may still take: 3(1[6-9]|2[0-4])\])"));
}

// What the asker holds of its need counts as room, as before it took it: holding 700 MiB
// under a limit of 1 GiB more than the process mapped before, a need of 900 MiB fits and
// one of 1.5 GiB does not, told with the room of about 1 GiB.
TEST(MemoryRoom, WhatTheAskerHoldsOfItsNeedCountsAsRoom)
{
    const std::string judged = orv_test::in_child([] {
        if (!orv_test::limit_memory(1024 * MiB))
            return std::string("no limit");
        if (!Take(700 * MiB))
            return std::string("cannot take 700 MiB");
        Memory_Room room;
        return Judged(room.shortfall(900 * MiB, 700 * MiB)) + Judged(room.shortfall(1536 * MiB, 700 * MiB));
    });
    EXPECT_THAT(judged, testing::MatchesRegex(R"(\[\]\[this process may still take: 10(1[6-9]|2[0-4])\])"));
}

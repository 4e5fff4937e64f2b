// Whether a need for memory can be met, measured against the process's limit.
#include "utils/memory_room.h"

#include "child_process.h"

#include <gtest/gtest.h>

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

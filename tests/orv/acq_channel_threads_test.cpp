// Two threads, each with its own copy of one channel: one reads its copy and lets it
// go while the other changes its own. Kept to itself so that it can be built alone
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "orv/orv_acq_analogue_data.h"

TEST(AnalogueChannelThreads, ALastOwnerChangesWhatAnotherThreadReadBeforeLettingItGo)
{
    constexpr unsigned n = 1024;
    std::vector<float> ramp(n);
    for (unsigned i = 0; i < n; ++i)
        ramp[i] = static_cast<float>(i);
    for (int round = 0; round < 50; ++round) {
        ORV_ACQ_Analogue_Data mine(n);
        mine.v(ramp);
        auto theirs = std::make_unique<ORV_ACQ_Analogue_Data>(mine);
        // Relaxed on purpose: the flag orders nothing, so only the channel's own
        // counting can order the reads before the writes.
        std::atomic<bool> dropped{false};
        float sum = 0;
        std::thread reader([&] {
            for (const float x : theirs->samples())
                sum += x;
            theirs.reset();
            dropped.store(true, std::memory_order_relaxed);
        });
        while (!dropped.load(std::memory_order_relaxed))
            std::this_thread::yield();
        for (unsigned i = 0; i < n; ++i)
            mine[i] = -1.0f;
        reader.join();
        EXPECT_EQ(sum, static_cast<float>(n) * (n - 1) / 2);
        EXPECT_EQ(mine.v(false), std::vector<float>(n, -1.0f));
    }
}

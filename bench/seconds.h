// Time of one call, for benchmarks that pair a path with its baseline in one run.
#pragma once

#include <chrono>
#include <ctime>

template <class F>
double Seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of the calling thread over one call: for single-threaded paths timed on a
// machine shared with other work, where wall time also counts the time the thread
// waited for a processor.
template <class F>
double ThreadSeconds(F&& f)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9;
}

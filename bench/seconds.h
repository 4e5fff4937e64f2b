// Wall time of one call, for benchmarks that pair a path with its baseline in one run.
#pragma once

#include <chrono>

template <class F>
double Seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

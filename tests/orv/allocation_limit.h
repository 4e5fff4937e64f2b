// While an Allocation_Limit is alive on a thread, every operator new on that
// thread asking for more than the limit throws std::bad_alloc, so a test can
// show that a reader allocates nothing large for a crafted count.
#pragma once

#include <cstddef>

namespace orv_test {

class Allocation_Limit {
public:
    explicit Allocation_Limit(std::size_t max_bytes);
    ~Allocation_Limit();
    Allocation_Limit(const Allocation_Limit&) = delete;
    Allocation_Limit& operator=(const Allocation_Limit&) = delete;

private:
    std::size_t previous_;
};

} // namespace orv_test

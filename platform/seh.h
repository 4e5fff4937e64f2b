// Operating-system exceptions: the exception that carries an exception code, and the
// names of the codes.
#pragma once

#include <cfenv>
#include <cstdint>

// Thrown with the code of an operating-system exception caught around a call that can
// raise one (the minimiser, the weighing library).
class seh_error {
public:
    explicit seh_error(const uint32_t& code) noexcept : code_(code) {}
    uint32_t code() const noexcept { return code_; }

private:
    uint32_t code_;
};

uint32_t seh_exception_code(const seh_error& e) noexcept;

namespace platform {

// The code of an access to memory the process may not touch.
inline constexpr uint32_t access_violation = 0xC0000005u;

// Name of an operating-system exception code ("ACCESS_VIOLATION" for 0xC0000005);
// "UNKNOWN_EXCEPTION" for a code without a name.
const char* os_exception_name(uint32_t code) noexcept;

// The floating-point faults the original platform trapped: invalid operation, division by
// zero and overflow. This platform only flags them, so a search that must fail on them
// clears the flags when it starts and tests them after each step.
//
// While it lives, the flags of those faults start cleared; the caller's flags come back
// when it goes.
class fp_fault_scope {
public:
    fp_fault_scope() noexcept;
    ~fp_fault_scope();
    fp_fault_scope(const fp_fault_scope&) = delete;
    fp_fault_scope& operator=(const fp_fault_scope&) = delete;

private:
    std::fexcept_t saved_;
};

// Returns value when no fault is flagged; otherwise throws seh_error with the code of the
// flagged fault, taking division by zero before overflow before invalid operation (the
// later ones are what the earlier ones tend to lead to). Taking the result as an argument
// makes its computation complete before the flags are read.
float fp_checked(float value);


} // namespace platform

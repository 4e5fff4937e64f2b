// Operating-system exceptions: the exception that carries an exception code, and the
// names of the codes.
#pragma once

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

// Name of an operating-system exception code ("ACCESS_VIOLATION" for 0xC0000005);
// "UNKNOWN_EXCEPTION" for a code without a name.
const char* os_exception_name(uint32_t code) noexcept;

} // namespace platform

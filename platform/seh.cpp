#include "platform/seh.h"

#include <iterator>

uint32_t seh_exception_code(const seh_error& e) noexcept
{
    return e.code();
}

namespace platform {

namespace {

struct code_name {
    uint32_t code;
    const char* name;
};

// The codes of the exception records the original platform raises.
constexpr code_name exception_names[] = {
    {0x80000002u, "DATATYPE_MISALIGNMENT"},
    {0x80000003u, "BREAKPOINT"},
    {0x80000004u, "SINGLE_STEP"},
    {0xC0000005u, "ACCESS_VIOLATION"},
    {0xC0000006u, "IN_PAGE_ERROR"},
    {0xC000001Du, "ILLEGAL_INSTRUCTION"},
    {0xC0000025u, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026u, "INVALID_DISPOSITION"},
    {0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008Du, "FLT_DENORMAL_OPERAND"},
    {0xC000008Eu, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008Fu, "FLT_INEXACT_RESULT"},
    {0xC0000090u, "FLT_INVALID_OPERATION"},
    {0xC0000091u, "FLT_OVERFLOW"},
    {0xC0000092u, "FLT_STACK_CHECK"},
    {0xC0000093u, "FLT_UNDERFLOW"},
    {0xC0000094u, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095u, "INT_OVERFLOW"},
    {0xC0000096u, "PRIV_INSTRUCTION"},
    {0xC00000FDu, "STACK_OVERFLOW"},
};

} // namespace

const char* os_exception_name(uint32_t code) noexcept
{
    for (const code_name& entry : exception_names)
        if (entry.code == code)
            return entry.name;
    return "UNKNOWN_EXCEPTION";
}

namespace {

constexpr int trapped_faults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

} // namespace

fp_fault_scope::fp_fault_scope() noexcept
{
    std::fegetexceptflag(&saved_, trapped_faults);
    std::feclearexcept(trapped_faults);
}

fp_fault_scope::~fp_fault_scope()
{
    std::fesetexceptflag(&saved_, trapped_faults);
}

float fp_checked(float value)
{
    const int raised = std::fetestexcept(trapped_faults);
    if (raised == 0)
        return value;
    std::feclearexcept(trapped_faults);
    if (raised & FE_DIVBYZERO)
        throw seh_error(0xC000008Eu);
    if (raised & FE_OVERFLOW)
        throw seh_error(0xC0000091u);
    throw seh_error(0xC0000090u);
}

} // namespace platform

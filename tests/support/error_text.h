// The text of the exception of type E that a call throws.
#pragma once

#include <string>
#include <type_traits>

namespace orv_test {

// E is a standard exception type (its what()) or const char* (the text itself);
// "(nothing thrown)" when the call returns.
template <class E, class F>
std::string error_text(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        if constexpr (std::is_same_v<E, const char*>)
            return e;
        else
            return e.what();
    }
    return "(nothing thrown)";
}

} // namespace orv_test

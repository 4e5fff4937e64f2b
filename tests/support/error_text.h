// The text of the exception of type E that a call throws.
#pragma once

#include <string>
#include <type_traits>

namespace orv_test {

// E is a standard exception type (its what()) or const char* (the text itself);
// "(nothing thrown)" when the call returns. The sanitizers' check of the exception's
// dynamic type is left out here: it needs a descriptor the first time it meets a type,
// and tests call this with every descriptor taken.
template <class E, class F>
__attribute__((no_sanitize("vptr"))) std::string error_text(F&& f)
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

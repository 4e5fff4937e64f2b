// The guard around the package's operations: an exception is written to the error
// log under the operation's location text and goes no further.
#pragma once

#include "components/ulog.h"

#include <exception>

// Runs body; an exception of the std::exception family is logged under `where` with
// severity 2 (no message box, default file). Returns whether body completed.
template <class Body>
bool Guarded(const char* where, Body&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        LogError(where, e.what(), 2, false, kLogDefaultFile);
    }
    return false;
}

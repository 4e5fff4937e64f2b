// The report of an exception that no handler caught. Every library throw records its
// source file and line (utils/throw.h); the report shows them with the text.
#pragma once

#include "vcl/system.h"

#include <exception>
#include <optional>

// The report's text for an exception of the std::exception family that is not one of
// the VCL layer's own: "Unhandled exception occured!..." with the exception's text and
// "file:line" of its throw (an empty file and line 0 when the throw recorded none).
// Other exceptions get no report.
std::optional<vcl::String> UnhandledExceptionReport(std::exception_ptr e);

// The program's version and location, as the operating system reports them.
#pragma once

#include <string>

namespace platform {

// "major.minor.release" of the build's version; "5.25.65-DEVEL" when the build sets none.
std::string program_version();

// Absolute path of the running executable; empty when it cannot be determined.
std::string program_path();

} // namespace platform

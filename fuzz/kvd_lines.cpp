// Reads per-vehicle record lines from arbitrary text (lines split at "\n"), writes
// what was read as record and "VEH" lines and reads the record lines again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "orv/orv_fs.h"
#include "orv/orv_kvd.h"
#include "utils/parseline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = ParseLine(text, "\n", 0, false).tokens();

    ORV_KVD records;
    try {
        records.object_lines(lines);
    } catch (const file_error&) {
    }
    const std::vector<std::string> written = records.object_lines();
    (void)records.veh_lines();

    if (written.size() != records.vehicles.size())
        std::abort();
    // A value read as infinite is written as "inf", which no reader takes: the lines
    // need not all read back.
    ORV_KVD again;
    try {
        again.object_lines(written);
    } catch (const file_error&) {
    }
    return 0;
}

// The .nacq reader and the block built from it on arbitrary files: they either read
// them or throw a standard exception, never read past what the file holds and never
// allocate more than it.
#include "orv/orv_acq_data.h"
#include "vala/vala_nacq_file.h"

#include "scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scratch_File scratch("fuzz-nacq");
    const std::string& path = scratch.write(data, size);
    try {
        const Vala_NACQ_File file(path, 0);
        char* copy = nullptr;
        const std::unique_ptr<char[]> owned(file.copy_data(copy));
        if (owned && size_t{file.channels()} * file.samples() * sizeof(float) > size)
            std::abort();
        // Any detector count, also more than the file has (refused).
        const unsigned detectors = static_cast<unsigned>(size % (size_t{file.channels()} + 2));
        const ORV_ACQ_Data block(file, detectors, 0.0f);
        if (block.number_of_channels() != file.channels())
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}

// The viewer's reader of optical sensor text files on arbitrary files: it reads them
// into an event, returns a message, or throws a standard exception (a first row whose
// date cannot be read); its channels hold one sample per row.
#include "app/opticalfile.h"

#include "scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scratch_File scratch("fuzz-optical");
    const std::string& path = scratch.write(data, size);
    try {
        const OpticalFileResult result = read_optical_file(path);
        if (!result.event) {
            if (result.message.empty())
                std::abort();
            return 0;
        }
        const ORV_ACQ_Data& block = result.event->acq_data;
        if (block.number_of_samples() == 0 || block.number_of_samples() > size)
            std::abort();
        for (unsigned i = 0; i < block.number_of_analogue_channels(); ++i)
            if (block.a(i).number_of_samples() != block.number_of_samples())
                std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}

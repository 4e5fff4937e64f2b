// Reads an event from arbitrary bytes and works on whatever was read.
//
// The first byte chooses the input: an even byte, a packed file (the rest of the
// input) as the file store hands it over; an odd byte, the event's own stored form
// (from the third byte on) read with the format version in the second byte. An event
// that was read is written and read again, draws its axle channels and is exported.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "object_input.h"
#include "orv/orv_event.h"
#include "orv/orv_kvd.h"
#include "orv/orv_marshal_demarshal.h"

namespace {

template <class F>
void quietly(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
    }
}

void exercise(ORV_Event& event)
{
    quietly([&] { (void)event.timestamp(); });
    quietly([&] { (void)event.filename(); });
    quietly([&] {
        ORV_Output_CDR out;
        event.marshal(out);
        std::vector<char> bytes(out.total_length());
        orv_cdr::copy_out(out, bytes.data());
        ORV_Event again;
        ORV_Input_CDR in(bytes.data(), bytes.size());
        again.demarshal(in, 25);
    });
    quietly([&] { event.set_axle_channels(true); });
    quietly([&] { event.set_axle_channels(false); });
    // A table has a row per sample: only for blocks a short input can describe.
    if (event.acq_data.number_of_samples() <= 65536) {
        quietly([&] {
            std::vector<std::string> lines;
            ORV_KVD records;
            event.to_text(lines, records, 2, true, true, false);
            (void)records.object_lines();
            (void)records.veh_lines();
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return read_object_input<ORV_Event>(data, size, exercise);
}

// Reads an acquired block from arbitrary bytes and works on whatever was read.
//
// The first byte chooses the input: an even byte, a packed file (the rest of the
// input) as the file store hands it over; an odd byte, the block's own stored form
// (from the third byte on) read with the format version in the second byte. A block
// that was read is written and read again, which must give the same block, and is
// then appended, dropped, sliced and rendered as a text table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "object_input.h"
#include "orv/orv_acq_data.h"
#include "orv/orv_marshal_demarshal.h"

namespace {

std::vector<char> stored_form(const ORV_ACQ_Data& block)
{
    ORV_Output_CDR cdr;
    block.marshal(cdr);
    std::vector<char> bytes(cdr.total_length());
    orv_cdr::copy_out(cdr, bytes.data());
    return bytes;
}

template <class F>
void quietly(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
    }
}

// The block read back from its stored form.
ORV_ACQ_Data reread(const ORV_ACQ_Data& block)
{
    const std::vector<char> written = stored_form(block);
    ORV_ACQ_Data again;
    ORV_Input_CDR cdr(written.data(), written.size());
    again.demarshal(cdr, 25);
    if (!cdr.good_bit())
        std::abort();
    return again;
}

void exercise(ORV_ACQ_Data& block)
{
    // The stored form keeps 32 bits of an anchor's seconds, so a time before 1970
    // comes back as a time after it; from then on writing and reading is exact.
    const ORV_ACQ_Data once = reread(block);
    if (stored_form(reread(once)) != stored_form(once))
        std::abort();

    const uint32_t n = block.number_of_samples();
    quietly([&] { (void)block.timestamp(); });
    quietly([&] { (void)block.filename(); });
    quietly([&] { (void)block.timestamp(n / 2, false); });
    // A table has a row per sample, whatever the channels hold: only for blocks of
    // a size that a short input can describe.
    if (n <= 65536) {
        quietly([&] { (void)block.text_table(2, true, true, false, true, true, 1); });
        quietly([&] { (void)block.text_table(0, false, false, true, true, false, 3); });
    }
    quietly([&] { (void)block.slice(n / 4, n / 2); });
    quietly([&] {
        ORV_ACQ_Data copy(block);
        copy += block;
        copy -= n / 3;
    });
    quietly([&] {
        std::pair<float, float> peak_to_peak;
        const std::map<unsigned, unsigned> percentages = {{0, 50}, {1, 150}};
        const std::vector<float> factors(2, 1.5f);
        (void)block.weighted_levels({0, 1}, Intrvl<unsigned>(0, n / 2), Intrvl<unsigned>(n / 2, n), factors,
                                    peak_to_peak, nullptr, nullptr);
        (void)block.weighted_levels({0, 1}, Intrvl<unsigned>(1, n), Intrvl<unsigned>(0, 0), factors, peak_to_peak,
                                    &percentages, nullptr);
    });
    for (uint32_t i = 0; i < block.number_of_analogue_channels(); ++i) {
        ORV_ACQ_Analogue_Data& channel = block.a(i);
        quietly([&] { (void)channel.avg(true); });
        quietly([&] { (void)channel.offset(n); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return read_object_input<ORV_ACQ_Data>(data, size, exercise);
}

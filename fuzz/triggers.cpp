// Reads a trigger set from arbitrary bytes (its stream form, format version 25); the
// reader must stop at the end of the input whatever its counts say, what it read must
// write back and read again to the same bytes, and evaluating it on a small block must not
// fail, whatever channels it names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <vector>

#include "orv/orv_acq_data.h"
#include "orv/orv_marshal_demarshal.h"
#include "workers/orv_triggers.h"

#include "object_input.h"

namespace {

const ORV_ACQ_Data& block()
{
    static const ORV_ACQ_Data data = [] {
        ORV_ACQ_Data d(512, 3, 1, 16, 1);
        for (unsigned c = 0; c < 3; ++c) {
            std::vector<float> v(16);
            for (unsigned i = 0; i < 16; ++i)
                v[i] = float((i * (c + 3)) % 7) - 3.0f;
            d.a(c).v(v);
            if (c != 1)
                d.a(c).offsets()[0] = 0.5f * float(c);
        }
        return d;
    }();
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ORV_Triggers triggers;
    try {
        ORV_Input_CDR in(reinterpret_cast<const char*>(data), size);
        triggers.demarshal(in, 25u);
    } catch (const std::underflow_error&) {
        return 0;
    }

    const std::vector<char> bytes = marshalled(triggers);
    ORV_Input_CDR again(bytes.data(), bytes.size());
    ORV_Triggers back;
    back.demarshal(again, 25u);
    // Compared as bytes: a level may be a NaN.
    if (!again.good_bit() || marshalled(back) != bytes)
        std::abort();

    ORV_Triggers::Interval_Map channels;
    ORV_Triggers::Interval_Map conditions;
    std::set<uint32_t> invalid;
    std::set<uint32_t> drifted;
    const Intervals<unsigned int> triggered =
        triggers.evaluate(block(), &channels, &conditions, &invalid, &drifted, data[0] % 2 == 0);
    if (!triggered.empty() && triggered.r() >= block().number_of_samples())
        std::abort();
    return 0;
}

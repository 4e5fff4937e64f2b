// Reads lane speeds from arbitrary bytes; the reader must stop at the end of the
// input whatever its counts say, and what it read writes back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_speed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ORV_Input_CDR in(reinterpret_cast<const char*>(data), size);
    ORV_Speed speed;
    speed.demarshal(in, 25u);

    ORV_Output_CDR out;
    speed.marshal(out);
    std::vector<char> bytes(out.total_length());
    orv_cdr::copy_out(out, bytes.data());
    ORV_Input_CDR again(bytes.data(), bytes.size());
    ORV_Speed back;
    back.demarshal(again, 25u);
    if (!again.good_bit() || back.lanes().size() != speed.lanes().size())
        std::abort();

    const ORV_Speed& c = speed;
    for (const auto& [lane, entry] : c.lanes())
        (void)(c.speed(lane) + static_cast<float>(c.has_speeds(lane)));
    return 0;
}

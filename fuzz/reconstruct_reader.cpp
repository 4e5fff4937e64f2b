// Reads a set of reconstruction rules from arbitrary bytes (first byte: the format
// version, the rest: the stored form), applies it to a few vehicles, and checks a
// write/read/write round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <utility>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_reconstruct.h"
#include "orv/orv_vehicle_classes.h"
#include "round_trip.h"

namespace {

ORV_Vehicle vehicle(unsigned axles, float speed)
{
    ORV_Vehicle v;
    for (unsigned i = 0; i < axles; ++i)
        v.axles.emplace_back(100.0f * i, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    v.set_v(speed, 100);
    v.calc_axle_distances();
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ORV_Reconstruct rules;
    try {
        ORV_Input_CDR in(reinterpret_cast<const char*>(data) + 1, size - 1);
        rules.demarshal(in, data[0]);
        if (!in.good_bit())
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    // Rules that would build huge vehicles are the caller's to refuse; keep runs short.
    size_t steps = 0;
    for (const ORV_Reconstruct_Item& item : rules.items)
        for (const Reconstruct_Rule& rule : item.rules)
            steps += rule.size() + 1;
    if (steps <= 4096) {
        const ORV_Vehicle_Classes classes;
        for (const auto& [axles, speed] : {std::pair{1u, 10.0f}, std::pair{2u, -12.5f}, std::pair{3u, 0.0f}}) {
            const ORV_Reconstruct::Result result = rules.apply(vehicle(axles, speed), classes, 100, true);
            if (result.second.second && !result.first.empty())
                std::abort();
        }
    }

    check_round_trip(rules);
    return 0;
}

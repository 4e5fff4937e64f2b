// Reads a vehicle classification table from arbitrary bytes, then classifies,
// groups and reclassifies with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ORV_Input_CDR in(reinterpret_cast<const char*>(data), size);
    ORV_Vehicle_Classes table;
    try {
        table.demarshal(in, 25u);
    } catch (const std::underflow_error&) {
        return 0;
    }

    (void)table.max_axle_distance();
    (void)table.min_axle_distance();
    (void)table.group_max_distance();
    (void)table.has_single_axle_class();
    const std::vector<std::vector<float>> spacings = {{}, {3.0f}, {3.0f, 1.3f}, {1.0f, 1.0f, 1.0f, 9.0f}};
    for (const auto& d : spacings) {
        (void)table.classify(d);
        (void)table.groups(d);
    }
    for (const auto& [number, cls] : table.classes()) {
        ORV_Vehicle v;
        v.subclass = number;
        v.axles.resize(cls.number_of_axles() < 16 ? cls.number_of_axles() : 16, ORV_Axle(0, 0, 0, 0, 50, 0));
        (void)cls.overloaded_groups(v.axle_weights());
        (void)cls.exceeds_max_gvw(v.gvw());
        if (table.reclassify(v) > 8)
            std::abort();
    }
    return 0;
}

// Reads a list of vehicles from arbitrary bytes with any of the format versions a
// stored event may carry, then works on whatever was read: writing it back, the
// derived values, axle groups and splitting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_classes.h"

namespace {

void exercise(ORV_Vehicle& v, const ORV_Vehicle_Classes& classes)
{
    (void)v.gvw();
    (void)v.bare_gvw();
    (void)v.rcs();
    (void)v.axle_weights();
    (void)v.filename();
    (void)v.event_filename();
    for (unsigned a = 0; a < v.axles.size() + 2 && a < 64; ++a)
        (void)v.group_of_axle(a);
    for (const auto& axle : v.axles)
        (void)axle.t();
    (void)classes.groups(v);
    (void)classes.classify(v);
    if (!v.axles.empty()) {
        try {
            (void)v.split(static_cast<unsigned>(v.axles.size() / 2), 512, classes);
        } catch (const std::out_of_range&) {
        } catch (const std::invalid_argument&) {
        }
    }
    v.calc_axle_distances();
    v.set_rcs(v.rcs());
    v.set_v(v.v(), 512);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: the format version (12 to 27, around the branches at 15, 22 and 23).
    const unsigned version = 12u + (data[0] & 15u);
    ORV_Input_CDR in(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<ORV_Vehicle> vehicles;
    try {
        ::demarshal(in, vehicles, version);
    } catch (const std::underflow_error&) {
        return 0;
    }

    // What was read is written and read back the same at the current version.
    ORV_Output_CDR out;
    ::marshal(out, vehicles);
    std::vector<char> bytes(out.total_length());
    orv_cdr::copy_out(out, bytes.data());
    ORV_Input_CDR again(bytes.data(), bytes.size());
    std::vector<ORV_Vehicle> back;
    ::demarshal(again, back, 25u);
    if (!again.good_bit() || back.size() != vehicles.size())
        std::abort();

    const ORV_Vehicle_Classes classes;
    for (auto& v : vehicles)
        exercise(v, classes);
    return 0;
}

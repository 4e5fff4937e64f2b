// Reads an influence line from arbitrary bytes (first byte: the format version, the
// rest: the stored form), as an "il" and as an "m1il", then uses what was read: values,
// names, points, the fitting model's start vector and rebuild, and a write/read/write
// round trip that must give the same bytes twice.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "orv/orv_il.h"
#include "orv/orv_marshal_demarshal.h"
#include "round_trip.h"

namespace {

template <class T>
void exercise(T& il)
{
    for (const float x : {il.xL(), il.xR(), il.peak(), 0.0f, 0.5f * (il.xL() + il.xR())})
        ignoring_errors([&] { (void)il.y(x); });
    ignoring_errors([&] { (void)il.filename(); });
    ignoring_errors([&] { (void)il.sampled_points(0.0f); });
    (void)il.model_points();
    (void)il.span_fractions(0, -1);
    (void)il.span_fractions(1, +1);

    // A time stamp before 1970 comes back from the stored form as a time after 2106 (the
    // form keeps 32 bits of the seconds): check the round trip from the second writing on.
    T settled;
    const std::string first = stored_bytes(il);
    ORV_Input_CDR in(first.data(), first.size());
    settled.demarshal(in, 25);
    check_round_trip(settled);

    // The model on the geometry that was read (only when it is an ordered one, as the
    // calibration core builds it).
    if (!(il.xL() < il.peak() && il.peak() < il.xR()) || il.opt_points.size() > 64)
        return;
    for (const unsigned options : {0x0002u, 0x0FEEu, 0x1006u}) {
        ignoring_errors([&] {
            T model(il);
            const auto parameters = model.init_parameters(options, model.opt_points);
            std::vector<float> values;
            for (const auto& p : parameters)
                values.push_back(p.first);
            model.apply_parameters(values);
            (void)model.y(model.peak());
        });
    }
    ignoring_errors([&] {
        T equidistant(il);
        equidistant.n_parameters = 3;
        equidistant.options = 1;
        equidistant.apply_parameters({0.5f, 1.0f, 0.5f});
    });
}

template <class T>
void read_as(const char* data, size_t size, unsigned version)
{
    T il;
    try {
        ORV_Input_CDR in(data, size);
        il.demarshal(in, version);
        if (!in.good_bit())
            return;
    } catch (const std::exception&) {
        return;
    }
    exercise(il);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    read_as<ORV_IL>(bytes + 1, size - 1, data[0]);
    read_as<ORV_IL_M1>(bytes + 1, size - 1, data[0]);
    return 0;
}

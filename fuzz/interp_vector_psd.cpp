// Reads arbitrary bytes as a packed interpolating vector and as a packed power-spectrum
// table (whatever class name the bytes carry), then evaluates what was read: values,
// integrals, points, resampling, the text table, and a write/read/write round trip that
// must give the same bytes twice.
#include <ace/Message_Block.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "orv/orv_fft.h"
#include "orv/orv_interpolating_vector.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_packed_object.h"
#include "round_trip.h"

namespace {

void exercise(const ORV_Interpolating_Vector& v)
{
    const float first = v.first_x(), last = v.last_x();
    for (float x : {first, last, 0.5f * (first + last), first - 1.0f, last + 1.0f, 0.0f})
        for (bool extrapolate : {false, true})
            for (bool hold : {false, true})
                ignoring_errors([&] { (void)v.y(x, extrapolate, hold); });
    ignoring_errors([&] { (void)v.integral(true); });
    ignoring_errors([&] { (void)v.integral(false, Intrvl<float>(first, 0.5f * (first + last))); });
    ignoring_errors([&] { (void)v.points(0.0f); });
    const float range = v.x_range();
    if (std::isfinite(range) && range > 0.0f)
        ignoring_errors([&] { (void)v.points(range / 8.0f); });
    ignoring_errors([&] {
        ORV_Interpolating_Vector copy(v);
        copy.resample(5);
        (void)copy.y(first);
    });
    check_round_trip(v);
}

void exercise(const ORV_PSD& psd)
{
    ignoring_errors([&] { (void)psd.str(0.0f, 1e30f, false, {{0, "zero"}}); });
    ignoring_errors([&] { (void)psd.str(1.0f, 10.0f, true, {}); });
    for (const auto& entry : psd.spectra) {
        const ORV_Spectrum& spectrum = entry.second;
        (void)spectrum.average();
        ignoring_errors([&] {
            ORV_Spectrum sum(spectrum);
            sum.psd(spectrum, true);
        });
    }
    check_round_trip(psd);
}

template <class T>
void read_as(const ORV_Packed_Object& packed)
{
    T object;
    try {
        object.unpack(packed, true);
    } catch (const std::exception&) {
        return;
    }
    exercise(object);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ACE_Message_Block block(size + 1);
    block.copy(reinterpret_cast<const char*>(data), size);
    ORV_Packed_Object packed;
    try {
        packed.demarshal(&block);
    } catch (const std::exception&) {
        return 0;
    }
    read_as<ORV_Interpolating_Vector>(packed);
    read_as<ORV_PSD>(packed);
    return 0;
}

// Reads calibration factors or a histogram from its stream form and uses what was read.
// The first byte chooses the class (even: calibration factors, odd: histogram), the
// second is the format version, the rest the stream. Calibration factors are applied to
// a vehicle built from the stream's last bytes; a histogram is read back as counts,
// lines, levels and percentiles. Both must write the same bytes after a round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "orv/orv_cf.h"
#include "orv/orv_histogram.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_vehicle.h"

namespace {

std::string bytes_of(const ORV_Object& object)
{
    ORV_Output_CDR out;
    object.marshal(out);
    std::string bytes(out.total_length(), '\0');
    orv_cdr::copy_out(out, bytes.data());
    return bytes;
}

template <class T>
void check_round_trip(const T& object)
{
    const std::string first = bytes_of(object);
    ORV_Input_CDR in(first.data(), first.size());
    T again;
    again.demarshal(in, object.version());
    if (bytes_of(again) != first)
        std::abort();
}

template <class F>
void ignoring_errors(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
    }
}

// Up to 12 axles, weights, speed, temperature and group string from the input's tail.
ORV_Vehicle vehicle_from(const uint8_t* data, size_t size)
{
    ORV_Vehicle v;
    const size_t axles = size == 0 ? 2 : data[size - 1] % 12;
    for (size_t i = 0; i < axles; ++i) {
        ORV_Axle a;
        a.bw = i < size ? static_cast<float>(data[i]) - 20.0f : 50.0f;
        v.axles.push_back(a);
    }
    for (size_t i = 0; i < 4 && i + 1 < size; ++i)
        v.groups += static_cast<char>('0' + data[size - 2 - i] % 11);
    float speed = 0.0f;
    if (size >= 8)
        std::memcpy(&speed, data + size - 8, sizeof speed);
    v.set_v(speed, 100);
    v.temp = size > 2 && data[size - 3] % 3 == 0 ? -273.0f : speed;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    ORV_Input_CDR in(reinterpret_cast<const char*>(data + 2), size - 2);
    if (data[0] % 2 == 0) {
        ORV_CF cf;
        try {
            cf.demarshal(in, data[1]);
        } catch (const std::exception&) {
            return 0;
        }
        ORV_Vehicle v = vehicle_from(data + 2, size - 2);
        const size_t axles = v.axles.size();
        ignoring_errors([&] { (void)cf.apply(v); });
        if (v.axles.size() != axles)
            std::abort();
        check_round_trip(cf);
    } else {
        ORV_Histogram h;
        h.demarshal(in, data[1]);
        if (!in.good_bit())
            return 0;
        // Wide dense views are refused or merely slow; keep the runs quick.
        if (h.bin_count() <= 4096)
            ignoring_errors([&] {
                (void)h.counts(data[1] % 4);
                (void)h.lines(data[1] & 4, data[1] & 8, data[1] % 3);
                (void)h.levels(data[1] % 2);
            });
        (void)h.percentiles({0.0f, 25.0f, 50.0f, 99.9f, 100.0f});
        check_round_trip(h);
    }
    return 0;
}

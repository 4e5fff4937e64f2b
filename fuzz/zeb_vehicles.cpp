// Reads vehicles back from arrays of the weighing library's runtime built from arbitrary
// bytes: mostly vehicle struct arrays whose fields may be missing or of any kind, else
// arrays of any shape. Whatever was read must convert to arrays and back to the same
// vehicles; nothing the runtime gave out may be left behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "orv/orv_vehicle.h"
#include "orv/orv_zeb.h"
#include "platform/mx/mx_array.h"

namespace {

const char* const vehicle_fields[] = {"timestamp", "event_timestamp", "v",     "subclass", "axle", "groups",
                                      "lane",      "axle_distance",   "flags", "rcs",      "temp"};
const char* const axle_fields[] = {"t0", "x", "v", "bw", "cw"};
// Names for structs of any fields.
const char* const any_fields[] = {"timestamp", "axle", "groups", "axle_distance", "t0", "cw", "", "x y"};

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next byte; 0 once the input is used up.
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    double number()
    {
        switch (byte() % 4) {
        case 0:
            return static_cast<int8_t>(byte());
        case 1: {
            double d = 0;
            uint8_t raw[sizeof d] = {};
            for (uint8_t& b : raw)
                b = byte();
            std::memcpy(&d, raw, sizeof d);
            return d; // any bit pattern: huge, infinite, not a number
        }
        case 2:
            return 1273671930.0 + byte() / 7.0;
        default:
            return -static_cast<double>(byte()) / 4.0;
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

mxArray* any_array(Bytes& in, int depth);

mxArray* numbers(Bytes& in, size_t m, size_t n)
{
    mxArray* a = mxCreateDoubleMatrix(m, n, mxREAL);
    double* pr = mxGetPr(a);
    for (size_t i = 0; pr != nullptr && i < m * n; ++i)
        pr[i] = in.number();
    return a;
}

mxArray* text(Bytes& in)
{
    std::string t(in.byte() % 12, ' ');
    for (char& c : t)
        c = static_cast<char>(in.byte());
    return mxCreateString(t.c_str());
}

mxArray* structs(Bytes& in, const char* const* fields, int n_fields, size_t n, int depth)
{
    mxArray* a = mxCreateStructMatrix(1, n, n_fields, const_cast<const char**>(fields));
    for (size_t e = 0; e < n; ++e)
        for (int f = 0; f < n_fields; ++f)
            mxSetField(a, e, fields[f], any_array(in, depth + 1));
    return a;
}

mxArray* any_array(Bytes& in, int depth)
{
    const uint8_t kind = in.byte();
    switch (depth > 3 ? kind % 3 : kind % 6) {
    case 0:
        return nullptr;
    case 1:
        return numbers(in, in.byte() % 3, in.byte() % 5);
    case 2:
        return text(in);
    case 3:
        return structs(in, axle_fields, 5, in.byte() % 4, depth);
    case 4: {
        const int n_fields = in.byte() % 9;
        return structs(in, any_fields, n_fields, in.byte() % 3, depth);
    }
    default:
        return structs(in, vehicle_fields, 11, in.byte() % 3, depth);
    }
}

// A vehicle struct array: each field is what a vehicle holds there (selector 0 to 5), of
// any kind (6) or missing (7).
mxArray* vehicles(Bytes& in)
{
    const size_t n = 1 + in.byte() % 3;
    mxArray* a = mxCreateStructMatrix(1, n, 11, const_cast<const char**>(vehicle_fields));
    for (size_t e = 0; e < n; ++e) {
        for (const char* field : vehicle_fields) {
            const uint8_t selector = in.byte() % 8;
            mxArray* value = nullptr;
            if (selector == 6)
                value = any_array(in, 1);
            else if (selector == 7)
                continue;
            else if (std::strcmp(field, "axle") == 0)
                value = structs(in, axle_fields, 5, in.byte() % 4, 1);
            else if (std::strcmp(field, "groups") == 0)
                value = text(in);
            else if (std::strcmp(field, "axle_distance") == 0)
                value = numbers(in, 1, in.byte() % 4);
            else
                value = numbers(in, 1, 1);
            mxSetField(a, e, field, value);
        }
    }
    return a;
}

bool same(const ORV_Vehicle& a, const ORV_Vehicle& b)
{
    return a.axles.size() == b.axles.size() && a.axle_distance.size() == b.axle_distance.size() &&
           a.groups == b.groups && a.lane == b.lane && a.subclass == b.subclass && a.flags == b.flags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const long long live = orv_mx_live_blocks();
    Bytes in(data, size);
    mxArray* array = in.byte() % 4 == 3 ? any_array(in, 0) : vehicles(in);

    std::vector<ORV_Vehicle> read;
    bool ok = true;
    try {
        read = zeb::mxarray2orv_vehicles(array);
    } catch (const std::invalid_argument&) {
        ok = false;
    } catch (const std::length_error&) {
        ok = false;
    }
    mxDestroyArray(array);

    if (ok) {
        mxArray* again = zeb::orv_vehicles2mxarray(read);
        if (again == nullptr)
            std::abort();
        const std::vector<ORV_Vehicle> back = zeb::mxarray2orv_vehicles(again);
        mxDestroyArray(again);
        if (back.size() != read.size())
            std::abort();
        for (size_t i = 0; i < read.size(); ++i)
            if (!same(read[i], back[i]))
                std::abort();
    }
    if (orv_mx_live_blocks() != live)
        std::abort();
    return 0;
}

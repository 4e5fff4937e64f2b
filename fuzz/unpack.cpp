// Unpacking arbitrary payloads into an object whose reader covers every kind of
// field. The first input byte chooses how the rest becomes the payload:
//   0  the plain payload
//   1  zlib data as stored, with the plain size taken from the next four bytes
//   2  compressed here, so that the object reader sees the inflated bytes
// and the second byte is the format version handed to the reader.
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"
#include "orv/orv_packed_object.h"
#include "utils/timestamp.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

class Every_Field : public ORV_Object {
public:
    std::string class_name() const override { return "every_field"; }
    unsigned version() const override { return 25; }
    void marshal(ACE_OutputCDR& cdr) const override
    {
        ::marshal(cdr, text);
        ::marshal(cdr, flag);
        ::marshal(cdr, samples);
        ::marshal(cdr, numbers);
        ::marshal(cdr, ids);
        ::marshal(cdr, status);
        ::marshal(cdr, lines);
        ::marshal(cdr, times);
        ::marshal(cdr, nested);
        ::marshal(cdr, value);
    }
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override
    {
        ::demarshal(cdr, text, version);
        ::demarshal(cdr, flag, version);
        ::demarshal(cdr, samples, version);
        ::demarshal(cdr, numbers, version);
        ::demarshal(cdr, ids, version);
        ::demarshal(cdr, status, version);
        ::demarshal(cdr, lines, version);
        ::demarshal(cdr, times, version);
        ::demarshal(cdr, nested, version);
        if (version >= 20)
            ::demarshal(cdr, value, version);
    }

    std::string text;
    bool flag = false;
    std::vector<float> samples;
    std::vector<unsigned> numbers;
    std::set<unsigned> ids;
    std::map<std::string, std::pair<bool, float>> status;
    std::vector<std::vector<std::string>> lines;
    std::vector<Timestamp> times;
    std::vector<ORV_Packed_Object> nested;
    double value = 0;
};

// A packed object with the given stored payload, made through the nested form.
ORV_Packed_Object packed_with(const char* payload, uint32_t stored, uint32_t compressed_size, uint32_t size,
                              unsigned version)
{
    ORV_Output_CDR cdr;
    marshal(cdr, std::string("every_field"));
    marshal(cdr, version);
    marshal(cdr, std::string("f.every_field"));
    marshal(cdr, std::string("path"));
    marshal(cdr, compressed_size);
    marshal(cdr, size);
    if (stored != 0)
        cdr.write_char_array(payload, stored);
    std::vector<char> bytes(cdr.total_length());
    orv_cdr::copy_out(cdr, bytes.data());
    ORV_Input_CDR in(bytes.data(), bytes.size());
    ORV_Packed_Object packed;
    packed.demarshal(in, version);
    return packed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const unsigned mode = data[0] % 3;
    const unsigned version = data[1];
    const char* rest = reinterpret_cast<const char*>(data + 2);
    size_t n = size - 2;

    ORV_Packed_Object packed;
    if (mode == 0) {
        packed = packed_with(rest, uint32_t(n), 0, uint32_t(n), version);
    } else if (mode == 1) {
        if (n < 4)
            return 0;
        uint32_t plain_size;
        std::memcpy(&plain_size, rest, 4);
        rest += 4;
        n -= 4;
        if (n == 0)
            return 0;
        packed = packed_with(rest, uint32_t(n), uint32_t(n), plain_size, version);
    } else {
        uLongf length = compressBound(n);
        std::vector<char> deflated(length);
        if (compress(reinterpret_cast<Bytef*>(deflated.data()), &length, reinterpret_cast<const Bytef*>(rest), n) !=
            Z_OK)
            __builtin_trap();
        packed = packed_with(deflated.data(), uint32_t(length), uint32_t(length), uint32_t(n), version);
    }

    // Filling a new object while the payload inflates ends as unpacking the whole
    // payload first does.
    auto outcome = [&](Every_Field& target, bool whole_first) -> std::string {
        try {
            if (whole_first)
                target.unpack(packed, false);
            else
                target.unpack_new(packed);
        } catch (const std::exception& e) {
            return std::string("threw ") + e.what();
        }
        ORV_Output_CDR out;
        target.marshal(out);
        std::string bytes(out.total_length(), '\0');
        orv_cdr::copy_out(out, bytes.data());
        return bytes;
    };
    Every_Field object;
    Every_Field fresh;
    const std::string whole = outcome(object, true);
    if (outcome(fresh, false) != whole)
        __builtin_trap();
    if (whole.starts_with("threw "))
        return 0;
    // Whatever was read packs again.
    const ORV_Packed_Object again(object, data[0] >= 128);
    return 0;
}

// The unit-of-work reader, which creates every object it reads through the
// object factory, and the factory by packed object.
//
// First byte: bit 7 clear: the rest is a unit's stream read at format version
// (byte % 26); a unit read without failure is written and read back twice, and
// the two writings must give the same bytes (the first may differ from the
// input: time stamps are normalised as they are read). Bit 7 set: the rest is a
// packed file handed to the factory.
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"
#include "orv/orv_object_factory.h"
#include "orv/orv_oru.h"
#include "orv/orv_packed_object.h"

#include <ace/Message_Block.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

std::vector<char> written(const ORV_Object& object)
{
    ORV_Output_CDR cdr;
    object.marshal(cdr);
    std::vector<char> bytes(cdr.total_length());
    orv_cdr::copy_out(cdr, bytes.data());
    return bytes;
}

void read_unit(const char* data, size_t size, unsigned version)
{
    std::unique_ptr<ORV_Object> unit(orv_object::factory("oru"));
    try {
        ORV_Input_CDR in(data, size);
        unit->demarshal(in, version);
    } catch (const std::exception&) {
        return;
    }

    std::vector<char> previous = written(*unit);
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<ORV_Object> again(orv_object::factory("oru"));
        ORV_Input_CDR in(previous.data(), previous.size());
        again->demarshal(in, 25);
        if (in.length() != 0)
            __builtin_trap();
        std::vector<char> bytes = written(*again);
        if (round == 1 && bytes != previous)
            __builtin_trap();
        previous = std::move(bytes);
    }
}

void read_packed(const char* data, size_t size)
{
    ACE_Message_Block block(size == 0 ? 1 : size);
    block.copy(data, size);
    try {
        const ORV_Packed_Object packed(&block);
        delete orv_object::factory(packed);
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    if (data[0] & 0x80)
        read_packed(rest, size - 1);
    else
        read_unit(rest, size - 1, data[0] % 26);
    return 0;
}

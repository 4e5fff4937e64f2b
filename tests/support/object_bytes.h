// An object's own stream form as bytes, and reading an object back from bytes.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "cdr_bytes.h"
#include "orv/orv_marshal_demarshal.h"

namespace orv_test {

// What object.marshal writes.
template <class T>
Bytes object_bytes(const T& object)
{
    ORV_Output_CDR out;
    object.marshal(out);
    return cdr_bytes(out);
}

// object.demarshal over the bytes with the given format version.
template <class T>
void read_object(T& object, const Bytes& bytes, const unsigned& version = 25)
{
    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    object.demarshal(in, version);
}

// The bytes of a file under the tests' fixture folder ("objects/gpsdata.bin").
inline Bytes fixture_bytes(const std::string& name)
{
    std::ifstream in(std::string(ORV_FIXTURES_DIR) + "/" + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open fixture " + name);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace orv_test

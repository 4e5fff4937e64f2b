// Hand-made CDR streams for the tests of the acquired block and its channels, and
// helpers that write and read objects through the library's streams.
#pragma once

#include <ace/CDR_Stream.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cdr_bytes.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"

namespace acq_test {

using orv_test::Bytes;

static_assert(std::endian::native == std::endian::little, "the streams are built for a little-endian host");

// Little-endian fields, each 4-byte value aligned on 4 from the first byte.
class Stream {
public:
    Stream& u32(const uint32_t& v) { return word(&v); }
    Stream& f32(const float& v) { return word(&v); }
    Stream& str(const std::string& s)
    {
        u32(static_cast<uint32_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    // The stored form of a nested object, which starts with a 4-byte value.
    Stream& raw(const Bytes& b)
    {
        bytes_.resize((bytes_.size() + 3) / 4 * 4, 0);
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // Where the next 4-byte value goes.
    size_t next_word() const { return (bytes_.size() + 3) / 4 * 4; }
    const Bytes& bytes() const { return bytes_; }

private:
    Stream& word(const void* v)
    {
        bytes_.resize((bytes_.size() + 3) / 4 * 4, 0);
        const auto* p = static_cast<const uint8_t*>(v);
        bytes_.insert(bytes_.end(), p, p + 4);
        return *this;
    }
    Bytes bytes_;
};

// What the object's marshal writes.
inline Bytes marshalled(const ORV_Object& object)
{
    ORV_Output_CDR cdr;
    object.marshal(cdr);
    return orv_test::cdr_bytes(cdr);
}

// Reads into object from bytes with the format version; returns the bytes left.
inline size_t read_into(ORV_Object& object, const Bytes& bytes, const unsigned& version)
{
    ORV_Input_CDR cdr(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    object.demarshal(cdr, version);
    return cdr.good_bit() ? cdr.length() : static_cast<size_t>(-1);
}

// A copy of object written and read back.
template <class T>
T round_trip(const T& object, const unsigned& version = 25)
{
    T copy;
    read_into(copy, marshalled(object), version);
    return copy;
}

} // namespace acq_test

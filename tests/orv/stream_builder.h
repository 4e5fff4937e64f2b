// Builds CDR input for reader tests field by field, the way an older writer laid
// it out, and reads it back through the library's input stream.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "cdr_bytes.h"
#include "orv/orv_marshal_demarshal.h"

namespace orv_test {

class Stream_Builder {
public:
    Stream_Builder& ul(std::uint32_t v)
    {
        out_.write_ulong(v);
        return *this;
    }
    Stream_Builder& f(float v)
    {
        out_.write_float(v);
        return *this;
    }
    Stream_Builder& floats(std::initializer_list<float> values)
    {
        for (float v : values)
            out_.write_float(v);
        return *this;
    }
    // Single octets (booleans), unaligned; later numbers pad to their alignment.
    Stream_Builder& o(std::initializer_list<std::uint8_t> values)
    {
        for (std::uint8_t v : values)
            out_.write_octet(v);
        return *this;
    }
    // Count and bytes, no terminator.
    Stream_Builder& str(const std::string& s)
    {
        out_.write_ulong(static_cast<std::uint32_t>(s.size()));
        out_.write_octet_array(reinterpret_cast<const ACE_CDR::Octet*>(s.data()), s.size());
        return *this;
    }
    Bytes bytes() const { return cdr_bytes(out_); }

private:
    ORV_Output_CDR out_;
};

// Reads an object of type T from the bytes with the given format version; `good`
// receives the stream's state afterwards.
template <class T>
void read_from(const Bytes& bytes, T& object, unsigned version, bool* good = nullptr)
{
    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    object.demarshal(in, version);
    if (good != nullptr)
        *good = in.good_bit();
}

template <class T>
Bytes marshalled(const T& object)
{
    ORV_Output_CDR out;
    object.marshal(out);
    return cdr_bytes(out);
}

} // namespace orv_test

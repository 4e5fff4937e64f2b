// Gives any object a chosen time stamp, path and list of strings, the way a
// stored object gets them: through a packed file form read back with unpack.
#pragma once

#include <ace/Message_Block.h>

#include <string>
#include <vector>

#include "cdr_bytes.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"
#include "orv/orv_packed_object.h"
#include "utils/timestamp.h"

namespace orv_test {

// The bytes of the object's marshal output.
inline Bytes marshalled(const ORV_Object& object)
{
    ORV_Output_CDR cdr;
    object.marshal(cdr);
    return cdr_bytes(cdr);
}

// A packed object read from a file form written field by field.
inline ORV_Packed_Object packed_file(const std::string& class_name, const unsigned version, const Bytes& payload,
                                     const std::string& path, const std::vector<std::string>& strings)
{
    ORV_Output_CDR file;
    ::marshal(file, class_name);
    ::marshal(file, version);
    ::marshal(file, std::string("f"));
    ::marshal(file, path);
    ::marshal(file, 0u);
    ::marshal(file, 0u);
    ::marshal(file, static_cast<unsigned>(payload.size()));
    file.write_octet_array(payload.data(), payload.size());
    ::marshal(file, strings);
    const Bytes bytes = cdr_bytes(file);
    ACE_Message_Block block(bytes.size());
    block.copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ORV_Packed_Object(&block);
}

// Sets the time stamp field, path and list of strings; the object's own fields
// stay as they are.
inline void set_base_fields(ORV_Object& object, const Timestamp& ts, const std::string& path,
                            const std::vector<std::string>& strings)
{
    ORV_Output_CDR payload;
    ::marshal(payload, ts);
    object.marshal(payload);
    object.unpack(packed_file(object.class_name(), object.version(), cdr_bytes(payload), path, strings), false);
}

inline bool same_time(const Timestamp& a, const Timestamp& b)
{
    return a.time_value() == b.time_value();
}

} // namespace orv_test

// The input form of the fuzz targets that read one object: the first byte chooses
// the input. An even byte: a packed file (the rest of the input) as the file store
// hands it over, unpacked into the object. An odd byte: the object's own stored form
// (from the third byte on), read with the format version in the second byte.
#pragma once

#include <ace/Message_Block.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_packed_object.h"

// Reads a T from the input and hands it to exercise (T&); exceptions of the reading
// and of exercise end the run quietly.
template <class T, class Exercise>
int read_object_input(const uint8_t* data, size_t size, Exercise&& exercise)
{
    if (size < 2)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    try {
        if (data[0] % 2 == 0) {
            ACE_Message_Block mb(size - 1);
            mb.copy(bytes + 1, size - 1);
            const ORV_Packed_Object packed(&mb);
            T object(packed);
            exercise(object);
        } else {
            T object;
            ORV_Input_CDR cdr(bytes + 2, size - 2);
            object.demarshal(cdr, data[1]);
            exercise(object);
        }
    } catch (const std::exception&) {
    }
    return 0;
}

// The bytes of the object's stream form.
template <class T>
std::vector<char> marshalled(const T& object)
{
    ORV_Output_CDR out;
    object.marshal(out);
    std::vector<char> bytes(out.total_length());
    orv_cdr::copy_out(out, bytes.data());
    return bytes;
}

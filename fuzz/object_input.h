// The input form of the fuzz targets that read one object: the first byte chooses
// the input. An even byte: a packed file (the rest of the input) as the file store
// hands it over, unpacked into the object. An odd byte: the object's own stored form
// (from the third byte on), read with the format version in the second byte.
//
// Each input is also read the other way its kind can be read, and the run aborts
// where the two differ: a packed file is unpacked both by the constructor (which
// inflates as it reads) and by unpack (which inflates the whole payload first); a
// stored form is read both in place and compressed, through a stream that inflates
// it window by window (a window of 64 to 312 bytes, chosen by the input's length).
#pragma once

#include <ace/Message_Block.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_packed_object.h"
#include "utils/inflating_cdr.h"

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

// How reading into `object` ended: the exception's text, or the object's stream
// form and whether the stream stayed good.
template <class T, class Read>
std::string read_outcome(T& object, Read&& read)
{
    try {
        const bool good = read();
        const std::vector<char> bytes = marshalled(object);
        return std::string(good ? "good " : "failed ") + std::string(bytes.begin(), bytes.end());
    } catch (const std::exception& e) {
        return std::string("threw ") + e.what();
    }
}

inline void same_outcomes(const std::string& a, const std::string& b)
{
    if (a != b)
        std::abort();
}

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
            T whole;
            const std::string first = read_outcome(whole, [&] {
                whole.unpack(packed, false);
                return true;
            });
            std::unique_ptr<T> made;
            std::string second;
            try {
                made = std::make_unique<T>(packed);
                second = read_outcome(*made, [] { return true; });
            } catch (const std::exception& e) {
                second = std::string("threw ") + e.what();
            }
            same_outcomes(first, second);
            if (made)
                exercise(*made);
        } else {
            const size_t n = size - 2;
            T object;
            ORV_Input_CDR cdr(bytes + 2, n);
            const std::string plain = read_outcome(object, [&] {
                object.demarshal(cdr, data[1]);
                return cdr.good_bit();
            });
            uLongf length = compressBound(n);
            std::vector<Bytef> deflated(length);
            if (compress(deflated.data(), &length, data + 2, n) != Z_OK)
                std::abort();
            Inflating_CDR in(reinterpret_cast<const char*>(deflated.data()), length, n, 64 + 8 * (size % 32));
            T streamed;
            same_outcomes(plain, read_outcome(streamed, [&] {
                              streamed.demarshal(in, data[1]);
                              return in.good_bit();
                          }));
            if (plain.starts_with("threw "))
                return 0;
            exercise(object);
        }
    } catch (const std::exception&) {
    }
    return 0;
}

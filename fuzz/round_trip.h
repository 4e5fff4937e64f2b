// Helpers of the fuzz targets that read one object and check what they read.
#pragma once

#include <cstdlib>
#include <exception>
#include <string>

#include "orv/orv_marshal_demarshal.h"

// The object's own stream form.
template <class T>
std::string stored_bytes(const T& object)
{
    ORV_Output_CDR out;
    object.marshal(out);
    std::string bytes(out.total_length(), '\0');
    orv_cdr::copy_out(out, bytes.data());
    return bytes;
}

// Written, read back with the current version and written again: the same bytes, or
// the run aborts.
template <class T>
void check_round_trip(const T& object)
{
    const std::string first = stored_bytes(object);
    T again;
    ORV_Input_CDR in(first.data(), first.size());
    again.demarshal(in, 25);
    if (!in.good_bit() || stored_bytes(again) != first)
        std::abort();
}

// Runs f; the library's exceptions (and the numerical kernels' bare texts) end it
// quietly.
template <class F>
void ignoring_errors(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
    } catch (const char*) {
    }
}

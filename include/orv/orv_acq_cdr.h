// Count checks shared by the readers of the acquired block and its channels.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstddef>

#include "orv/orv_marshal_demarshal.h"

namespace orv_acq {

// Reads an element count and checks it against the bytes left in the stream, each
// element taking at least min_bytes. An unreadable count, or one the stream cannot
// hold, throws std::underflow_error "Invalid ACE_Message_Block contents".
inline ACE_CDR::ULong read_count(ACE_InputCDR& cdr, const size_t& min_bytes)
{
    ACE_CDR::ULong n = 0;
    cdr.read_ulong(n);
    if (!cdr.good_bit() || !orv_cdr::fits(cdr, n, min_bytes))
        orv_cdr::throw_invalid_contents();
    return n;
}

} // namespace orv_acq

// Feeds arbitrary bytes to the CDR reader of interval sets, then runs the set
// operations on whatever was read: unsorted, overlapping, reversed, NaN and infinite
// members included.
#include <ace/CDR_Stream.h>
#include <ace/Message_Block.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "utils/intervals.h"

namespace {

std::string bytes_of(const ACE_OutputCDR& out)
{
    std::string bytes;
    for (const ACE_Message_Block* b = out.begin(); b != nullptr; b = b->cont())
        bytes.append(b->rd_ptr(), b->length());
    return bytes;
}

template <class T>
void check_normalised(const Intervals<T>& set)
{
    for (size_t i = 0; i < set.size(); ++i) {
        if (set[i].empty() || (i > 0 && !(set[i - 1].r() < set[i].l())))
            std::abort();
    }
}

template <class T>
void exercise(const Intervals<T>& stored)
{
    // What was read is written back byte for byte.
    ACE_OutputCDR out;
    stored.marshal(out);
    const std::string written = bytes_of(out);
    ACE_Message_Block block(written.size() + ACE_CDR::MAX_ALIGNMENT);
    ACE_CDR::mb_align(&block);
    std::memcpy(block.wr_ptr(), written.data(), written.size());
    block.wr_ptr(written.size());
    ACE_InputCDR in(&block, ACE_CDR::BYTE_ORDER_LITTLE_ENDIAN);
    Intervals<T> again;
    again.demarshal(in);
    ACE_OutputCDR out2;
    again.marshal(out2);
    if (bytes_of(out2) != written)
        std::abort();

    Intervals<T> norm = stored;
    norm.normalise();
    check_normalised(norm);

    const Intrvl<T> range = stored.empty() ? Intrvl<T>() : Intrvl<T>(stored[0].l(), stored[stored.size() - 1].r());
    check_normalised(Intervals<T>(norm).intersect(stored));
    Intervals<T> clipped = stored;
    clipped.clip(range);
    (void)stored.complement(range);
    (void)norm.complement(range);
    Intervals<T> cut = stored;
    Intervals<T> added;
    for (size_t i = 0; i < stored.size(); ++i) {
        cut.subtract(stored[i]);
        added.add(stored[i]);
        (void)stored.contains(stored[i].l());
    }
    added.merge(stored);
    (void)stored.length(true);
    (void)stored.length(false);
    (void)stored.envelope();
    if constexpr (std::is_same_v<T, float>)
        (void)stored.widen(1.0f);
    Intervals<T> shifted = stored + T(3);
    shifted -= T(5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader needs a stream that starts on an 8-aligned address.
    ACE_Message_Block block(size + ACE_CDR::MAX_ALIGNMENT);
    ACE_CDR::mb_align(&block);
    if (size > 0)
        std::memcpy(block.wr_ptr(), data, size);
    block.wr_ptr(size);
    ACE_InputCDR in(&block, ACE_CDR::BYTE_ORDER_LITTLE_ENDIAN);

    Intervals<float> floats;
    Intervals<unsigned> whole;
    try {
        floats.demarshal(in);
        whole.demarshal(in, 25u);
    } catch (const std::underflow_error&) {
    }
    exercise(floats);
    exercise(whole);
    return 0;
}

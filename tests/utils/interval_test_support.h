// Helpers shared by the interval tests: CDR bytes in and out, and member lists.
#pragma once

#include <ace/CDR_Stream.h>
#include <ace/Message_Block.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "utils/intervals.h"

namespace interval_test {

// The bytes an output stream holds.
inline std::string bytes_of(const ACE_OutputCDR& out)
{
    std::string bytes;
    for (const ACE_Message_Block* b = out.begin(); b != nullptr; b = b->cont())
        bytes.append(b->rd_ptr(), b->length());
    return bytes;
}

// A little-endian input stream over a copy of the bytes, starting 8-aligned.
class CdrInput {
public:
    explicit CdrInput(const std::string& bytes) : block_(bytes.size() + ACE_CDR::MAX_ALIGNMENT)
    {
        ACE_CDR::mb_align(&block_);
        std::memcpy(block_.wr_ptr(), bytes.data(), bytes.size());
        block_.wr_ptr(bytes.size());
        cdr_ = std::make_unique<ACE_InputCDR>(&block_, ACE_CDR::BYTE_ORDER_LITTLE_ENDIAN);
    }
    ACE_InputCDR& cdr() { return *cdr_; }

private:
    ACE_Message_Block block_;
    std::unique_ptr<ACE_InputCDR> cdr_;
};

template <class T>
using Pairs = std::vector<std::pair<T, T>>;

template <class T>
Pairs<T> members(const Intervals<T>& set)
{
    Pairs<T> out;
    for (size_t i = 0; i < set.size(); ++i)
        out.emplace_back(set[i].l(), set[i].r());
    return out;
}

// A set holding exactly the given members, in the given order and unnormalised, made
// the only way such a set arises: read from a stream.
template <class T>
Intervals<T> stored_set(const Pairs<T>& pairs)
{
    ACE_OutputCDR out;
    out.write_ulong(static_cast<ACE_CDR::ULong>(pairs.size()));
    for (const auto& [l, r] : pairs) {
        if constexpr (std::is_same_v<T, float>) {
            out.write_float(l);
            out.write_float(r);
        } else {
            out.write_ulong(l);
            out.write_ulong(r);
        }
    }
    CdrInput in(bytes_of(out));
    Intervals<T> set;
    set.demarshal(in.cdr());
    return set;
}

// A set built by adding the intervals in order.
template <class T>
Intervals<T> added_set(const Pairs<T>& pairs)
{
    Intervals<T> set;
    for (const auto& [l, r] : pairs)
        set.add(Intrvl<T>(l, r));
    return set;
}

} // namespace interval_test

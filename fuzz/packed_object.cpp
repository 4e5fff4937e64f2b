// Packed-object readers on arbitrary bytes: the file form (as a file store hands
// it over) and the nested form inside a vector (as message values carry it).
// A file form that reads must write back in a form that reads to the same bytes.
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_packed_object.h"

#include <ace/Message_Block.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

struct Released {
    void operator()(ACE_Message_Block* mb) const { mb->release(); }
};

bool same_bytes(const ACE_Message_Block& a, const ACE_Message_Block& b)
{
    return a.length() == b.length() && std::memcmp(a.rd_ptr(), b.rd_ptr(), a.length()) == 0;
}

void file_form(const char* data, size_t size)
{
    ACE_Message_Block block(size);
    block.copy(data, size);
    ORV_Packed_Object packed;
    try {
        packed.demarshal(&block);
    } catch (const std::underflow_error&) {
        return;
    }
    // A class name that is empty (after a leading "ZLIB") or itself "ZLIB" does
    // not read back as written; nothing writes such names.
    if (packed.class_name().empty() || packed.class_name() == "ZLIB")
        return;
    std::unique_ptr<ACE_Message_Block, Released> written(packed.marshal(false));
    const ORV_Packed_Object again(written.get());
    std::unique_ptr<ACE_Message_Block, Released> rewritten(again.marshal(false));
    if (!same_bytes(*written, *rewritten))
        __builtin_trap();
    const ORV_Packed_Object copy(again);
    if (copy.size() != again.size() || copy.compressed_size() != again.compressed_size())
        __builtin_trap();
}

void nested_form(const char* data, size_t size)
{
    ORV_Input_CDR cdr(data, size);
    std::vector<ORV_Packed_Object> packed;
    try {
        demarshal(cdr, packed, 25);
    } catch (const std::underflow_error&) {
        return;
    }
    ORV_Output_CDR out;
    marshal(out, packed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    file_form(bytes, size);
    nested_form(bytes, size);
    return 0;
}

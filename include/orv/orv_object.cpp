#include "orv/orv_object.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_packed_object.h"
#include "utils/convert.h"
#include "utils/inflating_cdr.h"
#include "utils/memory_room.h"
#include "utils/throw.h"

ORV_Object::ORV_Object() : timestamp_(Timestamp::now()) {}

ORV_Object::~ORV_Object() = default;

ORV_Object* ORV_Object::create() const
{
    ORV_THROW(std::runtime_error, "Virtual constructor undefined for class '" + class_name() + "'");
}

ORV_Object* ORV_Object::clone() const
{
    ORV_THROW(std::runtime_error, "Virtual constructor undefined for class '" + class_name() + "'");
}

Timestamp ORV_Object::timestamp() const
{
    return timestamp_;
}

std::string ORV_Object::extension() const
{
    return class_name();
}

std::string ORV_Object::filename() const
{
    if (!path_.empty())
        return Convert::basename(path_);
    return timestamp_.date_time_string("-", true) + "." + class_name();
}

void ORV_Object::set_filename(const std::string&) {}

std::vector<std::string> ORV_Object::object_lines() const
{
    ORV_THROW(std::runtime_error, "class '" + class_name() + "' does not have object_lines()");
}

void ORV_Object::object_lines(const std::vector<std::string>&)
{
    ORV_THROW(std::runtime_error,
              "class '" + class_name() + "' does not have object_lines(const std::vector<std::string>&)");
}

void ORV_Object::add_to_average(const ORV_Object*, const bool&)
{
    ORV_THROW(std::runtime_error, "class '" + class_name() + "' does not have add_to_average()");
}

namespace {

const std::string inflate_failed = "void ORV_Packed_Object::unpack(const ORV_Packed_Object&)";

void check_class(const ORV_Packed_Object& packed, const ORV_Object& object, bool force)
{
    if (!force && packed.class_name() != object.class_name())
        ORV_THROW(std::runtime_error, "void ORV_Object::unpack(const ORV_Packed_Object&)");
}

// zlib inflates at most 1032 bytes from each compressed byte: a larger size cannot
// come out, so nothing is allocated for it.
void check_inflatable(const ORV_Packed_Object& packed)
{
    if (packed.size() / 1032 > packed.compressed_size())
        ORV_THROW(std::runtime_error, inflate_failed);
}

// A compressed payload whose plain size cannot be held is refused before anything is
// inflated: unpacked, the object holds at least that many bytes. Payloads up to
// small_memory_need bytes are not measured against the system's figures.
void check_memory(const ORV_Packed_Object& packed)
{
    const std::uint64_t needed = packed.size();
    const std::string shortfall = Memory_Room().shortfall(needed);
    if (shortfall.empty())
        return;
    ORV_THROW(std::runtime_error, "The " + packed.class_name() + " object needs " + size_text(needed) +
                                      " of memory to be unpacked, more than " + shortfall + ".");
}

void check_inflated(int rc, size_t inflated, size_t size)
{
    if (rc != Z_OK)
        ORV_THROW(std::runtime_error, inflate_failed + Convert::zlib_error_text(rc));
    if (inflated != size)
        ORV_THROW(std::runtime_error, inflate_failed);
}

} // namespace

void ORV_Object::read_payload(ACE_InputCDR& cdr, const ORV_Packed_Object& packed)
{
    ::demarshal(cdr, timestamp_);
    set_path(packed.path());
    demarshal(cdr, packed.version());
    // Readers that cannot throw leave a cut or damaged payload as a failed
    // stream: a half-read object is never taken for a whole one.
    if (!cdr.good_bit())
        ORV_THROW(std::underflow_error, "Invalid ACE_Message_Block contents");
}

void ORV_Object::unpack(const ORV_Packed_Object& packed, const bool& force)
{
    check_class(packed, *this, force);
    const size_t size = packed.size();
    const char* plain = packed.data();
    std::unique_ptr<std::uint64_t[]> work;
    if (packed.compressed_size() != 0) {
        check_inflatable(packed);
        check_memory(packed);
        work = std::make_unique_for_overwrite<std::uint64_t[]>(size / 8 + 1);
        uLongf inflated = size;
        const int rc = ::uncompress(reinterpret_cast<Bytef*>(work.get()), &inflated,
                                    reinterpret_cast<const Bytef*>(packed.data()), packed.compressed_size());
        check_inflated(rc, inflated, size);
        plain = reinterpret_cast<const char*>(work.get());
    }

    // Read in place when the payload starts 8-aligned, else from an aligned copy,
    // so that its alignment counts from its first byte.
    ORV_Input_CDR cdr(plain, size);
    read_payload(cdr, packed);
    strings_ = packed.strings();
}

void ORV_Object::unpack_new(const ORV_Packed_Object& packed)
{
    if (packed.compressed_size() == 0 || packed.size() == 0)
        return unpack(packed, false);
    check_class(packed, *this, false);
    check_inflatable(packed);
    check_memory(packed);
    const size_t size = packed.size();
    // From the file where the payload has stayed in it.
    const std::unique_ptr<Inflating_CDR> stream =
        packed.inflating_stream(std::min(Inflating_CDR::default_window, size + 16));
    Inflating_CDR& cdr = *stream;
    // finish() inflates the rest: inflated() is asked after it.
    const auto check_whole = [&] {
        const int rc = cdr.finish();
        check_inflated(rc, cdr.inflated(), size);
    };
    try {
        read_payload(cdr, packed);
    } catch (...) {
        // zlib's verdict on the whole payload comes first, as where the payload is
        // inflated before it is read.
        check_whole();
        throw;
    }
    check_whole();
    strings_ = packed.strings();
}

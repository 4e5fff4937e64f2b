// CDR marshalling of the library's field types.
//
// Every serialisable class writes its fields with the free `marshal` functions
// below into an ACE_OutputCDR and reads them back with `demarshal` from an
// ACE_InputCDR. Streams are little-endian, carry no header or tags, and align
// every 2-, 4- or 8-byte value to a multiple of its size counted from the
// stream's first byte:
//
//   std::string  signed 32-bit byte count, then the bytes (no terminator)
//   bool         one octet, 1 or 0 (any non-zero octet reads as true)
//   int/unsigned 32 bits; float 32-bit IEEE; short 16 bits; double 64 bits
//   vector, set  unsigned 32-bit count, then the elements in order
//   map          unsigned 32-bit count, then key and value per entry
//   pair         first, then second
//   class        its own marshal()/demarshal(cdr, version) members
//
// Inside a class's own marshal/demarshal members the member name hides these
// functions: call them there as ::marshal(cdr, field) and
// ::demarshal(cdr, field, version).
//
// Container templates find the element functions by name at the point of use,
// so a type declared later with its own `marshal`/`demarshal` overloads (or
// members) works as an element. Readers pass the format version on to every
// element.
//
// Readers of outside data never allocate from a count the stream cannot back:
// a count larger than the bytes left fails the stream (vector and set readers
// then throw, like for an unreadable count).
//
// Every reader here also reads a stream that inflates as it is read
// (utils/inflating_cdr.h); a class that calls the ACE stream's own read functions
// uses that header's helpers first.
#pragma once

#include <ace/CDR_Stream.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/inflating_cdr.h"
#include "utils/throw.h"

// ---------------------------------------------------------------------------
// Streams

// An output stream as every writer of this library uses it: little-endian and
// with zeroed pad bytes, so that the same fields always give the same bytes.
class ORV_Output_CDR : public ACE_OutputCDR {
public:
    explicit ORV_Output_CDR(size_t initial_size = 0);
};

namespace orv_cdr {

// Holds a copy of the input bytes when they do not start at an address aligned
// to `alignment` (ACE aligns reads by address).
class aligned_bytes {
protected:
    aligned_bytes(const char* data, size_t length, size_t alignment);
    const char* aligned_data() const { return data_; }

private:
    std::unique_ptr<std::uint64_t[]> copy_;
    const char* data_;
};

// Copies all bytes written to `cdr` (over its whole chain of blocks) to `dest`,
// which must hold cdr.total_length() bytes.
void copy_out(const ACE_OutputCDR& cdr, char* dest);

// Turns the stream's good state false without consuming anything.
void fail(ACE_InputCDR& cdr);

} // namespace orv_cdr

namespace orv_cdr {

// Owns the memory a measuring stream writes to (see ORV_Measuring_CDR).
class scratch_holder {
protected:
    scratch_holder();
    ~scratch_holder();
    scratch_holder(const scratch_holder&) = delete;
    scratch_holder& operator=(const scratch_holder&) = delete;
    ACE_Allocator* scratch() const { return scratch_.get(); }

private:
    std::unique_ptr<ACE_Allocator> scratch_;
};

// An output stream over `size` bytes at `dest`, which lie on an 8-aligned address
// and are zero (the stream skips its pad bytes).
class fixed_output : public ACE_OutputCDR {
public:
    fixed_output(char* dest, size_t size);
    // Throws std::logic_error unless the writes took exactly the `size` bytes.
    void check_filled() const;

private:
    size_t size_;
};

} // namespace orv_cdr

// An output stream that measures what writes give in an ORV_Output_CDR without
// keeping a large output: every block it grows by lies over the same scratch
// memory, so that measuring takes no more fresh memory than its largest block.
// size() is the count of bytes written; bytes() holds them (pads zero) when they
// fit in the first block, as small outputs do, and is null otherwise.
class ORV_Measuring_CDR : private orv_cdr::scratch_holder, public ACE_OutputCDR {
public:
    ORV_Measuring_CDR();
    size_t size() const { return total_length(); }
    const char* bytes() const { return begin()->cont() == nullptr ? begin()->rd_ptr() : nullptr; }
};

namespace orv_cdr {

// Puts the bytes that `write` gave in `measured` at `dest`: copies them where
// the measuring kept them, else runs `write` again straight into `dest`, which
// must then lie on an 8-aligned address and be zero. `write` must give the same
// bytes every time (std::logic_error otherwise).
template <class Write>
void write_measured(const ORV_Measuring_CDR& measured, char* dest, Write&& write)
{
    if (const char* kept = measured.bytes()) {
        if (measured.size() != 0)
            std::memcpy(dest, kept, measured.size());
        return;
    }
    fixed_output out(dest, measured.size());
    write(static_cast<ACE_OutputCDR&>(out));
    out.check_filled();
}

// A new message block (owned by the caller) of `size` zero bytes. Large blocks
// come as fresh pages that the system zeroes as they are first touched, with no
// filling pass.
ACE_Message_Block* zeroed_block(size_t size);

} // namespace orv_cdr

// A little-endian input stream over bytes that the caller keeps alive. Offsets
// count from `data`: the bytes are read in place when `data` is 8-aligned and
// from an aligned copy otherwise. A caller whose fields never need more than 4-byte
// alignment passes 4, and bytes on a 4-byte boundary are read in place too.
class ORV_Input_CDR : private orv_cdr::aligned_bytes, public ACE_InputCDR {
public:
    ORV_Input_CDR(const char* data, size_t length, size_t alignment = 8);
};

// ---------------------------------------------------------------------------
// Primitive writers: return the stream's good state.

bool marshal(ACE_OutputCDR& cdr, const std::string& s);
bool marshal(ACE_OutputCDR& cdr, const bool& b);
bool marshal(ACE_OutputCDR& cdr, const unsigned& u); // also ACE_CDR::ULong
bool marshal(ACE_OutputCDR& cdr, const int& i);      // also ACE_CDR::Long
bool marshal(ACE_OutputCDR& cdr, const float& f);
bool marshal(ACE_OutputCDR& cdr, const short& s);
bool marshal(ACE_OutputCDR& cdr, const unsigned short& s);
bool marshal(ACE_OutputCDR& cdr, const double& d);

// Character types would silently widen to int and a pointer would convert to
// bool: neither has a form of its own (texts go as std::string).
bool marshal(ACE_OutputCDR&, const char&) = delete;
bool marshal(ACE_OutputCDR&, const signed char&) = delete;
bool marshal(ACE_OutputCDR&, const unsigned char&) = delete;
template <class T>
bool marshal(ACE_OutputCDR&, const T*) = delete;

// Primitive readers: return the stream's good state; the version is ignored.
// A failed read leaves the target unchanged.
bool demarshal(ACE_InputCDR& cdr, std::string& s, const unsigned& version = 0);
bool demarshal(ACE_InputCDR& cdr, bool& b, const unsigned& version = 0);
bool demarshal(ACE_InputCDR& cdr, unsigned& u, const unsigned& version = 0);
bool demarshal(ACE_InputCDR& cdr, int& i, const unsigned& version = 0);
bool demarshal(ACE_InputCDR& cdr, float& f, const unsigned& version = 0);
bool demarshal(ACE_InputCDR& cdr, short& s, const unsigned& version = 0);
bool demarshal(ACE_InputCDR& cdr, unsigned short& s, const unsigned& version = 0);
bool demarshal(ACE_InputCDR& cdr, double& d, const unsigned& version = 0);

// ---------------------------------------------------------------------------
// Templates (declared first so that they can nest in any order)

template <class T>
concept orv_has_marshal_member = requires(const T& t, ACE_OutputCDR& cdr) { t.marshal(cdr); };

template <class T>
concept orv_has_demarshal_member =
    requires(T& t, ACE_InputCDR& cdr, const unsigned& version) { t.demarshal(cdr, version); };

template <class T, class A>
bool marshal(ACE_OutputCDR& cdr, const std::vector<T, A>& v);
template <class T, class C, class A>
bool marshal(ACE_OutputCDR& cdr, const std::set<T, C, A>& s);
template <class K, class V, class C, class A>
bool marshal(ACE_OutputCDR& cdr, const std::map<K, V, C, A>& m);
template <class A, class B>
bool marshal(ACE_OutputCDR& cdr, const std::pair<A, B>& p);
template <class T>
    requires orv_has_marshal_member<T>
bool marshal(ACE_OutputCDR& cdr, const T& object);

template <class T, class A>
void demarshal(ACE_InputCDR& cdr, std::vector<T, A>& v, const unsigned& version);
template <class T, class C, class A>
void demarshal(ACE_InputCDR& cdr, std::set<T, C, A>& s, const unsigned& version);
template <class K, class V, class C, class A>
void demarshal(ACE_InputCDR& cdr, std::map<K, V, C, A>& m, const unsigned& version);
template <class A, class B>
void demarshal(ACE_InputCDR& cdr, std::pair<A, B>& p, const unsigned& version);
template <class T>
    requires orv_has_demarshal_member<T>
void demarshal(ACE_InputCDR& cdr, T& object, const unsigned& version);

namespace orv_cdr {

[[noreturn]] void throw_invalid_contents();

// The fewest bytes an element of type T takes in a stream (pads not counted):
// a lower bound against which element counts are checked.
template <class T>
struct min_size {
    static constexpr size_t value = std::is_arithmetic_v<T> ? sizeof(T) : 1;
};
template <>
struct min_size<std::string> {
    static constexpr size_t value = 4;
};
template <class T, class A>
struct min_size<std::vector<T, A>> {
    static constexpr size_t value = 4;
};
template <class T, class C, class A>
struct min_size<std::set<T, C, A>> {
    static constexpr size_t value = 4;
};
template <class K, class V, class C, class A>
struct min_size<std::map<K, V, C, A>> {
    static constexpr size_t value = 4;
};
template <class A, class B>
struct min_size<std::pair<A, B>> {
    static constexpr size_t value = min_size<A>::value + min_size<B>::value;
};

// Reads one element through whichever reader its type has: a free demarshal
// with a version, a member demarshal, or a free demarshal without version.
template <class T>
void read_element(ACE_InputCDR& cdr, T& x, const unsigned& version)
{
    if constexpr (requires { demarshal(cdr, x, version); })
        demarshal(cdr, x, version);
    else
        demarshal(cdr, x);
}

template <class T>
bool write_array(ACE_OutputCDR& cdr, const T* x, ACE_CDR::ULong n)
{
    if constexpr (std::is_same_v<T, float>)
        return cdr.write_float_array(x, n);
    else if constexpr (std::is_same_v<T, double>)
        return cdr.write_double_array(x, n);
    else if constexpr (std::is_same_v<T, unsigned>)
        return cdr.write_ulong_array(x, n);
    else if constexpr (std::is_same_v<T, int>)
        return cdr.write_long_array(x, n);
    else if constexpr (std::is_same_v<T, short>)
        return cdr.write_short_array(x, n);
    else
        return cdr.write_ushort_array(x, n);
}

// A count of items that take at least `item_size` bytes each: throws when it
// cannot be read, when the stream had failed before it, or when the stream
// cannot hold that many items (the stream is then failed too).
inline ACE_CDR::ULong read_count(ACE_InputCDR& cdr, const size_t& item_size)
{
    ACE_CDR::ULong n = 0;
    need(cdr, 4);
    cdr.read_ulong(n);
    if (!cdr.good_bit())
        throw_invalid_contents();
    if (!fits(cdr, n, item_size)) {
        fail(cdr);
        throw_invalid_contents();
    }
    return n;
}

// The element count of a vector or set of T.
template <class T>
ACE_CDR::ULong read_count(ACE_InputCDR& cdr)
{
    return read_count(cdr, min_size<T>::value);
}

// Fills `v` with `n` values straight from the stream's buffer when the stream
// holds them all and they need no byte swapping (one pass instead of zero-filling
// first); a stream that inflates as it is read hands them over window by window.
// False, with nothing consumed, when the caller has to read them. A stream that
// inflates to less than it promised fails partway, `v` holding what came.
template <class T, class A>
bool copy_array(ACE_InputCDR& cdr, std::vector<T, A>& v, ACE_CDR::ULong n)
{
    if (cdr.do_byte_swap())
        return false;
    need(cdr, sizeof(T));
    const char* at = ACE_ptr_align_binary(cdr.rd_ptr(), sizeof(T));
    const size_t bytes = size_t(n) * sizeof(T);
    if (at > cdr.wr_ptr())
        return false;
    if (bytes <= size_t(cdr.wr_ptr() - at)) {
        const T* first = reinterpret_cast<const T*>(at);
        v.assign(first, first + n);
        cdr.skip_bytes(size_t(at - cdr.rd_ptr()) + bytes);
        return true;
    }
    const size_t pad = size_t(at - cdr.rd_ptr());
    if (bytes > bytes_left(cdr) - pad)
        return false;
    cdr.skip_bytes(pad);
    v.clear();
    v.reserve(n);
    while (v.size() < n) {
        if (cdr.length() < sizeof(T))
            fetch(cdr, sizeof(T));
        const size_t k = std::min<size_t>(n - v.size(), cdr.length() / sizeof(T));
        if (k == 0) {
            fail(cdr);
            break;
        }
        const T* first = reinterpret_cast<const T*>(cdr.rd_ptr());
        v.insert(v.end(), first, first + k);
        cdr.skip_bytes(k * sizeof(T));
    }
    return true;
}

inline bool write_count(ACE_OutputCDR& cdr, size_t n)
{
    return cdr.write_ulong(static_cast<ACE_CDR::ULong>(n));
}

} // namespace orv_cdr

// ---------------------------------------------------------------------------
// Template definitions

template <class T, class A>
bool marshal(ACE_OutputCDR& cdr, const std::vector<T, A>& v)
{
    orv_cdr::write_count(cdr, v.size());
    if constexpr (orv_cdr::is_bulk<T>) {
        if (!v.empty())
            orv_cdr::write_array(cdr, v.data(), static_cast<ACE_CDR::ULong>(v.size()));
    } else {
        for (const auto& e : v)
            marshal(cdr, static_cast<const T&>(e));
    }
    return cdr.good_bit();
}

template <class T, class C, class A>
bool marshal(ACE_OutputCDR& cdr, const std::set<T, C, A>& s)
{
    orv_cdr::write_count(cdr, s.size());
    for (const auto& e : s)
        marshal(cdr, e);
    return cdr.good_bit();
}

template <class K, class V, class C, class A>
bool marshal(ACE_OutputCDR& cdr, const std::map<K, V, C, A>& m)
{
    orv_cdr::write_count(cdr, m.size());
    for (const auto& [key, value] : m) {
        marshal(cdr, key);
        marshal(cdr, value);
    }
    return cdr.good_bit();
}

template <class A, class B>
bool marshal(ACE_OutputCDR& cdr, const std::pair<A, B>& p)
{
    marshal(cdr, p.first);
    marshal(cdr, p.second);
    return cdr.good_bit();
}

template <class T>
    requires orv_has_marshal_member<T>
bool marshal(ACE_OutputCDR& cdr, const T& object)
{
    object.marshal(cdr);
    return cdr.good_bit();
}

// Count, then the elements in place (the vector takes exactly `count` elements
// when the stream holds them). An unreadable count (or a stream that had
// failed before it), or one the stream cannot hold, throws
// std::underflow_error("Invalid ACE_Message_Block contents") and leaves the
// vector as it was.
template <class T, class A>
void demarshal(ACE_InputCDR& cdr, std::vector<T, A>& v, const unsigned& version)
{
    const ACE_CDR::ULong n = orv_cdr::read_count<T>(cdr);
    if constexpr (orv_cdr::is_bulk<T>) {
        if (!orv_cdr::copy_array(cdr, v, n)) {
            v.resize(n);
            if (n != 0)
                orv_cdr::read_array(cdr, v.data(), n);
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        v.resize(n);
        for (ACE_CDR::ULong i = 0; i < n; ++i) {
            bool b = false;
            demarshal(cdr, b);
            v[i] = b;
        }
    } else {
        // Elements the vector holds already are read in place; the others are
        // added one at a time, so that a count the elements do not back up costs
        // no more memory than the elements read. A failed element ends the read.
        if (v.size() > n)
            v.resize(n);
        for (ACE_CDR::ULong i = 0; i < n && cdr.good_bit(); ++i) {
            if (i == v.size())
                v.emplace_back();
            orv_cdr::read_element(cdr, v[i], version);
        }
    }
}

// Count (checked as for the vector), then the elements, inserted one by one.
template <class T, class C, class A>
void demarshal(ACE_InputCDR& cdr, std::set<T, C, A>& s, const unsigned& version)
{
    const ACE_CDR::ULong n = orv_cdr::read_count<T>(cdr);
    s.clear();
    for (ACE_CDR::ULong i = 0; i < n && cdr.good_bit(); ++i) {
        T e{};
        orv_cdr::read_element(cdr, e, version);
        s.insert(std::move(e));
    }
}

// Count, then key and value per entry; a repeated key keeps the later value.
// Throws nothing of its own: the map is emptied, and the reading stops at a
// failed count or entry, leaving the failure in the stream's good state.
template <class K, class V, class C, class A>
void demarshal(ACE_InputCDR& cdr, std::map<K, V, C, A>& m, const unsigned& version)
{
    ACE_CDR::ULong n = 0;
    orv_cdr::need(cdr, 4);
    const bool counted = cdr.read_ulong(n);
    m.clear();
    if (!counted)
        return;
    if (!orv_cdr::fits(cdr, n, orv_cdr::min_size<K>::value + orv_cdr::min_size<V>::value)) {
        orv_cdr::fail(cdr);
        return;
    }
    for (ACE_CDR::ULong i = 0; i < n; ++i) {
        K key{};
        V value{};
        orv_cdr::read_element(cdr, key, version);
        orv_cdr::read_element(cdr, value, version);
        if (!cdr.good_bit())
            return;
        m.insert_or_assign(std::move(key), std::move(value));
    }
}

template <class A, class B>
void demarshal(ACE_InputCDR& cdr, std::pair<A, B>& p, const unsigned& version)
{
    orv_cdr::read_element(cdr, p.first, version);
    orv_cdr::read_element(cdr, p.second, version);
}

template <class T>
    requires orv_has_demarshal_member<T>
void demarshal(ACE_InputCDR& cdr, T& object, const unsigned& version)
{
    object.demarshal(cdr, version);
}

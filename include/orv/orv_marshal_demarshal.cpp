#include "orv/orv_marshal_demarshal.h"

#include <ace/Malloc_Allocator.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Hands out zeroed buffers, so that the pad bytes an output stream skips are 0.
// calloc gets fresh pages from the system already zeroed.
class Zeroing_Allocator final : public ACE_New_Allocator {
public:
    void* malloc(size_t nbytes) override { return std::calloc(nbytes, 1); }
    void* calloc(size_t nbytes, char initial_value) override
    {
        void* p = std::calloc(nbytes, 1);
        if (p != nullptr && initial_value != '\0')
            std::memset(p, initial_value, nbytes);
        return p;
    }
    void* calloc(size_t n_elem, size_t elem_size, char initial_value) override
    {
        return n_elem != 0 && elem_size > SIZE_MAX / n_elem ? nullptr : calloc(n_elem * elem_size, initial_value);
    }
    void free(void* ptr) override { std::free(ptr); }
};

ACE_Allocator* zeroing_allocator()
{
    // Never destroyed: blocks may be released after static destruction began.
    static Zeroing_Allocator* const allocator = new Zeroing_Allocator;
    return allocator;
}

// Hands every block of a measuring stream the same area, grown (to at least twice
// its size) when a block needs more. Only the first area is zeroed: it is the one
// that keeps an output that fits in one block. Areas are freed with the allocator.
class Scratch_Allocator final : public ACE_New_Allocator {
public:
    Scratch_Allocator() = default;
    Scratch_Allocator(const Scratch_Allocator&) = delete;
    Scratch_Allocator& operator=(const Scratch_Allocator&) = delete;
    ~Scratch_Allocator() override
    {
        for (void* area : areas_)
            std::free(area);
    }

    void* malloc(size_t nbytes) override
    {
        if (nbytes <= capacity_ && !areas_.empty())
            return areas_.back();
        const size_t grown = std::max(nbytes, capacity_ > SIZE_MAX / 2 ? capacity_ : 2 * capacity_);
        void* area = areas_.empty() ? std::calloc(grown, 1) : std::malloc(grown);
        if (area == nullptr)
            return nullptr;
        try {
            areas_.push_back(area);
        } catch (...) {
            std::free(area);
            return nullptr;
        }
        capacity_ = grown;
        return area;
    }
    void* calloc(size_t nbytes, char initial_value) override
    {
        void* p = malloc(nbytes);
        if (p != nullptr)
            std::memset(p, initial_value, nbytes);
        return p;
    }
    void* calloc(size_t n_elem, size_t elem_size, char initial_value) override
    {
        return n_elem != 0 && elem_size > SIZE_MAX / n_elem ? nullptr : calloc(n_elem * elem_size, initial_value);
    }
    void free(void*) override {}

private:
    std::vector<void*> areas_;
    size_t capacity_ = 0;
};

// The first block of a measuring stream: outputs up to this size are kept.
constexpr size_t measured_first_block = 16 * 1024;

const std::uint64_t empty_input = 0;

} // namespace

ORV_Output_CDR::ORV_Output_CDR(size_t initial_size)
    : ACE_OutputCDR(initial_size, ACE_CDR::BYTE_ORDER_LITTLE_ENDIAN, zeroing_allocator())
{
}

ORV_Measuring_CDR::ORV_Measuring_CDR()
    : ACE_OutputCDR(measured_first_block, ACE_CDR::BYTE_ORDER_LITTLE_ENDIAN, scratch())
{
}

namespace orv_cdr {

scratch_holder::scratch_holder() : scratch_(std::make_unique<Scratch_Allocator>()) {}

scratch_holder::~scratch_holder() = default;

fixed_output::fixed_output(char* dest, size_t size)
    : ACE_OutputCDR(dest, size, ACE_CDR::BYTE_ORDER_LITTLE_ENDIAN), size_(size)
{
}

void fixed_output::check_filled() const
{
    if (!good_bit())
        ORV_THROW(std::bad_alloc);
    if (begin()->cont() != nullptr || total_length() != size_)
        ORV_THROW(std::logic_error, "the writes gave another byte count than measured");
}

ACE_Message_Block* zeroed_block(size_t size)
{
    auto* block = new ACE_Message_Block(size, ACE_Message_Block::MB_DATA, nullptr, nullptr, zeroing_allocator());
    if (block->size() < size || block->base() == nullptr) {
        block->release();
        ORV_THROW(std::bad_alloc);
    }
    return block;
}

aligned_bytes::aligned_bytes(const char* data, size_t length, size_t alignment)
{
    if (length == 0) {
        data_ = reinterpret_cast<const char*>(&empty_input);
    } else if (reinterpret_cast<std::uintptr_t>(data) % alignment == 0) {
        data_ = data;
    } else {
        copy_ = std::make_unique_for_overwrite<std::uint64_t[]>(length / 8 + 1);
        std::memcpy(copy_.get(), data, length);
        data_ = reinterpret_cast<const char*>(copy_.get());
    }
}

void copy_out(const ACE_OutputCDR& cdr, char* dest)
{
    for (const ACE_Message_Block* mb = cdr.begin(); mb != cdr.end(); mb = mb->cont()) {
        if (mb->length() != 0)
            std::memcpy(dest, mb->rd_ptr(), mb->length());
        dest += mb->length();
    }
}

void fail(ACE_InputCDR& cdr)
{
    cdr.skip_bytes(cdr.length() + 1);
}

void throw_invalid_contents()
{
    ORV_THROW(std::underflow_error, "Invalid ACE_Message_Block contents");
}

} // namespace orv_cdr

ORV_Input_CDR::ORV_Input_CDR(const char* data, size_t length, size_t alignment)
    : orv_cdr::aligned_bytes(data, length, alignment),
      ACE_InputCDR(aligned_data(), length, ACE_CDR::BYTE_ORDER_LITTLE_ENDIAN)
{
}

// --- writers -----------------------------------------------------------------

bool marshal(ACE_OutputCDR& cdr, const std::string& s)
{
    cdr.write_long(static_cast<ACE_CDR::Long>(s.size()));
    if (!s.empty())
        cdr.write_char_array(s.data(), static_cast<ACE_CDR::ULong>(s.size()));
    return cdr.good_bit();
}

bool marshal(ACE_OutputCDR& cdr, const bool& b)
{
    cdr.write_boolean(b);
    return cdr.good_bit();
}

bool marshal(ACE_OutputCDR& cdr, const unsigned& u)
{
    cdr.write_ulong(u);
    return cdr.good_bit();
}

bool marshal(ACE_OutputCDR& cdr, const int& i)
{
    cdr.write_long(i);
    return cdr.good_bit();
}

bool marshal(ACE_OutputCDR& cdr, const float& f)
{
    cdr.write_float(f);
    return cdr.good_bit();
}

bool marshal(ACE_OutputCDR& cdr, const short& s)
{
    cdr.write_short(s);
    return cdr.good_bit();
}

bool marshal(ACE_OutputCDR& cdr, const unsigned short& s)
{
    cdr.write_ushort(s);
    return cdr.good_bit();
}

bool marshal(ACE_OutputCDR& cdr, const double& d)
{
    cdr.write_double(d);
    return cdr.good_bit();
}

// --- readers -----------------------------------------------------------------

bool demarshal(ACE_InputCDR& cdr, std::string& s, const unsigned&)
{
    ACE_CDR::Long n = 0;
    orv_cdr::need(cdr, 4);
    if (!cdr.read_long(n))
        return false;
    if (n == 0) {
        s.clear();
        return cdr.good_bit();
    }
    // A negative count, or one beyond the bytes left, cannot be a string here.
    if (n < 0 || static_cast<size_t>(n) > orv_cdr::bytes_left(cdr)) {
        orv_cdr::fail(cdr);
        return false;
    }
    std::string bytes(static_cast<size_t>(n), '\0');
    if (orv_cdr::read_array(cdr, bytes.data(), static_cast<ACE_CDR::ULong>(n)))
        s = std::move(bytes);
    return cdr.good_bit();
}

bool demarshal(ACE_InputCDR& cdr, bool& b, const unsigned&)
{
    ACE_CDR::Octet o = 0;
    orv_cdr::need(cdr, 1);
    if (cdr.read_octet(o))
        b = o != 0;
    return cdr.good_bit();
}

namespace {

template <class T, class Read>
bool read_value(ACE_InputCDR& cdr, T& target, Read read)
{
    T value{};
    orv_cdr::need(cdr, sizeof(T));
    if ((cdr.*read)(value))
        target = value;
    return cdr.good_bit();
}

} // namespace

bool demarshal(ACE_InputCDR& cdr, unsigned& u, const unsigned&)
{
    return read_value(cdr, u, &ACE_InputCDR::read_ulong);
}

bool demarshal(ACE_InputCDR& cdr, int& i, const unsigned&)
{
    return read_value(cdr, i, &ACE_InputCDR::read_long);
}

bool demarshal(ACE_InputCDR& cdr, float& f, const unsigned&)
{
    return read_value(cdr, f, &ACE_InputCDR::read_float);
}

bool demarshal(ACE_InputCDR& cdr, short& s, const unsigned&)
{
    return read_value(cdr, s, &ACE_InputCDR::read_short);
}

bool demarshal(ACE_InputCDR& cdr, unsigned short& s, const unsigned&)
{
    return read_value(cdr, s, &ACE_InputCDR::read_ushort);
}

bool demarshal(ACE_InputCDR& cdr, double& d, const unsigned&)
{
    return read_value(cdr, d, &ACE_InputCDR::read_double);
}

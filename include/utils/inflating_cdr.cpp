#include "utils/inflating_cdr.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the stream's bytes are copied as they are");

namespace orv_cdr {

inflating_window::inflating_window(size_t capacity)
    : capacity_(std::max<size_t>(64, (capacity + 7) / 8 * 8)),
      bytes_(std::make_unique_for_overwrite<std::uint64_t[]>(capacity_ / 8))
{
}

} // namespace orv_cdr

struct Inflating_CDR::Inflater {
    z_stream z{};
    bool started = false;
    // Where the zlib data come from a piece at a time: the source, its buffer, and the
    // bytes not yet asked of it.
    Input input;
    std::unique_ptr<char[]> buffer;
    size_t buffer_size = 0;
    size_t input_left = 0;
    ~Inflater()
    {
        if (started)
            ::inflateEnd(&z);
    }
};

Inflating_CDR::Inflating_CDR(const char* compressed, size_t compressed_size, size_t size, size_t window)
    : orv_cdr::inflating_window(window),
      ACE_InputCDR(orv_cdr::inflating_window::window(), capacity(), ACE_CDR::BYTE_ORDER_LITTLE_ENDIAN),
      z_(std::make_unique<Inflater>()),
      size_(size)
{
    start_.reset();
    z_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed));
    // zlib counts its input in 32 bits; the packed form's sizes fit.
    z_->z.avail_in = static_cast<uInt>(std::min<size_t>(compressed_size, UINT_MAX));
    state_ = ::inflateInit(&z_->z);
    z_->started = state_ == Z_OK;
}

Inflating_CDR::Inflating_CDR(Input input, size_t compressed_size, size_t size, size_t window, size_t input_buffer)
    : Inflating_CDR(static_cast<const char*>(nullptr), 0, size, window)
{
    Inflater& in = *z_;
    in.input = std::move(input);
    in.buffer_size = std::clamp<size_t>(compressed_size, 1, std::clamp<size_t>(input_buffer, 1, UINT_MAX));
    in.buffer = std::make_unique_for_overwrite<char[]>(in.buffer_size);
    in.input_left = compressed_size;
}

Inflating_CDR::~Inflating_CDR() = default;

bool Inflating_CDR::refill()
{
    Inflater& in = *z_;
    if (in.z.avail_in != 0 || in.input_left == 0)
        return true;
    const size_t n = std::min(in.buffer_size, in.input_left);
    if (!in.input(in.buffer.get(), n)) {
        state_ = Z_DATA_ERROR;
        return false;
    }
    in.input_left -= n;
    in.z.next_in = reinterpret_cast<Bytef*>(in.buffer.get());
    in.z.avail_in = static_cast<uInt>(n);
    return true;
}

int Inflating_CDR::inflate_step()
{
    if (!refill())
        return state_;
    const int rc = ::inflate(&z_->z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END)
        state_ = Z_STREAM_END;
    else if (rc == Z_NEED_DICT)
        state_ = Z_DATA_ERROR;
    else if (rc != Z_OK && rc != Z_BUF_ERROR)
        state_ = rc;
    return rc;
}

size_t Inflating_CDR::inflate_into(char* dest, size_t room)
{
    size_t got = 0;
    while (room != 0 && state_ == Z_OK) {
        const uInt part = static_cast<uInt>(std::min<size_t>(room, UINT_MAX));
        z_stream& z = z_->z;
        z.next_out = reinterpret_cast<Bytef*>(dest);
        z.avail_out = part;
        const int rc = inflate_step();
        const size_t out = part - z.avail_out;
        dest += out;
        got += out;
        room -= out;
        if (rc == Z_BUF_ERROR)
            state_ = Z_DATA_ERROR; // no progress with room left: the data were cut short
    }
    inflated_ += got;
    return got;
}

void Inflating_CDR::restart_window()
{
    char* at = window() + inflated_ % 8;
    start_.rd_ptr(at);
    start_.wr_ptr(at);
}

void Inflating_CDR::fill(size_t n)
{
    const size_t have = length();
    if (have >= n || state_ != Z_OK || pending() == 0)
        return;
    // The unread bytes go to the window's start, at the same distance past a
    // multiple of 8 as they lie in the stream, so that reads align as they would.
    char* const base = window();
    char* const rd = start_.rd_ptr();
    char* const to = base + size_t(rd - base) % 8;
    if (to != rd) {
        std::memmove(to, rd, have);
        start_.rd_ptr(to);
        start_.wr_ptr(to + have);
    }
    char* const wr = start_.wr_ptr();
    const size_t room = std::min(capacity() - size_t(wr - base), pending());
    start_.wr_ptr(wr + inflate_into(wr, room));
}

bool Inflating_CDR::read(char* dest, size_t bytes, size_t align)
{
    fill(align);
    const size_t pad = (align - size_t(start_.rd_ptr() - window()) % align) % align;
    if (pad > length() || pad + bytes > length() + pending()) {
        skip_bytes(length() + 1); // fails the stream
        return false;
    }
    start_.rd_ptr(pad);
    const size_t first = std::min(bytes, length());
    std::memcpy(dest, start_.rd_ptr(), first);
    start_.rd_ptr(first);
    if (first == bytes)
        return true;
    // The window is empty: the rest comes straight from the inflater.
    const size_t rest = bytes - first;
    const bool whole = inflate_into(dest + first, rest) == rest;
    restart_window();
    if (!whole)
        skip_bytes(1);
    return whole;
}

int Inflating_CDR::finish()
{
    while (state_ == Z_OK && pending() != 0)
        inflate_into(window(), std::min(capacity(), pending()));
    restart_window();
    // Output full: the data may still hold their end and check value, or more bytes.
    while (state_ == Z_OK) {
        z_stream& z = z_->z;
        z.next_out = reinterpret_cast<Bytef*>(window());
        z.avail_out = 0;
        if (inflate_step() == Z_BUF_ERROR)
            state_ = Z_BUF_ERROR;
    }
    return state_ == Z_STREAM_END ? Z_OK : state_;
}

namespace orv_cdr {

void fetch(ACE_InputCDR& cdr, size_t n)
{
    if (auto* in = dynamic_cast<Inflating_CDR*>(&cdr))
        in->fill(n);
}

size_t pending(const ACE_InputCDR& cdr)
{
    const auto* in = dynamic_cast<const Inflating_CDR*>(&cdr);
    return in != nullptr ? in->pending() : 0;
}

bool read_pieces(ACE_InputCDR& cdr, char* dest, size_t bytes, size_t align)
{
    return static_cast<Inflating_CDR&>(cdr).read(dest, bytes, align);
}

} // namespace orv_cdr

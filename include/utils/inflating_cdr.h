// An input CDR stream over zlib data that inflates as it is read, and the read
// helpers every reader uses so that it works on such a stream as on one that holds
// all its bytes.
//
// Inflating_CDR holds a window of the plain stream, not the whole of it: each read
// helper below first asks the stream to bring the bytes it needs into the window
// (orv_cdr::need), and array reads larger than the window are filled piece by piece
// straight from the inflater. A reader that calls the ACE stream's own read
// functions calls orv_cdr::need before them, and checks counts against
// orv_cdr::bytes_left, not ACE's length(), which counts the window only.
//
// The zlib data lie in memory, or come a piece at a time from an input function
// (a file, say) through an input buffer of bounded size: then neither the plain stream
// nor the compressed one is ever whole in memory.
//
// Offsets and alignment count from the plain stream's first byte, as for
// ORV_Input_CDR. The stream is little-endian.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

namespace orv_cdr {

// Holds the window's bytes before the ACE stream that reads them is built.
class inflating_window {
protected:
    explicit inflating_window(size_t capacity);
    char* window() const { return reinterpret_cast<char*>(bytes_.get()); }
    size_t capacity() const { return capacity_; }

private:
    size_t capacity_;
    std::unique_ptr<std::uint64_t[]> bytes_;
};

} // namespace orv_cdr

class Inflating_CDR final : private orv_cdr::inflating_window, public ACE_InputCDR {
public:
    // The window's size when none is given.
    static constexpr size_t default_window = 16 * 1024;
    // The input buffer's size when none is given.
    static constexpr size_t default_input_buffer = 128 * 1024;
    // Puts the next `n` bytes of the zlib data into `dest`; false when they cannot be
    // had (the source ends or fails).
    using Input = std::function<bool(char* dest, size_t n)>;

    // Reads the plain stream of `size` bytes that the zlib data `compressed`
    // (compressed_size bytes, kept alive by the caller) inflate to, through a window of
    // `window` bytes (rounded up to a multiple of 8, at least 64). A stream that
    // inflates to fewer bytes ends early (its reads fail there); bytes beyond `size`
    // are never read. A failure to start zlib shows in finish().
    Inflating_CDR(const char* compressed, size_t compressed_size, size_t size, size_t window = default_window);
    // As above for zlib data of compressed_size bytes that `input` gives, at most
    // `input_buffer` bytes (at least 1) at a time, into a buffer of that size, or of
    // compressed_size bytes where that is less. Data that cannot be had count as cut
    // short (Z_DATA_ERROR).
    Inflating_CDR(Input input, size_t compressed_size, size_t size, size_t window = default_window,
                  size_t input_buffer = default_input_buffer);
    ~Inflating_CDR() override;
    Inflating_CDR(const Inflating_CDR&) = delete;
    Inflating_CDR& operator=(const Inflating_CDR&) = delete;

    // Makes the window hold at least `n` bytes past the read position (n at most
    // the window's size less 16), fewer only where the stream ends or fails.
    void fill(size_t n);
    // Bytes of the plain stream not yet inflated into the window (counted against
    // the size given, whatever the data hold).
    size_t pending() const { return size_ - inflated_; }
    // Reads `bytes` bytes into dest, after skipping to a multiple of `align`;
    // fails the stream, taking nothing, when the bytes left cannot hold them.
    bool read(char* dest, size_t bytes, size_t align);

    // Ends the reading: inflates whatever is left and returns the result zlib's
    // uncompress would give for the whole data and an output of `size` bytes
    // (size > 0): Z_OK when the data end, with a good check value, at most `size`
    // bytes in (then inflated() tells how many); Z_BUF_ERROR when they go on past
    // `size` bytes; Z_DATA_ERROR when they are damaged or cut short; Z_MEM_ERROR
    // when zlib could not start.
    int finish();
    // Bytes inflated so far.
    size_t inflated() const { return inflated_; }

private:
    // Gives zlib the next piece of input where it has used up what it had; false,
    // with the stream failed, where the input cannot give it.
    bool refill();
    // One call of zlib's inflate, with input brought in first where it needs some.
    int inflate_step();
    // Inflates up to `room` bytes into dest; returns how many came.
    size_t inflate_into(char* dest, size_t room);
    // The window's read position for the stream's next byte, with the window empty.
    void restart_window();

    struct Inflater;
    std::unique_ptr<Inflater> z_;
    size_t size_;
    size_t inflated_ = 0;
    // Z_OK while more can come, Z_STREAM_END at the data's end, else the error.
    int state_;
};

namespace orv_cdr {

// Brings at least `n` bytes into the window of a stream that inflates as it is read;
// does nothing for other streams, which hold all their bytes.
void fetch(ACE_InputCDR& cdr, size_t n);

// Makes the next value of up to `n` bytes (and the pad before it) readable with the
// stream's own functions.
inline void need(ACE_InputCDR& cdr, size_t n)
{
    if (cdr.length() < n + 7) [[unlikely]]
        fetch(cdr, n + 7);
}

// Bytes the stream holds beyond its window (0 for a stream that holds them all).
size_t pending(const ACE_InputCDR& cdr);

// Bytes the stream can still give.
inline size_t bytes_left(const ACE_InputCDR& cdr)
{
    return cdr.length() + pending(cdr);
}

// True when `count` elements of at least `element_size` bytes each can still be
// in the stream.
inline bool fits(const ACE_InputCDR& cdr, size_t count, size_t element_size)
{
    return count <= cdr.length() / element_size || count <= bytes_left(cdr) / element_size;
}

// Reads `bytes` bytes aligned to `align` from a stream that inflates as it is read.
bool read_pieces(ACE_InputCDR& cdr, char* dest, size_t bytes, size_t align);

// Element types that are read and written as one array.
template <class T>
inline constexpr bool is_bulk = std::is_same_v<T, float> || std::is_same_v<T, double> ||
                                std::is_same_v<T, unsigned> || std::is_same_v<T, int> ||
                                std::is_same_v<T, short> || std::is_same_v<T, unsigned short>;

// Reads n values into x, as the stream's array readers do: all of them, or none and
// the stream failed.
template <class T>
bool read_array(ACE_InputCDR& cdr, T* x, ACE_CDR::ULong n)
{
    static_assert(is_bulk<T> || std::is_same_v<T, char>);
    const size_t bytes = size_t(n) * sizeof(T);
    if (n != 0 && cdr.length() < bytes + sizeof(T) - 1 && pending(cdr) != 0)
        return read_pieces(cdr, reinterpret_cast<char*>(x), bytes, sizeof(T));
    if constexpr (std::is_same_v<T, float>)
        return cdr.read_float_array(x, n);
    else if constexpr (std::is_same_v<T, double>)
        return cdr.read_double_array(x, n);
    else if constexpr (std::is_same_v<T, unsigned>)
        return cdr.read_ulong_array(x, n);
    else if constexpr (std::is_same_v<T, int>)
        return cdr.read_long_array(x, n);
    else if constexpr (std::is_same_v<T, short>)
        return cdr.read_short_array(x, n);
    else if constexpr (std::is_same_v<T, unsigned short>)
        return cdr.read_ushort_array(x, n);
    else
        return cdr.read_char_array(x, n);
}

} // namespace orv_cdr

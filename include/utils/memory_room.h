// Whether a need for memory can be met: the process's address-space limit less what it
// maps now, and the memory the machine has available for new work. Readers ask before
// they allocate what their input declares, so that input which cannot be held is
// refused with its figures instead of failing in, or after, a huge allocation.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

// Needs up to this many bytes are not measured against the system's figures (which
// cost a read of /proc each): they are held, or refused by their allocation, as any other.
inline constexpr std::uint64_t small_memory_need = std::uint64_t{16} << 20;

// Bytes the process can still map: its address-space limit less what it maps now;
// unlimited without a limit.
std::uint64_t address_space_left();

// Memory the machine has available for new work (MemAvailable); unlimited when unknown.
std::uint64_t memory_available();

// "4.0 GiB (4276224000 bytes)"
std::string size_text(std::uint64_t bytes);

// a + b bytes; the largest count when the sum does not fit in 64 bits.
std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b);

// What the process may take now, by the smaller of the two figures:
// "this process may still take: <size>", or "the machine has available: <size>" when
// that figure is the smaller one (or the two are equal).
std::string memory_room_text();

// The room one reader has found for its needs. A need is the most the reader will hold
// at once, what it holds already included. A need above small_memory_need is measured:
// the room is the system's figures now plus what the reader holds (`held`, which the
// figures count as taken), so the room as it was before the reader took any. A room
// measured never grows: memory the process took besides lowers it, memory it gave back
// does not raise it.
//
// A need is not measured again while it stays within the room and within a quarter more
// than the need last measured and found room for: a reader whose need grows step by step
// reads /proc a number of times that grows with the logarithm of its need, and memory
// the process takes besides is told by the next measurement.
class Memory_Room {
public:
    // Empty when `needed` bytes can be held, `held` of them held already; else what is
    // short, with its figure (the room, what is held counted in): "this process may still
    // take: <size>", or "the machine has available: <size>" when that figure is the
    // smaller one (or the two are equal).
    std::string shortfall(std::uint64_t needed, std::uint64_t held = 0);

private:
    // The least room each figure was found to give; unlimited before a measurement.
    std::uint64_t mappable_ = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t available_ = std::numeric_limits<std::uint64_t>::max();
    // The last need a measurement found room for; 0 before any.
    std::uint64_t passed_ = 0;
};

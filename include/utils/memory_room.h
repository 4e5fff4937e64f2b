// Whether a need for memory can be met: the process's address-space limit less what it
// maps now, and the memory the machine has available for new work. Readers ask before
// they allocate what their input declares, so that input which cannot be held is
// refused with its figures instead of failing in, or after, a huge allocation.
#pragma once

#include <cstdint>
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

// The room one reader has found for its needs. A need above small_memory_need is
// measured, unless an earlier measurement found room for it: a reader whose needs grow
// step by step reads /proc only when a need exceeds the room found last.
class Memory_Room {
public:
    // Empty when `needed` bytes can be held; else what is short, with its figure:
    // "this process may still take: <size>", or "the machine has available: <size>"
    // when that figure is the smaller one (or the two are equal).
    std::string shortfall(std::uint64_t needed);

private:
    std::uint64_t room_ = small_memory_need;
};

// Helpers for tests that compare CDR streams with byte fixtures.
#pragma once

#include <ace/CDR_Stream.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "orv/orv_marshal_demarshal.h"

namespace orv_test {

using Bytes = std::vector<std::uint8_t>;

// Everything written to the stream, as one byte vector.
inline Bytes cdr_bytes(const ACE_OutputCDR& cdr)
{
    Bytes out(cdr.total_length());
    orv_cdr::copy_out(cdr, reinterpret_cast<char*>(out.data()));
    return out;
}

// "03 00 00 00 61" -> {3, 0, 0, 0, 0x61}; spaces are ignored.
inline Bytes hex(std::string_view text)
{
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\n')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

// Printable form of a byte vector for failure messages.
inline std::string to_hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The bytes compressed with zlib's compress.
inline Bytes deflate(const Bytes& plain)
{
    uLongf n = compressBound(plain.size());
    Bytes out(n);
    EXPECT_EQ(compress(out.data(), &n, plain.data(), plain.size()), Z_OK);
    out.resize(n);
    return out;
}

} // namespace orv_test

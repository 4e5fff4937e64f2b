// One regular-expression match: the pattern is compiled for the call, run once on the
// whole text from its start, and released before returning; nothing is cached.
//
// The engine runs without options: case-sensitive, bytes not UTF-8, "^" and "$" refer to
// the whole text ("$" also before a final newline), "." does not match a newline. A
// pattern that does not compile, and any failure of the engine (match or depth limit,
// memory), count as no match; nothing throws.
//
// Header-only, so that code outside the library can share it by linking PCRE2 alone.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv::regex_once {

namespace detail {

struct code_free {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct match_data_free {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

} // namespace detail

// Room for the whole match and 29 groups; a match with more groups still matches but
// reports no group.
inline constexpr uint32_t group_pairs = 30;

// Whether the pattern matches the text. With groups given, a match appends the text of
// every capture group that took part in it, in group order (a group that matched the
// empty text gives an empty entry, a group of an alternative that did not match gives
// none); the whole match is never appended and groups is not cleared first.
inline bool match(const std::string& text, const std::string& pattern, std::vector<std::string>* groups = nullptr)
{
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    const std::unique_ptr<pcre2_code, detail::code_free> code(pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &error, &error_offset, nullptr));
    if (!code)
        return false;
    const std::unique_ptr<pcre2_match_data, detail::match_data_free> data(
        pcre2_match_data_create(groups ? group_pairs : 1, nullptr));
    if (!data)
        return false;
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                               data.get(), nullptr);
    if (rc < 0)
        return false;
    if (!groups)
        return true;
    // rc 0: a match whose offsets did not fit; it reports no group.
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
    for (int group = 1; group < rc; ++group) {
        const PCRE2_SIZE start = offsets[2 * group];
        const PCRE2_SIZE end = offsets[2 * group + 1];
        if (start == PCRE2_UNSET || end < start)
            continue;
        groups->emplace_back(text, start, end - start);
    }
    return true;
}

// Why the pattern does not compile ("missing closing parenthesis at offset 5"), or ""
// when it compiles.
inline std::string compile_error(const std::string& pattern)
{
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    const std::unique_ptr<pcre2_code, detail::code_free> code(pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &error, &error_offset, nullptr));
    if (code)
        return {};
    PCRE2_UCHAR message[256] = {};
    if (pcre2_get_error_message(error, message, sizeof message) < 0)
        return "invalid pattern at offset " + std::to_string(error_offset);
    return reinterpret_cast<const char*>(message) + std::string(" at offset ") + std::to_string(error_offset);
}

} // namespace orv::regex_once

// Names of configuration sections and keys, file kinds and file names of the store.
//
// Every name is a constant of type orv_keys::Key, grouped by the module or class
// whose configuration block it belongs to:
//
//     conf.getFloat(orv_keys::offset_core::global, orv_keys::offset_core::max_delta_V);
//     const std::string path = dir + "/" + orv_keys::fs::vehicle_classes_conf;
//
// The constants are constant-initialised (no code runs to build them), so they may be
// used from the static initialisers of any other unit. A Key converts to std::string
// and std::string_view, joins with std::string and C strings through operator+ and
// compares with any text. The whole table, in order, is orv_keys::all_keys.
//
// The names themselves are listed in orv_conf_keys.def.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace orv_keys {

// A constant text with static storage and a terminating NUL.
class Key {
public:
    template <std::size_t N>
    consteval explicit Key(const char (&text)[N]) noexcept : text_(text), size_(N - 1)
    {
    }
    // text must have static storage and text[size] must be NUL.
    consteval explicit Key(const char* text, std::size_t size) noexcept : text_(text), size_(size) {}

    constexpr const char* c_str() const noexcept { return text_; }
    constexpr std::size_t size() const noexcept { return size_; }
    constexpr std::string_view view() const noexcept { return {text_, size_}; }
    std::string str() const { return std::string(text_, size_); }

    operator std::string() const { return str(); }
    constexpr operator std::string_view() const noexcept { return view(); }

    friend std::string operator+(std::string a, const Key& b) { return std::move(a.append(b.view())); }
    friend std::string operator+(const Key& a, const std::string& b) { return a.str().append(b); }
    friend std::string operator+(const char* a, const Key& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const Key& a, const char* b) { return a.str().append(b); }
    friend std::string operator+(const Key& a, const Key& b) { return a.str().append(b.view()); }

    friend constexpr bool operator==(const Key& a, const Key& b) noexcept { return a.view() == b.view(); }
    friend constexpr bool operator==(const Key& a, std::string_view b) noexcept { return a.view() == b; }

    friend std::ostream& operator<<(std::ostream& os, const Key& k) { return os << k.view(); }

private:
    const char* text_;
    std::size_t size_;
};

namespace detail {

consteval std::size_t joined_size(std::initializer_list<std::string_view> parts)
{
    std::size_t n = 0;
    for (std::string_view p : parts)
        n += p.size();
    return n;
}

// Storage of a text built from other constants at compile time.
template <std::size_t N>
struct Joined {
    char text[N + 1]{};

    consteval Joined(std::initializer_list<std::string_view> parts)
    {
        std::size_t at = 0;
        for (std::string_view p : parts)
            for (char c : p)
                text[at++] = c;
        text[at] = '\0';
    }
    consteval Key key() const { return Key(text, N); }
};

} // namespace detail

#define ORV_KEY(block, name, text)                                                                 \
    namespace block {                                                                              \
    inline constexpr ::orv_keys::Key name{text};                                                   \
    }
#define ORV_KEY_JOIN(block, name, ...)                                                             \
    namespace block {                                                                              \
    inline constexpr ::orv_keys::detail::Joined<::orv_keys::detail::joined_size({__VA_ARGS__})>    \
        name##_storage_{{__VA_ARGS__}};                                                            \
    inline constexpr ::orv_keys::Key name = name##_storage_.key();                                 \
    }
#include "orv/orv_conf_keys.def"
#undef ORV_KEY
#undef ORV_KEY_JOIN

// Every constant above, in declaration order.
inline constexpr Key all_keys[] = {
#define ORV_KEY(block, name, text) block::name,
#define ORV_KEY_JOIN(block, name, ...) block::name,
#include "orv/orv_conf_keys.def"
#undef ORV_KEY
#undef ORV_KEY_JOIN
};

static_assert(std::size(all_keys) == 575);

} // namespace orv_keys

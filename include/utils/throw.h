// Every exception the library throws carries the source file and line of its throw.
//
//   ORV_THROW(std::invalid_argument, "int Convert::str2int(const std::string&)");
//
// throws an object of a class derived from both the named exception type and
// orv::throw_location, so callers still catch it as the standard type, and the
// viewer's exception report can ask for where it came from with throw_site().
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace orv {

class throw_location {
public:
    throw_location(const char* file, int line) noexcept : file_(file), line_(line) {}
    virtual ~throw_location() = default;
    const char* file() const noexcept { return file_; }
    int line() const noexcept { return line_; }

private:
    const char* file_;
    int line_;
};

template <class E>
class located final : public E, public throw_location {
public:
    template <class... Args>
    located(const char* file, int line, Args&&... args)
        : E(std::forward<Args>(args)...), throw_location(file, line)
    {
    }
};

// File and line of an exception thrown through ORV_THROW; null file when unknown.
inline const throw_location* throw_site(const std::exception& e) noexcept
{
    return dynamic_cast<const throw_location*>(&e);
}

template <class E, class... Args>
[[noreturn]] inline void throw_at(const char* file, int line, Args&&... args)
{
    throw located<E>(file, line, std::forward<Args>(args)...);
}

} // namespace orv

// Throws E constructed from the remaining arguments (none for types such as
// std::bad_alloc), recording file and line.
#define ORV_THROW(E, ...) ::orv::throw_at<E>(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

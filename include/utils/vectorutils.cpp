#include "utils/vectorutils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace vu {

std::vector<float> operator+(const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t n = std::min(a.size(), b.size());
    std::vector<float> c(n);
    for (size_t i = 0; i < n; ++i)
        c[i] = a[i] + b[i];
    return c;
}

std::vector<float> operator*(const std::vector<float>& v, const double& factor)
{
    std::vector<float> c(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        c[i] = static_cast<float>(static_cast<double>(v[i]) * factor);
    return c;
}

std::vector<float> operator*(const std::vector<float>& v, const unsigned& factor)
{
    return v * static_cast<double>(factor);
}

std::vector<float> lagged_difference(const std::vector<float>& a, const std::vector<float>& b, const int& lag)
{
    // Widened before negating, so that the most negative lag does not overflow.
    const int64_t wide = lag;
    const size_t p = static_cast<size_t>(std::min<int64_t>(wide < 0 ? -wide : 0, static_cast<int64_t>(a.size())));
    const size_t q = static_cast<size_t>(std::min<int64_t>(wide > 0 ? wide : 0, static_cast<int64_t>(b.size())));
    const size_t n = std::min(a.size() - p, b.size() - q);
    std::vector<float> d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = a[i + p] - b[i + q];
    return d;
}

float max(const std::vector<float>& v)
{
    if (v.empty())
        return 0.0f;
    float m = v.front();
    for (const float x : v)
        if (x > m)
            m = x;
    return m;
}

float min(const std::vector<float>& v)
{
    if (v.empty())
        return 0.0f;
    float m = v.front();
    for (const float x : v)
        if (x < m)
            m = x;
    return m;
}

std::pair<float, unsigned> min_with_index(const std::vector<float>& v, const unsigned& from, const unsigned& to)
{
    const size_t end = std::min<size_t>(v.size(), to);
    if (from >= end)
        return {0.0f, 2147483647u};
    float m = v[from];
    unsigned at = from;
    for (size_t i = from + 1; i < end; ++i) {
        if (v[i] < m) {
            m = v[i];
            at = static_cast<unsigned>(i);
        }
    }
    return {m, at};
}

std::vector<float> slice(const std::vector<float>& v, const unsigned& from, const unsigned& to)
{
    const size_t end = std::min<size_t>(v.size(), to);
    if (from >= end)
        return {};
    return std::vector<float>(v.begin() + from, v.begin() + static_cast<std::ptrdiff_t>(end));
}

std::string join(const std::vector<float>& v, const std::string& separator)
{
    // std::to_chars in general format with precision 6 writes what a default output
    // stream writes for a float (printf's %g), without the stream's overhead.
    std::string text;
    text.reserve(v.size() * (8 + separator.size()));
    char buffer[32];
    for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0)
            text += separator;
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, v[i], std::chars_format::general, 6);
        text.append(buffer, result.ptr);
    }
    return text;
}

std::string join(const std::vector<std::string>& v, const std::string& separator)
{
    std::string text;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0)
            text += separator;
        text += v[i];
    }
    return text;
}

namespace {

// Runs of samples for which `in` holds, as closed index intervals. A run starts at a
// sample that is in after one that is `out`, and ends before a sample that is out
// when the sample before that is a number.
template <class In, class Out>
Intervals<unsigned> runs(const std::vector<float>& v, In in, Out out)
{
    Intervals<unsigned> result;
    if (v.empty())
        return result;
    bool open = in(v[0]);
    unsigned start = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        const float previous = v[i - 1];
        if (open) {
            if (out(v[i]) && !std::isnan(previous)) {
                result.add(Intrvl<unsigned>(start, static_cast<unsigned>(i - 1)));
                open = false;
            }
        } else if (out(previous) && in(v[i])) {
            open = true;
            start = static_cast<unsigned>(i);
        }
    }
    if (open)
        result.add(Intrvl<unsigned>(start, static_cast<unsigned>(v.size() - 1)));
    return result;
}

} // namespace

Intervals<unsigned> intervals_below(const std::vector<float>& v, const float& threshold, const float& offset)
{
    const auto below = [&](float x) { return x - offset < threshold; };
    return runs(v, below, [&](float x) { return !below(x); });
}

Intervals<unsigned> intervals_above(const std::vector<float>& v, const float& level, const float& offset)
{
    return runs(v, [&](float x) { return x - offset > level; }, [&](float x) { return x - offset <= level; });
}

std::vector<float> moving_average(const std::vector<float>& x, const int& n, const bool& exclude_centre)
{
    if (n == 0 || x.empty())
        return x;
    const long long size = static_cast<long long>(x.size());
    const long long half = n < 0 ? -static_cast<long long>(n) : n;
    const float divisor = static_cast<float>(exclude_centre ? 2 * half : 2 * half + 1);
    std::vector<float> result;
    result.reserve(x.size());
    for (long long i = 0; i < size; ++i) {
        float sum = 0.0f;
        for (long long j = i - half; j <= i + half; ++j) {
            if (exclude_centre && j == i)
                continue;
            sum += x[static_cast<size_t>(j < 0 ? 0 : j >= size ? size - 1 : j)];
        }
        result.push_back(sum / divisor);
    }
    return result;
}

} // namespace vu

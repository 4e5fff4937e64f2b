// Small free functions over sample vectors.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "utils/intervals.h"
#include "utils/throw.h"

namespace vu {

// Element-wise sum over the length of the shorter vector.
std::vector<float> operator+(const std::vector<float>& a, const std::vector<float>& b);

// Copies with every element multiplied by the factor, each product formed in double
// precision and rounded to float once.
std::vector<float> operator*(const std::vector<float>& v, const double& factor);
std::vector<float> operator*(const std::vector<float>& v, const unsigned& factor);

// a[i + p] - b[i + q] for as long as both vectors have elements, where a negative lag
// skips p = -lag leading elements of a and a positive lag skips q = lag of b.
std::vector<float> lagged_difference(const std::vector<float>& a, const std::vector<float>& b, const int& lag);

// Largest / smallest element, 0 for an empty vector. The first element is the starting
// value and only a strictly greater (smaller) element replaces it, so a NaN in first
// place is returned and a NaN later on is skipped.
float max(const std::vector<float>& v);
float min(const std::vector<float>& v);

// The smallest element of v over positions [from, min(size, to)) and its position; of
// equal values the first wins. An empty range gives (0, 2147483647).
std::pair<float, unsigned> min_with_index(const std::vector<float>& v, const unsigned& from, const unsigned& to);

// The elements with from <= index < to; to may lie beyond the end.
std::vector<float> slice(const std::vector<float>& v, const unsigned& from, const unsigned& to);

// The elements as a default output stream writes them (floats: six significant digits,
// %g style), with the separator between neighbours only.
std::string join(const std::vector<float>& v, const std::string& separator);
std::string join(const std::vector<std::string>& v, const std::string& separator);

// Runs of indices where v[i] - offset < threshold, as closed index intervals
// [first, last] appended in ascending order.
Intervals<unsigned> intervals_below(const std::vector<float>& v, const float& threshold, const float& offset);

// Runs of indices where v[i] - offset > level, as closed index intervals [first, last]
// appended in ascending order. A sample that is not a number never starts or ends a
// run by itself: inside a run it and the sample after it continue the run, outside a
// run neither of them starts one.
Intervals<unsigned> intervals_above(const std::vector<float>& v, const float& level, const float& offset);

// The centred moving average over 2n + 1 elements (2n when the centre is left
// out); positions before the start take x[0], positions past the end the last
// element. Sums are accumulated in float in index order. n = 0 gives a copy.
std::vector<float> moving_average(const std::vector<float>& x, const int& n, const bool& exclude_centre);

// The piecewise-linear function through (abscissae[i], values[i]) at x, held at
// the end values outside [abscissae.front(), abscissae.back()]. At an inner knot
// the segment on its left is taken. Fewer than two points, lists of different
// length or abscissae that do not strictly increase throw
// std::invalid_argument("vu::irregular_interpolation()"). Abscissa differences
// are taken in X (so unsigned sample indexes subtract exactly) and divided in
// floating point.
template <class X>
float irregular_interpolation(const X& x, const std::vector<X>& abscissae, const std::vector<float>& values)
{
    const size_t n = abscissae.size();
    if (n < 2 || values.size() != n)
        ORV_THROW(std::invalid_argument, "vu::irregular_interpolation()");
    for (size_t i = 1; i < n; ++i)
        if (!(abscissae[i] > abscissae[i - 1]))
            ORV_THROW(std::invalid_argument, "vu::irregular_interpolation()");
    if (x < abscissae.front())
        return values.front();
    if (x > abscissae.back())
        return values.back();
    size_t i = 0;
    while (i + 2 < n && !(abscissae[i] <= x && x <= abscissae[i + 1]))
        ++i;
    const float dx = static_cast<float>(X(x - abscissae[i]));
    const float span = static_cast<float>(X(abscissae[i + 1] - abscissae[i]));
    return values[i] + (values[i + 1] - values[i]) * dx / span;
}

} // namespace vu

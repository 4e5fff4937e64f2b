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

// A copy with k added to every element (unsigned arithmetic): channel indexes counted
// from 0 shown from 1 with k = 1.
std::vector<unsigned> operator+(const std::vector<unsigned>& v, const unsigned& k);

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

namespace detail {

// The abscissae and values irregular_interpolation can use; throws when they are not.
template <class X>
void check_polyline(const std::vector<X>& abscissae, const std::vector<float>& values)
{
    const size_t n = abscissae.size();
    if (n < 2 || values.size() != n)
        ORV_THROW(std::invalid_argument, "vu::irregular_interpolation()");
    for (size_t i = 1; i < n; ++i)
        if (!(abscissae[i] > abscissae[i - 1]))
            ORV_THROW(std::invalid_argument, "vu::irregular_interpolation()");
}

// The polyline's value at x on segment i, or the end value beyond the abscissae.
template <class X>
float polyline_at(const X& x, const size_t& i, const std::vector<X>& abscissae, const std::vector<float>& values)
{
    const size_t n = abscissae.size();
    if (x < abscissae[0])
        return values[0];
    if (x > abscissae[n - 1])
        return values[n - 1];
    const long double dx = static_cast<long double>(X(x - abscissae[i]));
    const long double span = static_cast<long double>(X(abscissae[i + 1] - abscissae[i]));
    return static_cast<float>(values[i] + (static_cast<long double>(values[i + 1]) - values[i]) * dx / span);
}

} // namespace detail

// The value at x of the polyline through (abscissae[i], values[i]); the abscissae
// (float or unsigned) must be at least two, strictly increasing and as many as the
// values, else std::invalid_argument("vu::irregular_interpolation()"). Outside the
// abscissae the end value holds; on an inner abscissa the segment to its left is taken.
// Differences of abscissae are formed in their own type, the rest in extended precision.
template <class X>
float irregular_interpolation(const X& x, const std::vector<X>& abscissae, const std::vector<float>& values)
{
    detail::check_polyline(abscissae, values);
    const size_t n = abscissae.size();
    size_t i = 0;
    if (x >= abscissae[0] && x <= abscissae[n - 1])
        while (i < n - 2 && (abscissae[i] > x || abscissae[i + 1] < x))
            ++i;
    return detail::polyline_at(x, i, abscissae, values);
}

// irregular_interpolation at each of xs, with the same results and the same refusal
// (also for no xs). The segment found for one x is where the search for the next one
// starts, so ascending xs cost one pass over the abscissae in all; an x below the one
// before it searches from the start.
template <class X>
std::vector<float> irregular_interpolation(const std::vector<X>& xs, const std::vector<X>& abscissae,
                                           const std::vector<float>& values)
{
    detail::check_polyline(abscissae, values);
    const size_t n = abscissae.size();
    std::vector<float> result(xs.size());
    size_t i = 0;
    X previous = abscissae[0];
    for (size_t k = 0; k < xs.size(); ++k) {
        const X& x = xs[k];
        if (x >= abscissae[0] && x <= abscissae[n - 1]) {
            if (x < previous)
                i = 0;
            while (i < n - 2 && (abscissae[i] > x || abscissae[i + 1] < x))
                ++i;
            previous = x;
        }
        result[k] = detail::polyline_at(x, i, abscissae, values);
    }
    return result;
}

} // namespace vu

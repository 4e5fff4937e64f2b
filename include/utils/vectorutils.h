// Small free functions over sample vectors.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "utils/intervals.h"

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

} // namespace vu

// Singular value decomposition of a float matrix (Householder bidiagonalisation followed
// by implicit-shift QR iterations) and least-squares solution from it.
//
// A matrix is a vector of rows, element [i][j] in row i and column j. Nothing is resized:
// the caller provides every output at its full size; sizes are not checked.
#pragma once

#include <cstdint>
#include <vector>

// sqrt(a^2 + b^2) without destructive overflow or underflow.
float pythag(const float& a, const float& b);

// Factors the m x n matrix a (m rows of at least n columns) as U·diag(w)·V^T: a is
// replaced by U (m x n), w (at least n elements) receives the singular values, v (at
// least n x n) receives V itself, not its transpose. The singular values come out
// non-negative and unsorted, in the order of the columns of U and V. Throws
// std::runtime_error "no convergence in 30 svdcmp iterations" when a singular value does
// not split off within 30 passes; a, w and v then hold intermediate values.
void svdcmp(std::vector<std::vector<float>>& a, int32_t m, int32_t n, std::vector<float>& w,
            std::vector<std::vector<float>>& v);

// Least-squares solution x (at least n elements) of A·x = b (m elements) from the factors
// of svdcmp. A singular value of exactly 0 drops its component, so zeroing the small ones
// beforehand gives the minimum-norm solution of the truncated problem.
void svbksb(const std::vector<std::vector<float>>& u, const std::vector<float>& w,
            const std::vector<std::vector<float>>& v, int32_t m, int32_t n, const std::vector<float>& b,
            std::vector<float>& x);

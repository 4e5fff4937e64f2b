// LU decomposition of a square float matrix by Crout's method with implicit partial
// pivoting, and the solution of linear systems with it.
//
// A matrix is a vector of rows, element [i][j] in row i and column j. Errors are thrown
// as a bare `const char*` holding the message.
#pragma once

#include <cstdint>
#include <vector>

class LUdcmp {
public:
    // Decomposes a copy of a (its number of rows is the order n; every row must hold at
    // least n elements). Throws "Singular matrix in LUdcmp" when a row is entirely zero.
    // A zero pivot in a matrix without a zero row is replaced by a tiny value and kept.
    explicit LUdcmp(const std::vector<std::vector<float>>& a);

    // Solves A·x = b. b and x must both have n elements, else throws "LUdcmp::solve bad
    // sizes" with x unchanged. b and x may be the same vector.
    void solve(const std::vector<float>& b, std::vector<float>& x) const;

    uint32_t n() const { return n_; }
    // Strict lower triangle L (unit diagonal implied), upper triangle with the diagonal U,
    // both of the row-permuted matrix.
    const std::vector<std::vector<float>>& lu() const { return lu_; }
    // indx()[k] is the row exchanged with row k at step k (k itself when none).
    const std::vector<uint32_t>& indx() const { return indx_; }
    // +1 or -1: the parity of the row exchanges.
    double d() const { return d_; }

private:
    uint32_t n_;
    std::vector<std::vector<float>> lu_;
    std::vector<uint32_t> indx_;
    double d_;
};

#include "math/LUdcmp.h"

#include <cmath>
#include <utility>

namespace {

// Stands in for an exactly zero pivot; as a float it is a subnormal number.
constexpr double TINY = 1.0e-40;

} // namespace

LUdcmp::LUdcmp(const std::vector<std::vector<float>>& a)
    : n_(static_cast<uint32_t>(a.size())), lu_(a), indx_(a.size()), d_(1.0)
{
    const uint32_t n = n_;
    // Implicit pivoting: each row is weighed by the inverse of its largest element.
    std::vector<double> vv(n);
    for (uint32_t i = 0; i < n; ++i) {
        float big = 0.0f;
        for (uint32_t j = 0; j < n; ++j) {
            const float t = std::fabs(lu_[i][j]);
            if (t > big)
                big = t;
        }
        if (big == 0.0f)
            throw "Singular matrix in LUdcmp";
        vv[i] = 1.0 / big;
    }
    for (uint32_t k = 0; k < n; ++k) {
        double big = 0.0;
        uint32_t imax = k;
        for (uint32_t i = k; i < n; ++i) {
            const double t = vv[i] * std::fabs(static_cast<double>(lu_[i][k]));
            if (t > big) {
                big = t;
                imax = i;
            }
        }
        if (imax != k) {
            for (uint32_t j = 0; j < n; ++j)
                std::swap(lu_[imax][j], lu_[k][j]);
            d_ = -d_;
            vv[imax] = vv[k];
        }
        indx_[k] = imax;
        if (lu_[k][k] == 0.0f)
            lu_[k][k] = static_cast<float>(TINY);
        const std::vector<float>& pivot_row = lu_[k];
        for (uint32_t i = k + 1; i < n; ++i) {
            std::vector<float>& row = lu_[i];
            const float f = row[k] / pivot_row[k];
            row[k] = f;
            for (uint32_t j = k + 1; j < n; ++j)
                row[j] -= f * pivot_row[j];
        }
    }
}

void LUdcmp::solve(const std::vector<float>& b, std::vector<float>& x) const
{
    const uint32_t n = n_;
    if (b.size() != n || x.size() != n)
        throw "LUdcmp::solve bad sizes";
    if (&b != &x)
        x = b;
    // Forward substitution; ii - 1 is the first nonzero element of the permuted right-hand
    // side, so the leading zeros cost nothing.
    uint32_t ii = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t ip = indx_[i];
        double sum = x[ip];
        x[ip] = x[i];
        if (ii != 0) {
            for (uint32_t j = ii - 1; j < i; ++j)
                sum -= static_cast<double>(lu_[i][j]) * x[j];
        } else if (sum != 0.0) {
            ii = i + 1;
        }
        x[i] = static_cast<float>(sum);
    }
    for (uint32_t i = n; i-- > 0;) {
        double sum = x[i];
        for (uint32_t j = i + 1; j < n; ++j)
            sum -= static_cast<double>(lu_[i][j]) * x[j];
        x[i] = static_cast<float>(sum / lu_[i][i]);
    }
}

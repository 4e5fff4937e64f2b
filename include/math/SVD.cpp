#include "math/SVD.h"

#include "utils/throw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

using Matrix = std::vector<std::vector<float>>;

float SIGN(float a, float b) { return b > 0.0f ? std::fabs(a) : -std::fabs(a); }

float FMAX(float a, float b) { return a > b ? a : b; }

double SQR(double a) { return a == 0.0 ? 0.0 : a * a; }

// Whether x is negligible beside anorm: their sum, formed with a 64-bit mantissa, equals
// anorm. Single-precision rounding would call far larger elements negligible.
bool negligible(float x, long double anorm)
{
    return static_cast<long double>(std::fabs(x)) + anorm == anorm;
}

// Four floats side by side, for the element-wise loops below. Every element gets the same
// operations in the same order as in a plain loop, so the results are the same.
typedef float float4 __attribute__((vector_size(16)));

float4 load4(const float* p)
{
    float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(float* p, float4 v) { std::memcpy(p, &v, sizeof v); }

// Applies to each of the first rows of q the plane rotations of columns (j, j + 1) for
// j = l..k-1 in turn, rotation j given by cs[2(j - l)] (cosine) and cs[2(j - l) + 1]
// (sine). Rows are independent, so rotating row by row gives exactly what rotating all rows
// by each rotation in turn gives, with one walk over the rows instead of k - l. Within a row
// each rotation waits for the previous one, so four rows go through the chain side by side,
// one in each element of a float4.
void rotate_column_chain(Matrix& q, int32_t rows, int32_t l, int32_t k, const float* cs)
{
    int32_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        float* row0 = q[static_cast<size_t>(r)].data();
        float* row1 = q[static_cast<size_t>(r) + 1].data();
        float* row2 = q[static_cast<size_t>(r) + 2].data();
        float* row3 = q[static_cast<size_t>(r) + 3].data();
        float4 y = {row0[l], row1[l], row2[l], row3[l]};
        for (int32_t j = l; j < k; ++j) {
            const float c = cs[2 * (j - l)], s = cs[2 * (j - l) + 1];
            const float4 z = {row0[j + 1], row1[j + 1], row2[j + 1], row3[j + 1]};
            const float4 out = y * c + z * s;
            row0[j] = out[0];
            row1[j] = out[1];
            row2[j] = out[2];
            row3[j] = out[3];
            y = z * c - y * s;
        }
        row0[k] = y[0];
        row1[k] = y[1];
        row2[k] = y[2];
        row3[k] = y[3];
    }
    for (; r < rows; ++r) {
        float* row = q[static_cast<size_t>(r)].data();
        float y = row[l];
        for (int32_t j = l; j < k; ++j) {
            const float c = cs[2 * (j - l)], s = cs[2 * (j - l) + 1];
            const float z = row[j + 1];
            row[j] = y * c + z * s;
            y = z * c - y * s;
        }
        row[k] = y;
    }
}

// Rotates columns j and i of the first rows of q by the angle given by c and s.
void rotate_columns(Matrix& q, int32_t rows, int32_t j, int32_t i, float c, float s)
{
    for (int32_t r = 0; r < rows; ++r) {
        float* row = q[static_cast<size_t>(r)].data();
        const float y = row[j];
        const float z = row[i];
        row[j] = y * c + z * s;
        row[i] = z * c - y * s;
    }
}

// y[j] += alpha * x[j] for j = from..to-1.
[[gnu::always_inline]] inline void add_multiple(float* y, float alpha, const float* x, int32_t from, int32_t to)
{
    int32_t j = from;
    for (; j + 4 <= to; j += 4)
        store4(y + j, load4(y + j) + alpha * load4(x + j));
    for (; j < to; ++j)
        y[j] += alpha * x[j];
}

// sums[j] = sum over rows first..last-1 of a[k][i] * a[k][j], for columns j = from..to-1.
// Each sum reads column i and its own column only, so walking the rows in storage order
// gives the same sums, in the same order of addition, as walking each column.
void column_products(const Matrix& a, int32_t i, int32_t first, int32_t last, int32_t from, int32_t to, float* sums)
{
    for (int32_t j = from; j < to; ++j)
        sums[j] = 0.0f;
    for (int32_t k = first; k < last; ++k) {
        const float* row = a[static_cast<size_t>(k)].data();
        add_multiple(sums, row[i], row, from, to);
    }
}

// a[k][j] += factors[j] * a[k][i] for rows first..last-1 and columns j = from..to-1 (all
// right of column i, which stays as it is).
void add_column_multiples(Matrix& a, int32_t i, int32_t first, int32_t last, int32_t from, int32_t to,
                          const float* factors)
{
    for (int32_t k = first; k < last; ++k) {
        float* row = a[static_cast<size_t>(k)].data();
        add_multiple(row, row[i], factors, from, to);
    }
}

} // namespace

float pythag(const float& a, const float& b)
{
    const double absa = std::fabs(static_cast<double>(a));
    const double absb = std::fabs(static_cast<double>(b));
    if (absa > absb)
        return static_cast<float>(absa * std::sqrt(1.0 + SQR(absb / absa)));
    if (absb == 0.0)
        return 0.0f;
    return static_cast<float>(absb * std::sqrt(1.0 + SQR(absa / absb)));
}

void svdcmp(Matrix& a, int32_t m, int32_t n, std::vector<float>& w, Matrix& v)
{
    if (n <= 0)
        return;
    const auto un = static_cast<size_t>(n);
    // rv1: the superdiagonal of the bidiagonal form; sums: column sums of one
    // transformation, gathered row by row so the rows are walked in storage order;
    // v_turns, u_turns: the rotations of one QR sweep, applied to V and U after it.
    std::vector<float> scratch(6 * un);
    float* const rv1 = scratch.data();
    float* const sums = rv1 + un;
    float* const v_turns = sums + un;
    float* const u_turns = v_turns + 2 * un;

    // Householder reduction to bidiagonal form.
    float g = 0.0f, scale = 0.0f, anorm = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t l = i + 1;
        rv1[i] = scale * g;
        g = scale = 0.0f;
        float s = 0.0f;
        if (i < m) {
            for (int32_t k = i; k < m; ++k)
                scale += std::fabs(a[k][i]);
            if (scale != 0.0f) {
                for (int32_t k = i; k < m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                const float f = a[i][i];
                g = -SIGN(std::sqrt(s), f);
                const float h = f * g - s;
                a[i][i] = f - g;
                column_products(a, i, i, m, l, n, sums);
                for (int32_t j = l; j < n; ++j)
                    sums[j] /= h;
                add_column_multiples(a, i, i, m, l, n, sums);
                for (int32_t k = i; k < m; ++k)
                    a[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0f;
        if (i < m && i != n - 1) {
            float* rowi = a[i].data();
            for (int32_t k = l; k < n; ++k)
                scale += std::fabs(rowi[k]);
            if (scale != 0.0f) {
                for (int32_t k = l; k < n; ++k) {
                    rowi[k] /= scale;
                    s += rowi[k] * rowi[k];
                }
                const float f = rowi[l];
                g = -SIGN(std::sqrt(s), f);
                const float h = f * g - s;
                rowi[l] = f - g;
                for (int32_t k = l; k < n; ++k)
                    rv1[k] = rowi[k] / h;
                for (int32_t j = l; j < m; ++j) {
                    float* rowj = a[j].data();
                    float sj = 0.0f;
                    for (int32_t k = l; k < n; ++k)
                        sj += rowj[k] * rowi[k];
                    add_multiple(rowj, sj, rv1, l, n);
                }
                for (int32_t k = l; k < n; ++k)
                    rowi[k] *= scale;
            }
        }
        anorm = FMAX(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Accumulation of the right-hand transformations into V.
    for (int32_t i = n - 1; i >= 0; --i) {
        const int32_t l = i + 1;
        if (i < n - 1) {
            if (g != 0.0f) {
                for (int32_t j = l; j < n; ++j)
                    v[j][i] = (a[i][j] / a[i][l]) / g; // two divisions avoid underflow
                for (int32_t j = l; j < n; ++j) {
                    float s = 0.0f;
                    for (int32_t k = l; k < n; ++k)
                        s += a[i][k] * v[k][j];
                    for (int32_t k = l; k < n; ++k)
                        v[k][j] += s * v[k][i];
                }
            }
            for (int32_t j = l; j < n; ++j)
                v[i][j] = v[j][i] = 0.0f;
        }
        v[i][i] = 1.0f;
        g = rv1[i];
    }

    // Accumulation of the left-hand transformations into U, in place of a.
    for (int32_t i = std::min(m, n) - 1; i >= 0; --i) {
        const int32_t l = i + 1;
        g = w[i];
        for (int32_t j = l; j < n; ++j)
            a[i][j] = 0.0f;
        if (g != 0.0f) {
            g = 1.0f / g;
            column_products(a, i, l, m, l, n, sums);
            for (int32_t j = l; j < n; ++j)
                sums[j] = (sums[j] / a[i][i]) * g;
            add_column_multiples(a, i, i, m, l, n, sums);
            for (int32_t j = i; j < m; ++j)
                a[j][i] *= g;
        } else {
            for (int32_t j = i; j < m; ++j)
                a[j][i] = 0.0f;
        }
        a[i][i] += 1.0f;
    }

    // Diagonalisation of the bidiagonal form by implicit-shift QR sweeps.
    const long double anorm_x = anorm;
    for (int32_t k = n - 1; k >= 0; --k) {
        for (int its = 1; its <= 30; ++its) {
            // Splitting: find the block rv1[l+1..k] whose superdiagonal is not negligible.
            // rv1[0] is always 0, so the scan ends at l = 0 at the latest.
            bool cancel = true;
            int32_t l = k;
            for (;; --l) {
                if (l == 0 || negligible(rv1[l], anorm_x)) {
                    cancel = false;
                    break;
                }
                if (negligible(w[l - 1], anorm_x))
                    break;
            }
            const int32_t nm = l - 1;
            if (cancel) {
                // w[nm] is negligible: rotate rv1[l] away.
                float c = 0.0f, s = 1.0f;
                for (int32_t i = l; i <= k; ++i) {
                    const float f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (negligible(f, anorm_x))
                        break;
                    const float gi = w[i];
                    float h = pythag(f, gi);
                    w[i] = h;
                    h = 1.0f / h;
                    c = gi * h;
                    s = -f * h;
                    rotate_columns(a, m, nm, i, c, s);
                }
            }
            float z = w[k];
            if (l == k) {
                if (z < 0.0f) {
                    w[k] = -z;
                    for (int32_t j = 0; j < n; ++j)
                        v[j][k] = -v[j][k];
                }
                break;
            }
            if (its == 30)
                ORV_THROW(std::runtime_error, "no convergence in 30 svdcmp iterations");
            // Shift from the bottom 2 x 2 minor; intermediates in double keep the products
            // of small elements from underflowing.
            float x = w[l];
            float y = w[k - 1];
            float gs = rv1[k - 1];
            float h = rv1[k];
            const double xd = x, yd = y, zd = z, gd = gs, hd = h;
            float f = static_cast<float>(((yd - zd) * (yd + zd) + (gd - hd) * (gd + hd)) / (2.0 * hd * yd));
            gs = pythag(f, 1.0f);
            const double fd = f;
            f = static_cast<float>(((xd - zd) * (xd + zd) + hd * ((yd / (fd + SIGN(gs, f))) - hd)) / xd);
            // QR sweep.
            float c = 1.0f, s = 1.0f;
            for (int32_t j = l; j < k; ++j) {
                const int32_t i = j + 1;
                gs = rv1[i];
                y = w[i];
                h = s * gs;
                gs = c * gs;
                z = pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + gs * s;
                gs = gs * c - x * s;
                h = y * s;
                y *= c;
                v_turns[2 * (j - l)] = c;
                v_turns[2 * (j - l) + 1] = s;
                z = pythag(f, h);
                w[j] = z;
                if (z != 0.0f) {
                    z = 1.0f / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * gs + s * y;
                x = c * y - s * gs;
                u_turns[2 * (j - l)] = c;
                u_turns[2 * (j - l) + 1] = s;
            }
            // The rotations of U and V never feed back into the sweep, so they can wait
            // until it is done.
            rotate_column_chain(v, n, l, k, v_turns);
            rotate_column_chain(a, m, l, k, u_turns);
            rv1[l] = 0.0f;
            rv1[k] = f;
            w[k] = x;
        }
    }
}

void svbksb(const Matrix& u, const std::vector<float>& w, const Matrix& v, int32_t m, int32_t n,
            const std::vector<float>& b, std::vector<float>& x)
{
    if (n <= 0)
        return;
    std::vector<float> tmp(static_cast<size_t>(n), 0.0f);
    // tmp = diag(1/w) U^T b, gathered row by row; components of zero singular values stay 0.
    for (int32_t i = 0; i < m; ++i) {
        const float* row = u[static_cast<size_t>(i)].data();
        const float bi = b[static_cast<size_t>(i)];
        for (int32_t j = 0; j < n; ++j)
            tmp[j] += row[j] * bi;
    }
    for (int32_t j = 0; j < n; ++j)
        tmp[j] = w[j] != 0.0f ? tmp[j] / w[j] : 0.0f;
    for (int32_t j = 0; j < n; ++j) {
        const float* row = v[static_cast<size_t>(j)].data();
        float s = 0.0f;
        for (int32_t jj = 0; jj < n; ++jj)
            s += row[jj] * tmp[jj];
        x[static_cast<size_t>(j)] = s;
    }
}

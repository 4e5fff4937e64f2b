#include "math/SVD.h"

#include "error_text.h"
#include "reference_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

namespace {

using Matrix = std::vector<std::vector<float>>;

const std::vector<reference::Record>& linalg_reference()
{
    static const auto records = reference::load("linalg_reference.txt");
    return records;
}

struct Factors {
    Matrix u;
    std::vector<float> w;
    Matrix v;
};

Factors factor(const Matrix& a, size_t n)
{
    Factors f{a, std::vector<float>(n, -1.0f), Matrix(n, std::vector<float>(n, 7.0f))};
    svdcmp(f.u, static_cast<int32_t>(a.size()), static_cast<int32_t>(n), f.w, f.v);
    return f;
}

double largest(const std::vector<float>& w)
{
    double m = 0.0;
    for (float x : w)
        m = std::max(m, static_cast<double>(x));
    return m;
}

// Largest deviation of (U diag(w) V^T)[i][j] from a[i][j].
double reconstruction_error(const Matrix& a, const Factors& f)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < f.v.size(); ++j) {
            double s = 0.0;
            for (size_t k = 0; k < f.w.size(); ++k)
                s += static_cast<double>(f.u[i][k]) * f.w[k] * f.v[j][k];
            worst = std::max(worst, std::abs(s - a[i][j]));
        }
    return worst;
}

// Largest deviation from the identity of Q^T Q over the columns that keep(k) selects.
double orthonormality_error(const Matrix& q, const std::function<bool(size_t)>& keep)
{
    const size_t cols = q.empty() ? 0 : q[0].size();
    double worst = 0.0;
    for (size_t p = 0; p < cols; ++p)
        for (size_t r = 0; r < cols; ++r) {
            if (!keep(p) || !keep(r))
                continue;
            double s = 0.0;
            for (const auto& row : q)
                s += static_cast<double>(row[p]) * row[r];
            worst = std::max(worst, std::abs(s - (p == r ? 1.0 : 0.0)));
        }
    return worst;
}

std::vector<double> residual(const Matrix& a, const std::vector<float>& x, const std::vector<float>& b)
{
    std::vector<double> r(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        double s = -static_cast<double>(b[i]);
        for (size_t j = 0; j < x.size(); ++j)
            s += static_cast<double>(a[i][j]) * x[j];
        r[i] = s;
    }
    return r;
}

template <class V>
double norm(const V& v)
{
    double s = 0.0;
    for (auto x : v)
        s += static_cast<double>(x) * static_cast<double>(x);
    return std::sqrt(s);
}

// The least-squares callers' step: drop singular values below 1e-5 of the largest.
void truncate(std::vector<float>& w)
{
    const double limit = 1e-5 * largest(w);
    for (float& x : w)
        if (x < limit)
            x = 0.0f;
}

TEST(Svd, AgreesWithIndependentDecompositionAndLeastSquares)
{
    for (const auto& r : reference::of_kind(linalg_reference(), "svd")) {
        SCOPED_TRACE(r.label());
        const auto m = static_cast<size_t>(r.param("m")), n = static_cast<size_t>(r.param("n"));
        const auto flat = r.floats("a");
        Matrix a(m, std::vector<float>(n));
        for (size_t i = 0; i < flat.size(); ++i)
            a[i / n][i % n] = flat[i];
        auto f = factor(a, n);

        // Singular values as a set, within float rounding of the largest.
        const auto& sv = r.array("sv");
        const double smax = std::max(sv[0], 1e-30);
        auto w = f.w;
        EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](float x) { return x >= 0.0f; }));
        std::sort(w.begin(), w.end(), std::greater<>());
        for (size_t k = 0; k < n; ++k)
            EXPECT_NEAR(w[k], sv[k], 2e-6 * std::sqrt(static_cast<double>(m)) * smax + 1e-30) << "value " << k;

        // The factors: U diag(w) V^T gives a back, V is orthogonal, the columns of U that
        // belong to nonzero singular values are orthonormal.
        EXPECT_LE(reconstruction_error(a, f), 4e-6 * std::sqrt(static_cast<double>(m)) * smax + 1e-30);
        EXPECT_LE(orthonormality_error(f.v, [](size_t) { return true; }), 2e-5);
        EXPECT_LE(orthonormality_error(f.u, [&](size_t k) { return f.w[k] > 1e-4 * smax; }), 5e-5);

        // The truncated solution: as small a residual as the reference, and the minimum norm.
        truncate(f.w);
        const auto b = r.floats("b");
        std::vector<float> x(n, 99.0f);
        svbksb(f.u, f.w, f.v, static_cast<int32_t>(m), static_cast<int32_t>(n), b, x);
        const auto& x_ref = r.array("x");
        const double ref_residual = r.array("residual")[0];
        const double slack = 1e-4 * (norm(b) + smax * norm(x_ref)) + 1e-30;
        EXPECT_LE(norm(residual(a, x, b)), ref_residual + slack);
        EXPECT_LE(norm(x), norm(x_ref) * (1.0 + 1e-3) + 1e-30);
        std::vector<double> diff(n);
        for (size_t j = 0; j < n; ++j)
            diff[j] = x[j] - x_ref[j];
        EXPECT_LE(norm(diff), 1e-3 * norm(x_ref) + 1e-30);
    }
}

TEST(Svd, SmallMatricesGiveTheirKnownFactors)
{
    // diag(3, -2): values in column order, both non-negative; the sign moves into V.
    auto f = factor({{3.0f, 0.0f}, {0.0f, -2.0f}}, 2);
    EXPECT_FLOAT_EQ(f.w[0], 3.0f);
    EXPECT_FLOAT_EQ(f.w[1], 2.0f);
    EXPECT_LE(reconstruction_error({{3.0f, 0.0f}, {0.0f, -2.0f}}, f), 1e-6);

    struct OneByOne {
        float a, u, w, v;
    };
    for (const auto& t : {OneByOne{2.5f, -1.0f, 2.5f, -1.0f}, OneByOne{-4.0f, -1.0f, 4.0f, 1.0f}}) {
        SCOPED_TRACE(t.a);
        f = factor({{t.a}}, 1);
        EXPECT_EQ(f.u[0][0], t.u);
        EXPECT_EQ(f.w[0], t.w);
        EXPECT_EQ(f.v[0][0], t.v);
    }
}

TEST(Svd, ZeroMatrixGivesUnitFactorsAndZeroSolution)
{
    const size_t m = 4, n = 3;
    auto f = factor(Matrix(m, std::vector<float>(n, 0.0f)), n);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j)
            EXPECT_EQ(f.u[i][j], i == j ? 1.0f : 0.0f) << i << "," << j;
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(f.w[i], 0.0f);
        for (size_t j = 0; j < n; ++j)
            EXPECT_EQ(f.v[i][j], i == j ? 1.0f : 0.0f) << i << "," << j;
    }
    std::vector<float> x(n, 5.0f);
    svbksb(f.u, f.w, f.v, m, n, {1.0f, 2.0f, 3.0f, 4.0f}, x);
    EXPECT_EQ(x, std::vector<float>(n, 0.0f));
}

TEST(Svd, SolveSkipsEveryZeroSingularValue)
{
    const Matrix a{{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 7.0f}};
    auto f = factor(a, 2);
    f.w.assign(2, 0.0f);
    std::vector<float> x{5.0f, 5.0f};
    svbksb(f.u, f.w, f.v, 3, 2, {1.0f, 1.0f, 1.0f}, x);
    EXPECT_EQ(x, (std::vector<float>{0.0f, 0.0f}));
}

TEST(Svd, NonConvergenceIsReportedWithItsText)
{
    // A NaN never lets a superdiagonal element count as negligible.
    Matrix a{{1.0f, NAN}, {2.0f, 3.0f}};
    std::vector<float> w(2);
    Matrix v(2, std::vector<float>(2));
    EXPECT_EQ(orv_test::error_text<std::runtime_error>([&] { svdcmp(a, 2, 2, w, v); }),
              "no convergence in 30 svdcmp iterations");
}

TEST(Pythag, NeitherOverflowsNorUnderflows)
{
    struct Case {
        float a, b;
        double expected;
    };
    const Case cases[] = {
        {3.0f, 4.0f, 5.0},           {-3.0f, 4.0f, 5.0},     {0.0f, 0.0f, 0.0},        {0.0f, -2.0f, 2.0},
        {1e30f, 1e30f, 1.41421356e30}, {1e-30f, 1e-30f, 1.41421356e-30}, {3e38f, 1.0f, 3e38}, {5.0f, 0.0f, 5.0},
    };
    for (const auto& t : cases)
        EXPECT_NEAR(pythag(t.a, t.b), t.expected, 1e-6 * t.expected) << t.a << ", " << t.b;
}

} // namespace

#include "math/FFT.h"
#include "math/LUdcmp.h"

#include "error_text.h"
#include "reference_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using orv_test::error_text;
using Matrix = std::vector<std::vector<float>>;

const std::vector<reference::Record>& linalg_reference()
{
    static const auto records = reference::load("linalg_reference.txt");
    return records;
}

// Weight of offset k (-nl <= k <= nr) in a coefficient vector in wrap-around order.
float weight(const std::vector<float>& c, int k)
{
    const int np = static_cast<int>(c.size());
    return c[static_cast<size_t>(((np - k) % np + np) % np)];
}

TEST(Savgol, KnownFiltersInWrapAroundOrder)
{
    struct Case {
        int nl, nr, ld, m;
        std::vector<double> c; // as stored: offset 0, then -1..-nl, then +nr..+1
    };
    const Case cases[] = {
        {2, 2, 0, 2, {17 / 35.0, 12 / 35.0, -3 / 35.0, -3 / 35.0, 12 / 35.0}},
        {2, 2, 1, 2, {0.0, -0.1, -0.2, 0.2, 0.1}},
        {2, 2, 0, 0, {0.2, 0.2, 0.2, 0.2, 0.2}},
        {2, 0, 0, 1, {5 / 6.0, 1 / 3.0, -1 / 6.0}},
        {0, 2, 0, 1, {5 / 6.0, -1 / 6.0, 1 / 3.0}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "nl=" << t.nl << " nr=" << t.nr << " ld=" << t.ld << " m=" << t.m);
        std::vector<float> c{9.0f};
        savgol(c, t.nl, t.nr, t.ld, t.m);
        ASSERT_EQ(c.size(), t.c.size());
        for (size_t i = 0; i < c.size(); ++i)
            EXPECT_NEAR(c[i], t.c[i], 2e-6) << "element " << i;
    }
}

TEST(Savgol, AgreesWithIndependentFitWeights)
{
    for (const auto& r : reference::of_kind(linalg_reference(), "savgol")) {
        SCOPED_TRACE(r.label());
        const int nl = static_cast<int>(r.param("nl")), nr = static_cast<int>(r.param("nr"));
        std::vector<float> c;
        savgol(c, nl, nr, static_cast<int>(r.param("ld")), static_cast<int>(r.param("m")));
        const auto& expected = r.array("weights"); // offsets -nl..nr
        ASSERT_EQ(c.size(), expected.size());
        double scale = 0.0;
        for (double e : expected)
            scale = std::max(scale, std::abs(e));
        for (int k = -nl; k <= nr; ++k)
            EXPECT_NEAR(weight(c, k), expected[static_cast<size_t>(k + nl)], 2e-4 * scale) << "offset " << k;
    }
}

// Convolving through convlv applies the filter: a parabola is smoothed into itself and
// differentiated exactly, away from the circular ends.
TEST(Savgol, ConvolutionReproducesParabolaAndItsSlope)
{
    std::vector<float> f(16);
    for (size_t k = 0; k < f.size(); ++k)
        f[k] = static_cast<float>(k * k);
    for (const int ld : {0, 1}) {
        std::vector<float> c, g;
        savgol(c, 2, 2, ld, 2);
        convlv(f, c, 1, false, g);
        for (int k = 2; k <= 13; ++k)
            EXPECT_NEAR(g[static_cast<size_t>(k)], ld == 0 ? k * k : 2 * k, 1e-3) << "ld=" << ld << " k=" << k;
    }
}

TEST(Savgol, RejectsImpossibleFitsAndLeavesOutputAlone)
{
    struct Case {
        int nl, nr, ld, m;
    };
    const Case cases[] = {{1, 1, 0, 3}, {2, 2, 3, 2}, {-1, 3, 0, 1}, {3, -1, 0, 1}, {2, 2, -1, 2}, {2, 2, -2, -1}};
    for (const auto& t : cases) {
        std::vector<float> c{1.0f, 2.0f};
        EXPECT_EQ(error_text<const char*>([&] { savgol(c, t.nl, t.nr, t.ld, t.m); }), "bad args in savgol")
            << t.nl << " " << t.nr << " " << t.ld << " " << t.m;
        EXPECT_EQ(c, (std::vector<float>{1.0f, 2.0f}));
    }
}

Matrix rows_of(const std::vector<double>& flat, size_t n)
{
    Matrix a(flat.size() / n, std::vector<float>(n));
    for (size_t i = 0; i < flat.size(); ++i)
        a[i / n][i % n] = static_cast<float>(flat[i]);
    return a;
}

TEST(LUdcmp, SolvesLikeIndependentSolver)
{
    for (const auto& r : reference::of_kind(linalg_reference(), "lu")) {
        SCOPED_TRACE(r.label());
        const auto n = static_cast<size_t>(r.param("n"));
        const LUdcmp lu(rows_of(r.array("a"), n));
        EXPECT_EQ(lu.n(), n);
        EXPECT_TRUE(lu.d() == 1.0 || lu.d() == -1.0);
        std::vector<float> x(n);
        lu.solve(r.floats("b"), x);
        const auto& expected = r.array("x");
        double scale = 0.0;
        for (double e : expected)
            scale = std::max(scale, std::abs(e));
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], expected[i], 1e-4 * scale) << "x[" << i << "]";
    }
}

TEST(LUdcmp, PivotRowsFollowScaledSizeAndSolveInPlace)
{
    struct Case {
        Matrix a;
        double d;
        std::vector<uint32_t> indx;
        std::vector<float> b, x;
    };
    const Case cases[] = {
        // a zero pivot forces the exchange
        {{{0.0f, 1.0f}, {1.0f, 0.0f}}, -1.0, {1, 1}, {3.0f, -7.0f}, {-7.0f, 3.0f}},
        // equal scaled candidates: the first one stays
        {{{1.0f, 1.0f}, {1.0f, -1.0f}}, 1.0, {0, 1}, {4.0f, 2.0f}, {3.0f, 1.0f}},
        // the larger element belongs to a row that is large everywhere: scaled, it is smaller
        {{{1.0f, 1.0f}, {2.0f, 1000.0f}}, 1.0, {0, 1}, {2.0f, 1002.0f}, {1.0f, 1.0f}},
    };
    for (const auto& t : cases) {
        const LUdcmp lu(t.a);
        EXPECT_EQ(lu.d(), t.d);
        EXPECT_EQ(lu.indx(), t.indx);
        std::vector<float> x = t.b;
        lu.solve(x, x);
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], t.x[i], 1e-5f) << "x[" << i << "]";
    }
}

TEST(LUdcmp, LeadingZerosOfRightHandSideChangeNothing)
{
    const Matrix a{{4.0f, 1.0f, 2.0f, 0.5f}, {1.0f, 5.0f, 1.0f, 1.0f}, {2.0f, 1.0f, 6.0f, 1.5f}, {0.5f, 1.0f, 1.5f, 3.0f}};
    const LUdcmp lu(a);
    // Each right-hand side starts with more zeros; A·x must give it back.
    for (size_t zeros = 0; zeros < 4; ++zeros) {
        std::vector<float> b{0.0f, 0.0f, 0.0f, 0.0f};
        for (size_t i = zeros; i < 4; ++i)
            b[i] = static_cast<float>(i) + 1.5f;
        std::vector<float> x(4);
        lu.solve(b, x);
        for (size_t i = 0; i < 4; ++i) {
            double ax = 0.0;
            for (size_t j = 0; j < 4; ++j)
                ax += a[i][j] * x[j];
            EXPECT_NEAR(ax, b[i], 1e-5) << "zeros=" << zeros << " row " << i;
        }
    }
}

TEST(LUdcmp, ZeroRowIsSingularButOtherSingularMatricesDecompose)
{
    EXPECT_EQ(error_text<const char*>([] { LUdcmp({{1.0f, 2.0f}, {0.0f, 0.0f}}); }), "Singular matrix in LUdcmp");
    EXPECT_EQ(error_text<const char*>([] { LUdcmp(Matrix{{0.0f}}); }), "Singular matrix in LUdcmp");
    const LUdcmp lu({{1.0f, 2.0f}, {2.0f, 4.0f}});
    const float pivot = lu.lu()[1][1];
    EXPECT_GT(pivot, 0.0f);
    EXPECT_LT(pivot, 1e-37f); // the tiny stand-in, a subnormal float
}

TEST(LUdcmp, SolveRefusesWrongSizesAndLeavesResultAlone)
{
    const LUdcmp lu({{2.0f, 0.0f}, {0.0f, 2.0f}});
    std::vector<float> x{5.0f, 6.0f};
    EXPECT_EQ(error_text<const char*>([&] { lu.solve({1.0f, 2.0f, 3.0f}, x); }), "LUdcmp::solve bad sizes");
    EXPECT_EQ(x, (std::vector<float>{5.0f, 6.0f}));
    std::vector<float> short_x{0.0f};
    EXPECT_EQ(error_text<const char*>([&] { lu.solve({1.0f, 2.0f}, short_x); }), "LUdcmp::solve bad sizes");
}

} // namespace

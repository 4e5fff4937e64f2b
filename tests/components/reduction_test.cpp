#include "components/ureduction.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<double, double>>;

Points ReadAll(TSimpleReduction& r)
{
    Points points;
    r.StartRead();
    double x = 0, y = 0;
    while (r.Read(x, y))
        points.emplace_back(x, y);
    return points;
}

// The column a single point lands in, seen from the x it reads back with.
class ReductionTest : public ::testing::Test {
protected:
    LogCapture log;
    TSimpleReduction r;
};

TEST_F(ReductionTest, KeepsFirstMaximumMinimumAndLastOfAColumn)
{
    r.Reset();
    r.Init(0, 1, 100);
    r.Add(0.001, 5);
    r.Add(0.002, 9);
    r.Add(0.003, 1);
    r.Add(0.004, 4);
    EXPECT_EQ(ReadAll(r), (Points{{0.001, 5}, {0.001, 9}, {0.001, 1}, {0.001, 4}}));
    EXPECT_EQ(r.GetPoints(), 4);
    EXPECT_EQ(r.GetYMin(), 1);
    EXPECT_EQ(r.GetYMax(), 9);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ReductionTest, ColumnsComeInOrderAndEmptyColumnsYieldNothing)
{
    r.Init(0, 10, 10);
    r.Add(7.5, 3);
    r.Add(2.5, -1);
    r.Add(7.9, 8);
    EXPECT_EQ(ReadAll(r), (Points{{2.5, -1}, {2.5, -1}, {2.5, -1}, {2.5, -1}, {7.5, 3}, {7.5, 8}, {7.5, 3}, {7.5, 8}}));
    // Reading does not consume: a new StartRead reads the same again.
    EXPECT_EQ(ReadAll(r).size(), 8u);
}

TEST_F(ReductionTest, PointsOutsideTheRangeAreClampedIntoTheEndColumns)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double xmin, xmax, x;
        bool last; // lands in the last column (else the first)
    } cases[] = {
        {0, 10, 10, true},   {0, 10, 11, true},  {0, 10, nan, true}, {0, 10, -1, false},
        {0, 10, 0, false},   {5, 5, 5, true},    {5, 5, 4, false},   {5, 5, 6, true},
        {-inf, 10, 3, false}, {0, inf, 3, false},
        // just below XMax, where the quotient rounds up to the column count
        {-87.37863562245813, 30.540950129899258, 30.540950129899255, true},
    };
    for (const auto& c : cases) {
        TSimpleReduction one;
        one.Init(c.xmin, c.xmax, 1559);
        one.Add(c.x, 1);
        one.Add(c.last ? c.xmax + 1 : c.xmin - 1, 2); // a witness in the expected end column
        const Points got = ReadAll(one);
        ASSERT_EQ(got.size(), 4u) << "x " << static_cast<double>(c.x) << " in [" << static_cast<double>(c.xmin) << ", "
                                  << static_cast<double>(c.xmax) << ")";
        EXPECT_EQ(got[3].second, 2);
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ReductionTest, AColumnWithOnePointReadsItFourTimes)
{
    r.Init(0, 4, 4);
    r.Add(1.25, 7);
    EXPECT_EQ(ReadAll(r), (Points(4, {1.25, 7})));
}

TEST_F(ReductionTest, InitKeepsColumnsOfTheSameCountResetEmptiesThem)
{
    r.Init(0, 4, 4);
    EXPECT_EQ(r.GetYMin(), 2147483647.0);
    EXPECT_EQ(r.GetYMax(), -2147483647.0);
    r.Add(0.5, 1);
    r.Init(0, 4, 4); // next pass without Reset: the old column is still there
    r.Add(3.5, 2);
    EXPECT_EQ(ReadAll(r).size(), 8u);
    EXPECT_EQ(r.GetPoints(), 1);
    EXPECT_EQ(r.GetYMin(), 2);

    r.Reset();
    r.Init(0, 4, 4);
    EXPECT_TRUE(ReadAll(r).empty());
    r.Add(3.5, 2);
    r.Init(0, 5, 5); // a new count adds empty columns and keeps the old ones
    EXPECT_EQ(ReadAll(r), (Points(4, {3.5, 2})));
}

TEST_F(ReductionTest, ReadingStaysAtTheEndUntilTheNextStartRead)
{
    double x = -3, y = -3;
    EXPECT_FALSE(r.Read(x, y)); // a new instance has nothing
    r.Init(0, 2, 2);
    r.StartRead();
    EXPECT_FALSE(r.Read(x, y));
    r.Add(0.5, 1);
    EXPECT_FALSE(r.Read(x, y)); // still at the end of the earlier read
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, -3);
    r.StartRead();
    EXPECT_TRUE(r.Read(x, y));
    r.Init(0, 2, 0); // the columns went away under the cursor
    EXPECT_FALSE(r.Read(x, y));
}

TEST_F(ReductionTest, WithoutColumnsPointsOnlyCount)
{
    r.Init(0, 10, 0);
    r.Add(5, 3);
    r.Add(50, -3);
    EXPECT_EQ(r.GetPoints(), 2);
    EXPECT_EQ(r.GetYMin(), -3);
    EXPECT_EQ(r.GetYMax(), 3);
    EXPECT_TRUE(ReadAll(r).empty());
}

TEST_F(ReductionTest, ANegativeColumnCountIsLoggedAndChangesNothing)
{
    r.Init(0, 10, 3);
    r.Add(1, 1);
    r.Init(0, 10, -1);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[E::TSimpleReduction.Init] "), std::string::npos);
    EXPECT_EQ(ReadAll(r).size(), 4u);
    EXPECT_EQ(r.GetPoints(), 1);
}

// The reduction as it was first written: each point's column by the quotient, each
// column's values stored at once.
class QuotientReduction {
public:
    QuotientReduction(double xmin, double xmax, int n) : xmin_(xmin), xmax_(xmax), n_(n), used_(n), x_(n), y_(4 * n) {}

    void Add(double X, double Y)
    {
        int c;
        if (!(xmax_ > X)) {
            c = n_ - 1;
        } else if (X < xmin_) {
            c = 0;
        } else {
            const double q = (X - xmin_) / (xmax_ - xmin_) * n_;
            c = q >= 0 && q < n_ ? static_cast<int>(q) : (q >= n_ ? n_ - 1 : 0);
        }
        double* y = &y_[4 * c];
        if (used_[c]) {
            if (Y > y[1])
                y[1] = Y;
            if (Y < y[2])
                y[2] = Y;
            y[3] = Y;
        } else {
            used_[c] = true;
            x_[c] = X;
            y[0] = y[1] = y[2] = y[3] = Y;
        }
    }

    Points Read() const
    {
        Points points;
        for (int c = 0; c < n_; ++c)
            for (int k = 0; used_[c] && k < 4; ++k)
                points.emplace_back(x_[c], y_[4 * c + k]);
        return points;
    }

private:
    double xmin_, xmax_;
    int n_;
    std::vector<bool> used_;
    std::vector<double> x_, y_;
};

bool SameBits(const Points& a, const Points& b)
{
    auto same = [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i].first, b[i].first) || !same(a[i].second, b[i].second))
            return false;
    return true;
}

// A million points over ranges of every scale, many of them on and beside the column
// edges, in runs and scattered: every column and every kept value as the quotient
// gives them.
TEST(ReductionColumns, MatchTheQuotientOnAMillionPoints)
{
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> unit(0, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int ranges = 100;
    const int perRange = 10000;
    for (int r = 0; r < ranges; ++r) {
        const double scale = std::pow(10.0, std::floor(unit(rng) * 16) - 6);
        const double xmin = (unit(rng) - 0.5) * scale * (r % 3 == 0 ? 1e6 : 2);
        const double width = scale * (0.001 + unit(rng));
        const double xmax = xmin + width;
        const int n = 1 + static_cast<int>(unit(rng) * (r % 4 == 0 ? 8 : 4000));
        TSimpleReduction reduction;
        reduction.Reset();
        reduction.Init(xmin, xmax, n);
        QuotientReduction reference(xmin, xmax, n);
        double ymin = 2147483647.0, ymax = -2147483647.0;
        double x = xmin;
        for (int i = 0; i < perRange; ++i) {
            const double pick = unit(rng);
            if (pick < 0.3) {
                x = xmin + width * unit(rng); // scattered
            } else if (pick < 0.6) {
                // on an edge's estimate or up to three representable steps either side
                const double k = std::floor(unit(rng) * (n + 1));
                x = xmin + width * (k / n);
                for (int s = static_cast<int>(unit(rng) * 7) - 3; s != 0; s += s > 0 ? -1 : 1)
                    x = std::nextafter(x, s > 0 ? inf : -inf);
            } else if (pick < 0.97) {
                x += width / n / 64 * unit(rng); // a run through neighbouring columns
            } else {
                const double odd[] = {xmin, xmax, std::nextafter(xmax, -inf), std::nextafter(xmin, -inf), xmin - width,
                                      xmax + width, nan, inf, -inf};
                x = odd[static_cast<int>(unit(rng) * 9)];
            }
            const double y = unit(rng) < 0.001 ? nan : (unit(rng) - 0.5) * 100;
            reduction.Add(x, y);
            reference.Add(x, y);
            if (y < ymin)
                ymin = y;
            if (y > ymax)
                ymax = y;
            if (!std::isfinite(x))
                x = xmin;
        }
        ASSERT_TRUE(SameBits(ReadAll(reduction), reference.Read()))
            << "range [" << xmin << ", " << xmax << ") in " << n << " columns";
        EXPECT_EQ(reduction.GetPoints(), perRange);
        EXPECT_EQ(reduction.GetYMin(), ymin);
        EXPECT_EQ(reduction.GetYMax(), ymax);
    }
}

} // namespace

// Add keeps the values of a column aside and folds them in at once: columns of
// thousands of points whose extremes are zeros of either sign, values that are no
// numbers among them, give what filing each point gives, down to the sign of a zero;
// the extremes and the count read before the end of the pass include them.
TEST(ReductionColumns, LongRunsKeepTheFirstOfEqualExtremes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int n = 7, perColumn = 3000;
    TSimpleReduction reduction;
    reduction.Reset();
    reduction.Init(0, n, n);
    QuotientReduction reference(0, n, n);
    for (int k = 0; k < n * perColumn; ++k) {
        const double x = static_cast<double>(k) / perColumn;
        const int at = k % perColumn;
        // Column by column: below zero with a -0 before a +0, above zero with a +0
        // before a -0, then each the other way round.
        const bool below = (k / perColumn) % 2 == 0;
        const bool minusFirst = (k / perColumn) % 4 < 2 ? below : !below;
        double y = below ? -1 - at % 5 : 1 + at % 5;
        if (at == 520)
            y = minusFirst ? -0.0 : 0.0;
        else if (at == 531)
            y = minusFirst ? 0.0 : -0.0;
        else if (at % 61 == 7)
            y = nan;
        reduction.Add(x, y);
        reference.Add(x, y);
        if (k == n * perColumn - 10) {
            EXPECT_EQ(reduction.GetPoints(), k + 1);
            EXPECT_EQ(reduction.GetYMax(), 5);
            EXPECT_EQ(reduction.GetYMin(), -5);
        }
    }
    const Points got = ReadAll(reduction), want = reference.Read();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        EXPECT_TRUE(got[i].second == want[i].second || (std::isnan(got[i].second) && std::isnan(want[i].second))) << i;
        EXPECT_EQ(std::signbit(got[i].second), std::signbit(want[i].second)) << i;
    }
}

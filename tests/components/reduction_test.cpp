#include "components/ureduction.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <limits>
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

} // namespace

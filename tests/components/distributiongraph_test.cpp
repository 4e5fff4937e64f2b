#include "components/distributiongraph.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using namespace vcl;

namespace {

constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kAqua = 0x00FFFF;
constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kRed = 0xFF0000;

QRgb At(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

class CountingGraph : public TDistributionGraph {
public:
    using TDistributionGraph::TDistributionGraph;
    std::vector<bool> refreshes; // the repaint argument of each call

    void refresh(const bool& repaint) override
    {
        refreshes.push_back(repaint);
        TDistributionGraph::refresh(repaint);
    }
};

class DistributionGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(600, 600);
        graph = new CountingGraph(&window);
        graph->SetBounds(0, 0, 200, 100);
    }

    // What the control shows, painted anew.
    QImage Rendered() { return graph->grab().toImage(); }

    // Nothing but the frame.
    void NothingShown()
    {
        graph->showGrid(false);
        graph->showXNums(false);
        graph->showYNums(false);
        graph->showXLabel(false);
        graph->showYLabel(false);
        graph->showData(false);
        graph->showDataLine(false);
        graph->showDataLineEq(false);
    }

    // Only the grid: no numbers, labels, points or line.
    void GridOnly()
    {
        NothingShown();
        graph->showGrid(true);
    }

    void Ranges(float xmin, float xmax, float ymin, float ymax)
    {
        graph->setXMin(xmin);
        graph->setXMax(xmax);
        graph->setYMin(ymin);
        graph->setYMax(ymax);
    }

    // The columns holding a dotted vertical line of the colour: more than a quarter
    // of their pixels have it (a crossing horizontal line adds a single pixel).
    static std::set<int> LineColumns(const QImage& image, QRgb colour)
    {
        std::set<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                n += At(image, x, y) == colour;
            if (n > image.height() / 4)
                columns.insert(x);
        }
        return columns;
    }
    static std::set<int> LineRows(const QImage& image, QRgb colour)
    {
        return LineColumns(image.transformed(QTransform().rotate(90)).mirrored(true, false), colour);
    }

    static int Count(const QImage& image, QRgb colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += At(image, x, y) == colour;
        return n;
    }

    QWidget window;
    CountingGraph* graph = nullptr;
};

// The frame of a control whose height is below 300: a line 2 pixels wide along each edge.
void ExpectOnlyTheFrame(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            ASSERT_EQ(At(image, x, y), frame ? kBlack : kWhite) << x << "," << y;
        }
    }
}

TEST_F(DistributionGraphTest, ANewGraphShowsAWhiteFieldInABlackFrame)
{
    EXPECT_EQ(graph->GetXMin(), 0.0f);
    EXPECT_EQ(graph->GetXMax(), 0.0f);
    EXPECT_TRUE(graph->GetShowGrid() && graph->GetShowData() && graph->GetShowDataLineEq() && graph->GetShowXNums());
    const QImage image = Rendered();
    ASSERT_EQ(image.size(), QSize(200, 100));
    ExpectOnlyTheFrame(image);
}

TEST_F(DistributionGraphTest, DataWithoutSpreadOnAnAxisLeavesOnlyTheFrame)
{
    const std::vector<std::vector<TDistributionGraph::DataPoint>> cases = {
        {},
        {{3, 4}},
        {{3, 1}, {3, 2}, {3, 5}},
        {{1, 7}, {2, 7}},
    };
    for (const auto& points : cases) {
        graph->setData(points, true);
        SCOPED_TRACE(points.size());
        ExpectOnlyTheFrame(Rendered());
    }
    graph->setData({}, true);
    EXPECT_GT(graph->GetXMin(), graph->GetXMax());
    EXPECT_GT(graph->GetYMin(), graph->GetYMax());
}

TEST_F(DistributionGraphTest, ValuesMapOntoTheWholeBitmapTruncatingTowardZero)
{
    graph->setData({}, false);
    Ranges(0, 10, 0, 10);
    ASSERT_EQ(graph->GetBitmap()->GetWidth(), 200);
    ASSERT_EQ(graph->GetBitmap()->GetHeight(), 100);
    struct Case {
        float v;
        int px;
        int py;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 100}, {5, 100, 50}, {10, 200, 0}, {2.5f, 50, 75},
                                           {-0.01f, 0, 100}, {10.04f, 200, 0}, {-1, -20, 110}}) {
        EXPECT_EQ(graph->xToPixel(c.v), c.px) << c.v;
        EXPECT_EQ(graph->yToPixel(c.v), c.py) << c.v;
    }
    EXPECT_EQ(graph->xToPixel(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(graph->xToPixel(1e30f), std::numeric_limits<int>::max());

    graph->setYMax(0); // YMin = YMax: every y maps to row 0
    for (float y : {-5.0f, 0.0f, 7.0f})
        EXPECT_EQ(graph->yToPixel(y), 0);
    graph->setXMax(-1); // reversed range
    EXPECT_EQ(graph->xToPixel(5), 0);
}

TEST_F(DistributionGraphTest, AResizeRendersOnceAtTheNextPaintWithoutRepaint)
{
    Rendered();
    graph->refreshes.clear();
    graph->SetBounds(0, 0, 150, 80);
    EXPECT_TRUE(graph->refreshes.empty());
    const QImage first = Rendered();
    Rendered();
    EXPECT_EQ(graph->refreshes, std::vector<bool>{false});
    EXPECT_EQ(first.size(), QSize(150, 80));
    EXPECT_EQ(graph->GetBitmap()->GetWidth(), 150);
}

TEST_F(DistributionGraphTest, GridLinesFollowTheUnitDivisionOfEachAxis)
{
    GridOnly();
    Ranges(0, 50, -100, 100);
    graph->setXUnit("m");
    graph->setYUnit("kN");

    // No division recorded: every 20 units.
    QImage image = Rendered();
    EXPECT_EQ(LineColumns(image, kAqua), (std::set<int>{80, 160}));
    EXPECT_EQ(LineRows(image, kAqua), (std::set<int>{10, 20, 30, 40, 50, 60, 70, 80, 90}));

    graph->setUnitDivision("m", 5);
    graph->setUnitDivision("kN", 50);
    graph->setUnitDivision("m", 0); // ignored
    graph->refresh(true);
    image = Rendered();
    EXPECT_EQ(LineColumns(image, kAqua), (std::set<int>{20, 40, 60, 80, 100, 120, 140, 160, 180}));
    EXPECT_EQ(LineRows(image, kAqua), (std::set<int>{25, 50, 75}));

    // A range below zero is reached by the second run; lines on the edges are left out.
    Ranges(-40, -10, -100, 100);
    image = Rendered();
    EXPECT_EQ(LineColumns(image, kAqua), (std::set<int>{33, 66, 100, 133, 166}));
}

TEST_F(DistributionGraphTest, TheGridEndsForAnyStepAndRange)
{
    GridOnly();
    graph->setXUnit("mm");
    graph->setUnitDivision("mm", 1);
    graph->setYUnit("t");
    graph->setUnitDivision("t", 1);
    // Every column and row inside the frame.
    std::set<int> columns;
    for (int x = 2; x < 198; ++x)
        columns.insert(x);
    std::set<int> rows;
    for (int y = 2; y < 98; ++y)
        rows.insert(y);
    // Steps of 1 past 2^24, where adding 1 to a float no longer moves it, and a
    // range of a thousand million steps; lines every pixel or closer.
    Ranges(16777000, 16777400, 0, 1e9f);
    QImage image = Rendered();
    EXPECT_EQ(LineColumns(image, kAqua), columns);
    EXPECT_EQ(LineRows(image, kAqua), rows);

    Ranges(-1e9f, 1e9f, -1e30f, 1e30f);
    image = Rendered();
    EXPECT_EQ(LineColumns(image, kAqua), columns);
    EXPECT_EQ(LineRows(image, kAqua), rows);
}

TEST_F(DistributionGraphTest, PointsOnTheRightAndBottomEdgeAreDrawnThoseBeyondAreNot)
{
    graph->SetBounds(0, 0, 400, 400); // circles of radius 4
    NothingShown();
    graph->showData(true);
    Ranges(0, 100, 0, 100);
    struct Case {
        TDistributionGraph::DataPoint point;
        QPoint probe; // a pixel inside the circle, clear of the frame
        bool drawn;
    };
    const std::vector<Case> cases = {
        {{50, 50}, {200, 200}, true},
        {{100, 50}, {397, 200}, true},   // px = W
        {{50, 0}, {200, 397}, true},     // py = H
        {{100.25f, 50}, {397, 200}, false}, // px = W + 1
        {{50, -0.25f}, {200, 397}, false},  // py = H + 1
    };
    for (const Case& c : cases) {
        graph->setData({c.point}, false);
        const QImage image = Rendered();
        EXPECT_EQ(At(image, c.probe.x(), c.probe.y()) == kBlue, c.drawn) << c.point.first << "," << c.point.second;
        EXPECT_EQ(Count(image, kBlue) > 0, c.drawn);
    }
}

TEST_F(DistributionGraphTest, TheFittedLineRunsFromTheSmallestToTheLargestX)
{
    graph->SetBounds(0, 0, 300, 300);
    NothingShown();
    graph->showDataLine(true);
    graph->setData({{0, -1}, {1, 1}, {2, 3}, {3, 5}}, true);
    const QImage image = Rendered();
    // y = 2x - 1 over x 0..3 spans the picture corner to corner.
    for (int x : {20, 150, 280}) {
        const int y = 300 - x;
        bool red = false;
        for (int dy = -2; dy <= 2; ++dy)
            red = red || At(image, x, y + dy) == kRed;
        EXPECT_TRUE(red) << x;
    }
    EXPECT_EQ(At(image, 150, 50), kWhite);
    EXPECT_EQ(At(image, 150, 250), kWhite);
}

TEST_F(DistributionGraphTest, PointsSharingOneXGetNeitherLineNorEquation)
{
    graph->SetBounds(0, 0, 300, 300);
    NothingShown();
    graph->showDataLine(true);
    graph->showDataLineEq(true);
    Ranges(0, 2, 0, 10);
    graph->setData({{1, 2}, {1, 8}, {1, 5}}, false);
    EXPECT_EQ(Count(Rendered(), kRed), 0);
}

TEST_F(DistributionGraphTest, TheEquationShowsSlopeAndInterceptWithThreeDecimals)
{
    graph->SetBounds(0, 0, 400, 400);
    NothingShown();
    graph->showDataLineEq(true);
    graph->setData({{0, -1}, {1, 1}, {2, 3}, {3, 5}}, true);
    const QImage image = Rendered();

    // The same text drawn as the graph draws it, for comparison away from the frame.
    TBitmap reference;
    reference.SetSize(400, 400);
    TCanvas& canvas = *reference.GetCanvas();
    canvas.GetFont()->SetSize(10);
    canvas.GetFont()->SetColor(clRed);
    canvas.GetBrush()->SetStyle(bsClear);
    canvas.TextOut(40, 40, QStringLiteral("y = 2.000*x + -1.000"));
    const QImage expected = reference.Image();
    ASSERT_GT(Count(expected, kRed), 0) << "no font to draw with";
    for (int y = 2; y < 398; ++y)
        for (int x = 2; x < 398; ++x)
            ASSERT_EQ(At(image, x, y), At(expected, x, y)) << x << "," << y;
}

TEST_F(DistributionGraphTest, SettersRenderOnlyWhenTheValueChanges)
{
    graph->refreshes.clear();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void()> set;
        size_t renders;
    };
    const std::vector<Case> cases = {
        {"grid unchanged", [&] { graph->showGrid(true); }, 0},
        {"grid off", [&] { graph->showGrid(false); }, 1},
        {"data unchanged", [&] { graph->showData(true); }, 0},
        {"eq off", [&] { graph->showDataLineEq(false); }, 1},
        {"x label off twice", [&] { graph->showXLabel(false); graph->showXLabel(false); }, 1},
        {"XMin unchanged", [&] { graph->setXMin(0); }, 0},
        {"XMax changed", [&] { graph->setXMax(3); }, 1},
        {"YMin NaN twice", [&] { graph->setYMin(nan); graph->setYMin(nan); }, 2},
        {"YMax unchanged", [&] { graph->setYMax(0); }, 0},
        {"unit unchanged", [&] { graph->setXUnit(""); }, 0},
        {"unit changed", [&] { graph->setYUnit("kN"); }, 1},
        {"division", [&] { graph->setUnitDivision("kN", 5); }, 0},
        {"data", [&] { graph->setData({}, false); }, 1},
    };
    for (const Case& c : cases) {
        graph->refreshes.clear();
        c.set();
        EXPECT_EQ(graph->refreshes.size(), c.renders) << c.what;
        for (bool repaint : graph->refreshes)
            EXPECT_TRUE(repaint) << c.what;
    }
    EXPECT_TRUE(std::isnan(graph->GetYMin()));
}

} // namespace

#include "components/uxymultigraph.h"

#include "log_capture.h"
#include "vcl/forms.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <numbers>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace vcl;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// n values of a slow sine around 25 with noise.
template <class T>
std::vector<T> Wave(size_t n, int seed)
{
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::uniform_real_distribution<T> noise(-4, 4);
    std::vector<T> v(n);
    for (size_t k = 0; k < n; ++k)
        v[k] = 25 + 20 * static_cast<T>(std::sin(k * 0.013)) + noise(rng);
    return v;
}

// A graph whose image is w x h pixels, value ranges [0, w - 1] x [0, h - 1] so that
// one value unit is one pixel: x = value, row = h - 1 - value.
class GraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(700, 400);
        graph = new TXYMultiGraph(&window);
        Size(101, 101);
    }

    void Size(int w, int h)
    {
        graph->SetWidth(static_cast<uint32_t>(w + 2));
        graph->SetHeight(static_cast<uint32_t>(h + 2));
        graph->SetXMin(0);
        graph->SetXMax(w - 1);
        graph->SetYMin(0);
        graph->SetYMax(h - 1);
    }

    // The image as the control renders it.
    QImage Rendered()
    {
        return graph->grab().toImage().copy(static_cast<int>(graph->GetLeftMargin()),
                                            static_cast<int>(graph->GetTopMargin()),
                                            static_cast<int>(graph->GetImageWidth()),
                                            static_cast<int>(graph->GetImageHeight()));
    }

    static QRgb Rgb(TColor c) { return ColorToQColor(c).rgb(); }

    // What a pass over [xmin, xmax] x [0, 59] that `draw` fills shows and keeps: the
    // picture, trace 0's last point and the y range that AutoScaleY fits to a reduced
    // pass.
    struct Pass {
        QImage image;
        double lastX, lastY, ymin, ymax;
    };
    Pass Drawn(TGraphType type, TReductionType reduction, double xmin, double xmax, const std::function<void()>& draw)
    {
        graph->SetGraphType(type);
        graph->SetReductionType(reduction);
        graph->SetXMin(xmin);
        graph->SetXMax(xmax);
        graph->SetYMin(0);
        graph->SetYMax(59);
        graph->Clear();
        graph->BeginUpdate(0, 0);
        draw();
        if (reduction == rtSimple)
            graph->AutoScaleY();
        graph->EndUpdate();
        return {Rendered(), graph->LastX(0), graph->LastY(0), graph->GetYMin(), graph->GetYMax()};
    }

    // The two passes agree down to the sign of a zero at the ends of the y range.
    static void ExpectSamePass(const Pass& got, const Pass& expected, const char* name)
    {
        EXPECT_TRUE(got.image == expected.image) << name;
        EXPECT_EQ(got.lastX, expected.lastX) << name;
        EXPECT_EQ(got.lastY, expected.lastY) << name;
        EXPECT_EQ(got.ymin, expected.ymin) << name;
        EXPECT_EQ(got.ymax, expected.ymax) << name;
        EXPECT_EQ(std::signbit(got.ymin), std::signbit(expected.ymin)) << name;
        EXPECT_EQ(std::signbit(got.ymax), std::signbit(expected.ymax)) << name;
    }

    // Log lines without their time stamps.
    std::vector<std::string> Logged() const
    {
        std::vector<std::string> lines;
        for (const std::string& l : log.Lines())
            lines.push_back(l.substr(22));
        return lines;
    }

    LogCapture log;
    QWidget window;
    TXYMultiGraph* graph = nullptr;
};

TEST_F(GraphTest, NewGraphHasTheDocumentedState)
{
    TXYMultiGraph fresh(&window);
    EXPECT_EQ(fresh.GetNGraphs(), 1);
    EXPECT_EQ(fresh.GetGraphType(), gtFixed);
    EXPECT_EQ(fresh.GetReductionType(), rtNone);
    EXPECT_EQ(fresh.GetScrollPercent(), 25);
    EXPECT_EQ(fresh.GetXMax(), 1);
    EXPECT_EQ(fresh.GetYMax(), 1);
    EXPECT_EQ(fresh.GetCursor(), crCross);
    EXPECT_EQ(fresh.XToPixel(1), 102); // 102 pixels per unit at the default size
    EXPECT_EQ(fresh.YToPixel(0), 102);
    const TColor palette[] = {clGreen, clBlue, clRed, clFuchsia, clAqua, clPurple, clTeal, clYellow};
    for (int i : {0, 3, 7, 8, 1023})
        EXPECT_EQ(fresh.GetLineColor(i), palette[i % 8]) << i;
    EXPECT_EQ(fresh.GetLineWidth(1023), 1);
}

TEST_F(GraphTest, ConversionsFollowTheScales)
{
    const struct {
        const char* what;
        std::function<double(TXYMultiGraph&)> actual;
        double expected;
    } cases[] = {
        // x range [0, 10] on 101 columns: 10 pixels per unit
        {"XToPixel(5)", [](TXYMultiGraph& g) { g.SetXMax(10); return g.XToPixel(5); }, 50},
        {"PixelToX(51) with LeftMargin 1", [](TXYMultiGraph& g) { g.SetXMax(10); return g.PixelToX(51); }, 5},
        {"DXToDPixel(0.26)", [](TXYMultiGraph& g) { g.SetXMax(10); return g.DXToDPixel(0.26); }, 3},
        {"DPixelToDX(25)", [](TXYMultiGraph& g) { g.SetXMax(10); return g.DPixelToDX(25); }, 2.5},
        // y range [0, 1] on 101 rows
        {"YToPixel(1)", [](TXYMultiGraph& g) { g.SetYMax(1); return g.YToPixel(1); }, 0},
        {"YToPixel(0)", [](TXYMultiGraph& g) { g.SetYMax(1); return g.YToPixel(0); }, 100},
        {"PixelToY(51) with TopMargin 1", [](TXYMultiGraph& g) { g.SetYMax(1); return g.PixelToY(51); }, 0.5},
        {"DYToDPixel(0.5)", [](TXYMultiGraph& g) { g.SetYMax(1); return g.DYToDPixel(0.5); }, 50},
        {"DPixelToDY(20)", [](TXYMultiGraph& g) { g.SetYMax(1); return g.DPixelToDY(20); }, 0.2},
        // one pixel per unit: halves round to even
        {"XToPixel(2.5)", [](TXYMultiGraph& g) { return g.XToPixel(2.5); }, 2},
        {"XToPixel(3.5)", [](TXYMultiGraph& g) { return g.XToPixel(3.5); }, 4},
        {"XToPixel(-1.5)", [](TXYMultiGraph& g) { return g.XToPixel(-1.5); }, -2},
        {"YToPixel(97.5)", [](TXYMultiGraph& g) { return g.YToPixel(97.5); }, 2},
        {"DYToDPixel(-0.5)", [](TXYMultiGraph& g) { return g.DYToDPixel(-0.5); }, 0},
        // an empty x range gives one pixel per unit
        {"XToPixel(XMin + 3), XMax = XMin",
         [](TXYMultiGraph& g) { g.SetXMin(7); g.SetXMax(7); return g.XToPixel(10); }, 3},
        {"YToPixel(YMax - 3), YMin = YMax",
         [](TXYMultiGraph& g) { g.SetYMin(7); g.SetYMax(7); return g.YToPixel(4); }, 3},
        // no number, or too far to fit: clamped, never undefined
        {"XToPixel(NaN)", [](TXYMultiGraph& g) { return g.XToPixel(kNaN); }, 0},
        {"XToPixel(1e300) stays positive", [](TXYMultiGraph& g) { return g.XToPixel(1e300) > 1e9; }, 1},
    };
    for (const auto& c : cases) {
        Size(101, 101);
        EXPECT_DOUBLE_EQ(c.actual(*graph), c.expected) << c.what;
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(GraphTest, RangesMoveAsTheGraphTypeSays)
{
    const struct {
        TGraphType type;
        double x;
        double xmin, xmax; // range afterwards
        int shift;         // columns the picture moved left; -1: cleared
        int scaleEvents;
    } cases[] = {
        {gtFixed, 25, 0, 10, 0, 0},
        {gtSweep, 10, 0, 10, 0, 0},     // at XMax nothing moves
        {gtSweep, 25, 20, 30, -1, 0},   // two whole widths
        {gtScroll, 12.6, 5, 15, 50, 1}, // two steps of 25 %: twice 25 pixels
        {gtScroll, 40, 30, 40, -1, 1},  // twelve steps: more than the image
        {gtFollow, 12, 9.5, 19.5, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << ", x " << c.x);
        Size(101, 101);
        graph->SetXMax(10);
        graph->SetGraphType(c.type);
        int scaleEvents = 0;
        graph->OnXScaleChange = [&](TObject* sender) {
            EXPECT_EQ(sender, graph);
            ++scaleEvents;
        };
        graph->GetCanvas()->Pixels(80, 40) = clRed;
        graph->MoveTo(c.x, 50, 0);
        EXPECT_DOUBLE_EQ(graph->GetXMin(), c.xmin);
        EXPECT_DOUBLE_EQ(graph->GetXMax(), c.xmax);
        EXPECT_EQ(scaleEvents, c.scaleEvents);
        const QImage image = Rendered();
        if (c.shift >= 0) {
            EXPECT_EQ(image.pixel(80 - c.shift, 40), Rgb(clRed));
        }
        if (c.shift != 0) {
            EXPECT_EQ(image.pixel(80, 40), Rgb(clWhite));
        }
        graph->OnXScaleChange = nullptr;
        graph->SetGraphType(gtFixed);
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(GraphTest, ScrollStepInPixelsFollowsAPercentageChangeOnlyAtTheNextScale)
{
    graph->SetXMax(10);
    graph->SetGraphType(gtScroll);
    graph->SetScrollPercent(50);
    graph->GetCanvas()->Pixels(80, 40) = clRed;
    graph->MoveTo(12, 50, 0); // one step of the new 5 units, the old 25 pixels
    EXPECT_DOUBLE_EQ(graph->GetXMin(), 5);
    EXPECT_EQ(Rendered().pixel(55, 40), Rgb(clRed));
}

TEST_F(GraphTest, RangesThatCannotMoveNeverHang)
{
    const struct {
        const char* what;
        TGraphType type;
        double xmin, xmax;
        uint8_t percent;
        double x;
    } cases[] = {
        {"empty range", gtSweep, 5, 5, 25, 6},
        {"empty range", gtScroll, 5, 5, 25, 6},
        {"range too small for a step", gtSweep, 0, 1e-320, 25, 1},
        {"no scroll step", gtScroll, 0, 10, 0, 11},
        {"infinite x", gtSweep, 0, 10, 25, kInf},
        {"infinite x", gtScroll, 0, 10, 25, kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << ", type " << c.type);
        graph->SetGraphType(gtFixed);
        graph->SetXMin(c.xmin);
        graph->SetXMax(c.xmax);
        graph->SetScrollPercent(c.percent);
        graph->SetGraphType(c.type);
        graph->LineTo(c.x, 1, 0);
        EXPECT_EQ(graph->GetXMin(), c.xmin);
        EXPECT_EQ(graph->GetXMax(), c.xmax);
    }
    // A point very far out moves the range in one go, in either type.
    for (TGraphType type : {gtSweep, gtScroll}) {
        graph->SetGraphType(gtFixed);
        graph->SetXMin(0);
        graph->SetXMax(10);
        graph->SetGraphType(type);
        graph->LineTo(1e300, 1, 0);
        EXPECT_LE(graph->GetXMin(), 1e300);
        EXPECT_GE(graph->GetXMax(), 1e300);
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(GraphTest, BadTraceIDsAndCountsAreRefusedAndLogged)
{
    graph->SetNGraphs(3);
    const struct {
        std::function<void(TXYMultiGraph&)> call;
        const char* line;
    } cases[] = {
        {[](TXYMultiGraph& g) { g.MoveTo(1, 1, 3); }, "[E::TXYMultiGraph.MoveTo] ID is greater than number of graphs"},
        {[](TXYMultiGraph& g) { g.LineTo(50, 50, -1); }, "[E::TXYMultiGraph.LineTo] ID is greater than number of graphs"},
        {[](TXYMultiGraph& g) { g.PutPixel(50, 50, 1024); }, "[E::TXYMultiGraph.PutPixel] ID is greater than number of graphs"},
        {[](TXYMultiGraph& g) { g.SetLineColor(clRed, 1024); }, "[E::TXYMultiGraph.SetLineColor] ID is greater than number of graphs"},
        {[](TXYMultiGraph& g) { g.SetNGraphs(1025); }, "[E::TXYMultiGraph.SetNGraphs] Number of graphs must be between 1 and 1024"},
        {[](TXYMultiGraph& g) { g.SetNGraphs(0); }, "[E::TXYMultiGraph.SetNGraphs] Number of graphs must be between 1 and 1024"},
    };
    size_t lines = 0;
    for (const auto& c : cases) {
        c.call(*graph);
        const auto logged = Logged();
        ASSERT_EQ(logged.size(), ++lines) << c.line;
        EXPECT_EQ(logged.back(), c.line);
    }
    EXPECT_EQ(graph->GetNGraphs(), 3);
    const QImage image = Rendered();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), Rgb(clWhite)) << x << "," << y;

    graph->SetNGraphs(1024);
    graph->MoveTo(10, 50, 1023);
    graph->LineTo(90, 50, 1023);
    EXPECT_EQ(Rendered().pixel(50, 50), Rgb(graph->GetLineColor(1023)));
    EXPECT_EQ(Logged().size(), lines);
}

TEST_F(GraphTest, TracesKeepTheirOwnPenPositionsAndReloadPensOnlyOnASwitch)
{
    graph->SetNGraphs(3);
    graph->SetLineColor(clRed, 1);
    graph->SetLineColor(clBlue, 2);
    const int row1 = graph->YToPixel(50), row2 = graph->YToPixel(80), row0 = graph->YToPixel(10);

    graph->MoveTo(10, 80, 2);
    graph->MoveTo(10, 50, 1);
    graph->LineTo(40, 50, 1);
    graph->LineTo(40, 80, 2); // from trace 2's own last point, in its colour
    QImage image = Rendered();
    EXPECT_EQ(image.pixel(25, row1), Rgb(clRed));
    EXPECT_EQ(image.pixel(25, row2), Rgb(clBlue));
    EXPECT_EQ(image.pixel(25, (row1 + row2) / 2), Rgb(clWhite)); // no line between the traces
    EXPECT_DOUBLE_EQ(graph->LastX(2), 40);
    EXPECT_DOUBLE_EQ(graph->LastY(2), 80);

    graph->SetLineColor(clBlack, 2);
    graph->LineTo(70, 80, 2); // the pen is only reloaded when the trace changes
    graph->LineTo(70, 50, 1);
    graph->LineTo(90, 80, 2);
    image = Rendered();
    EXPECT_EQ(image.pixel(55, row2), Rgb(clBlue));
    EXPECT_EQ(image.pixel(55, row1), Rgb(clRed));
    EXPECT_EQ(image.pixel(80, row2), Rgb(clBlack));

    graph->PutPixel(10, 10, 0); // in trace 0's colour, but without loading its pen
    EXPECT_EQ(Rendered().pixel(10, row0), Rgb(graph->GetLineColor(0)));
    graph->LineTo(40, 10, 0);
    EXPECT_EQ(Rendered().pixel(25, row0), Rgb(clBlack));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(GraphTest, ATraceKeepsItsPenWhateverTheNumberOfGraphs)
{
    // A pen set on a slot above the number of graphs is there once the trace is.
    graph->SetLineColor(clRed, 700);
    graph->SetLineWidth(3, 700);
    EXPECT_EQ(graph->GetLineColor(700), clRed);
    EXPECT_EQ(graph->GetLineColor(699), clFuchsia); // untouched slots keep the palette
    graph->SetNGraphs(701);
    graph->MoveTo(10, 50, 700);
    graph->LineTo(90, 50, 700);
    graph->MoveTo(10, 20, 699);
    graph->LineTo(90, 20, 699);

    // Fewer graphs and more again: trace 700 keeps its pen and its last point.
    graph->SetNGraphs(2);
    graph->SetNGraphs(701);
    EXPECT_EQ(graph->GetLineWidth(700), 3);
    EXPECT_DOUBLE_EQ(graph->LastX(700), 90);
    graph->LineTo(90, 80, 700);
    const QImage image = Rendered();
    const int row = graph->YToPixel(50);
    for (int dy : {-1, 0, 1})
        EXPECT_EQ(image.pixel(50, row + dy), Rgb(clRed)) << dy;
    EXPECT_EQ(image.pixel(50, graph->YToPixel(20)), Rgb(clFuchsia));
    EXPECT_EQ(image.pixel(90, graph->YToPixel(65)), Rgb(clRed));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(GraphTest, LinesToPointsFarOutsideKeepTheirDirection)
{
    // From pixel (0, 0) towards a point ten billion pixels off, two rows down for
    // every column across: the visible part keeps that direction.
    graph->MoveTo(0, 100, 0);
    graph->LineTo(1e10, 100 - 2e10, 0);
    QImage image = Rendered();
    const QRgb ink = Rgb(graph->GetLineColor(0));
    for (int k = 0; k <= 50; ++k)
        EXPECT_EQ(image.pixel(k, 2 * k), ink) << k;
    EXPECT_EQ(image.pixel(60, 40), Rgb(clWhite));
    // And back from there to pixel (50, 0), in the same direction.
    graph->LineTo(50, 100, 0);
    image = Rendered();
    EXPECT_EQ(image.pixel(75, 50), ink);
    EXPECT_EQ(image.pixel(100, 50), Rgb(clWhite));
}

TEST_F(GraphTest, ClearDrawsTheAxesThroughZeroInGrey)
{
    graph->SetXMin(-20);
    graph->SetXMax(80);
    graph->SetYMin(-30);
    graph->SetYMax(70);
    graph->SetDrawXAxis(true);
    graph->SetDrawYAxis(true);
    TCanvas* canvas = graph->GetCanvas();
    canvas->GetPen()->SetColor(clRed);
    canvas->MoveTo(5, 6);
    graph->Clear();
    const QImage image = Rendered();
    EXPECT_EQ(image.pixel(90, 70), Rgb(clGray)); // y = 0
    EXPECT_EQ(image.pixel(20, 10), Rgb(clGray)); // x = 0
    EXPECT_EQ(image.pixel(50, 50), Rgb(clWhite));
    EXPECT_EQ(canvas->GetPen()->GetColor(), clRed);
    EXPECT_EQ(canvas->GetPenPos(), Point(5, 6));
}

// --- reduction --------------------------------------------------------------------------------

// Per image column, the first and last row that is not white; (-1, -1) for none.
std::vector<std::pair<int, int>> ColumnExtents(const QImage& image)
{
    std::vector<std::pair<int, int>> extents(static_cast<size_t>(image.width()), {-1, -1});
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                if (extents[x].first < 0)
                    extents[x].first = y;
                extents[x].second = y;
            }
        }
    }
    return extents;
}

TEST_F(GraphTest, ReducedDrawingHasTheColumnExtentsOfThePlainDrawing)
{
    constexpr int n = 1000000;
    auto value = [](int k) {
        const double t = 2 * std::numbers::pi * k / n;
        return std::sin(3 * t) + 0.2 * std::sin(997 * t);
    };
    auto drawn = [&](TReductionType reduction) {
        Size(400, 200);
        graph->SetXMin(0);
        graph->SetXMax(n - 1);
        graph->SetYMin(-1.25);
        graph->SetYMax(1.25);
        graph->SetReductionType(reduction);
        graph->Clear();
        graph->BeginUpdate(0, 0);
        graph->MoveTo(0, value(0), 0);
        for (int k = 1; k < n; ++k)
            graph->LineTo(k, value(k), 0);
        graph->EndUpdate();
        return Rendered();
    };
    const auto plain = ColumnExtents(drawn(rtNone));
    const auto reduced = ColumnExtents(drawn(rtSimple));
    ASSERT_EQ(plain.size(), 400u);
    EXPECT_EQ(reduced, plain);
    int tall = 0;
    for (const auto& [top, bottom] : plain) {
        ASSERT_GE(top, 0);
        tall += bottom - top > 10;
    }
    EXPECT_GT(tall, 200); // the fast component fills the columns
    EXPECT_TRUE(Logged().empty());
}

TEST_F(GraphTest, ReducedPassShowsOnlyTheTracesDrawnInIt)
{
    graph->SetNGraphs(2);
    graph->SetReductionType(rtSimple);
    graph->SetLineColor(clRed, 0);
    graph->SetLineColor(clBlue, 1);
    auto pass = [&](std::vector<int> traces) {
        graph->BeginUpdate(0, 0);
        for (int t : traces) {
            graph->MoveTo(0, 20 + 40 * t, t);
            graph->LineTo(100, 20 + 40 * t, t);
        }
        graph->EndUpdate();
    };
    auto has = [&](TColor c) {
        const QImage image = Rendered();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == Rgb(c))
                    return true;
        return false;
    };
    pass({0, 1});
    EXPECT_TRUE(has(clRed));
    EXPECT_TRUE(has(clBlue));
    pass({1});
    EXPECT_FALSE(has(clRed));
    EXPECT_TRUE(has(clBlue));

    // Outside a pass nothing is drawn, nor kept for the next one.
    graph->MoveTo(0, 20, 0);
    graph->LineTo(100, 20, 0);
    EXPECT_FALSE(has(clRed));
    pass({});
    EXPECT_FALSE(has(clRed));
    EXPECT_FALSE(has(clBlue));

    // The graph type cannot change during a pass.
    graph->BeginUpdate(0, 0);
    graph->SetGraphType(gtSweep);
    graph->SetReductionType(rtNone);
    graph->EndUpdate();
    EXPECT_EQ(graph->GetGraphType(), gtFixed);
    EXPECT_EQ(graph->GetReductionType(), rtSimple);
    EXPECT_TRUE(Logged().empty());
}

// Thin traces of a reduced pass are drawn together, each over those before it; a
// thick trace among them has each trace drawn on its own in turn. A thick trace whose
// points lie far above the image shows nothing, so both ways give one picture:
// crossing traces, columns that jump, points far outside and beyond both ends.
TEST_F(GraphTest, ThinReducedTracesOverlapAsWhenDrawnOneAfterAnother)
{
    Size(120, 90);
    graph->SetNGraphs(5);
    graph->SetReductionType(rtSimple);
    graph->SetLineWidth(2, 4);
    auto pass = [&](bool thick) {
        graph->BeginUpdate(0, 0);
        for (int t = 0; t < 4; ++t) {
            graph->MoveTo(-30, 45, t);
            for (int k = -29; k < 3000; ++k) {
                const double x = k * 0.05;
                double y = 45 + 40 * std::sin(x * (0.05 + 0.03 * t) + t) + 6 * std::sin(k * 0.9 + t);
                if (k % 211 == 17 * t)
                    y = (t % 2 ? -1 : 1) * 1e7; // far outside, above or below
                graph->LineTo(x, y, t);
            }
        }
        if (thick) {
            graph->MoveTo(0, 1e7, 4);
            graph->LineTo(119, 1e7, 4);
        }
        graph->EndUpdate();
        return Rendered();
    };
    const QImage together = pass(false);
    const QImage inTurn = pass(true);
    // The grab's format may differ; the pixels may not.
    EXPECT_EQ(together.convertToFormat(QImage::Format_RGB32), inTurn.convertToFormat(QImage::Format_RGB32));
    int colours = 0;
    for (TColor c : {graph->GetLineColor(0), graph->GetLineColor(1), graph->GetLineColor(2), graph->GetLineColor(3)}) {
        bool found = false;
        for (int y = 0; y < together.height() && !found; ++y)
            for (int x = 0; x < together.width() && !found; ++x)
                found = together.pixel(x, y) == Rgb(c);
        colours += found;
    }
    EXPECT_EQ(colours, 4);
    EXPECT_TRUE(Logged().empty());
}

// Thin traces drawn together give the picture of each drawn on its own in turn at any
// size of image, whole numbers of sixteen columns and four rows or not: columns a
// pixel apart and further, steep traces that cover one another, values that are no
// numbers.
TEST_F(GraphTest, ThinReducedTracesOverlapAsWhenDrawnInTurnAtAnySize)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int w, h, points;
    } cases[] = {{1, 1, 50}, {3, 2, 7}, {17, 67, 40}, {19, 131, 3000}, {35, 5, 900}, {64, 64, 64}};
    for (const auto& c : cases) {
        Size(c.w, c.h);
        graph->SetNGraphs(4);
        graph->SetReductionType(rtSimple);
        auto pass = [&](bool thick) {
            graph->SetLineWidth(thick ? 2 : 1, 3);
            graph->BeginUpdate(0, 0);
            for (int t = 0; t < 3; ++t) {
                for (int k = 0; k < c.points; ++k) {
                    const double x = -2 + k * (c.w + 3.0) / c.points;
                    const double y = k % 13 == 5 ? nan : c.h * (0.5 + 0.7 * std::sin(k * (0.3 + 0.2 * t) + t));
                    if (k == 0)
                        graph->MoveTo(x, y, t);
                    else
                        graph->LineTo(x, y, t);
                }
            }
            if (thick) {
                graph->MoveTo(0, 1e7, 3);
                graph->LineTo(c.w - 1, 1e7, 3);
            }
            graph->EndUpdate();
            return Rendered().convertToFormat(QImage::Format_RGB32);
        };
        const QImage together = pass(false);
        EXPECT_EQ(together, pass(true)) << c.w << " x " << c.h;
    }
    EXPECT_TRUE(Logged().empty());
}

// A reduced pass fed by LineTo, which keeps to each column's run by comparing x with
// the column's edges, draws what the same points filed one by one give: points on
// and beside every edge, beyond both ends, in runs and in jumps.
TEST_F(GraphTest, ReducedLinesFileEveryPointIntoTheColumnOfItsPixel)
{
    const int w = 300;
    Size(w, 60);
    const double xmin = 0.1, xmax = 0.1 + (w - 1) * 0.37;
    const double factor = (w - 1) / (xmax - xmin);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> xs;
    for (int k = -2; k <= w + 3; ++k) {
        double x = xmin + (k - 1.5) / factor;
        for (int s = 0; s < 3; ++s)
            x = std::nextafter(x, -kInf);
        for (int s = 0; s < 7; ++s, x = std::nextafter(x, kInf))
            xs.push_back(x);
        xs.push_back(x + unit(rng) / factor);
    }
    for (int i = 0; i < 200; ++i)
        xs.insert(xs.begin() + static_cast<long>(unit(rng) * xs.size()), xmin + (unit(rng) * 1.2 - 0.1) * (xmax - xmin));
    auto drawn = [&](bool lines) {
        graph->SetXMin(xmin);
        graph->SetXMax(xmax);
        graph->SetReductionType(rtSimple);
        graph->Clear();
        graph->BeginUpdate(0, 0);
        std::mt19937 values(5);
        for (size_t i = 0; i < xs.size(); ++i) {
            const double y = 5 + 50 * std::uniform_real_distribution<double>(0, 1)(values);
            if (i == 0)
                graph->MoveTo(xs[i], y, 0);
            else if (lines)
                graph->LineTo(xs[i], y, 0);
            else
                graph->PutPixel(xs[i], y, 0);
        }
        graph->EndUpdate();
        return Rendered();
    };
    drawn(false); // the control's first picture
    const QImage filed = drawn(false);
    EXPECT_TRUE(drawn(true) == filed);
    EXPECT_TRUE(Logged().empty());
}

// LinesTo gives what LineTo gives point by point: the picture, the last point and
// the extremes that AutoScaleY finds, down to the sign of a zero, with values that
// are no numbers or infinite and points beside both ends of the image.
TEST_F(GraphTest, LinesToDrawsWhatItsPointsDrawOneByOne)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    auto wave = Wave<float>;
    std::vector<float> specials = wave(3000, 1);
    for (size_t k = 5; k < specials.size(); k += 37)
        specials[k] = nan;
    for (size_t k = 9; k < specials.size(); k += 101)
        specials[k] = inf;
    for (size_t k = 11; k < specials.size(); k += 103)
        specials[k] = -inf;
    // Beyond the right end, where x = 2, 3, ... share a column: a run whose largest
    // value is a zero, first met with its sign bit set, and one whose smallest is a
    // zero, first met without; the zeros of either sign lie four points apart.
    std::vector<float> zeroMax(17, -1), zeroMin(17, 3);
    zeroMax[4] = -0.0f;
    zeroMax[8] = 0.0f;
    zeroMax[16] = -2;
    zeroMin[4] = 0.0f;
    zeroMin[8] = -0.0f;
    zeroMin[16] = 5;
    const struct {
        const char* name;
        TGraphType type;
        TReductionType reduction;
        double x0, xmin, xmax;
        float offset;
        std::vector<float> values;
    } cases[] = {
        {"beside both ends", gtFixed, rtSimple, -300, -150, 2400, 0, wave(3000, 2)},
        {"offset, fractional x", gtFixed, rtSimple, 0.3, 0.1, 2999.7, 2.5f, wave(3000, 3)},
        {"points on column edges", gtFixed, rtSimple, 1000, 988, 1788, 0, wave(1000, 6)},
        {"no numbers and infinities", gtFixed, rtSimple, 0, 0, 2999, 0.25f, specials},
        {"zero maximum", gtFixed, rtSimple, 0, 0, 1, 0, zeroMax},
        {"zero minimum", gtFixed, rtSimple, 0, 0, 1, 0, zeroMin},
        {"run starting with no number", gtFixed, rtSimple, 0, 0, 1, 0, {3, 4, nan, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3}},
        {"sweeping", gtSweep, rtSimple, 0, 0, 700, 0, wave(3000, 4)},
        {"unreduced", gtFixed, rtNone, -20, 0, 299, 1, wave(300, 5)},
    };
    Size(101, 60);
    for (const auto& c : cases) {
        auto drawn = [&](bool together) {
            return Drawn(c.type, c.reduction, c.xmin, c.xmax, [&] {
                graph->MoveTo(c.x0 - 1, c.values[0] - c.offset, 0);
                if (together) {
                    graph->LinesTo(c.x0, c.values, c.offset, 0);
                } else {
                    for (size_t k = 0; k < c.values.size(); ++k)
                        graph->LineTo(c.x0 + static_cast<double>(k), c.values[k] - c.offset, 0);
                }
            });
        };
        drawn(false); // the control's first picture
        const Pass onebyone = drawn(false);
        ExpectSamePass(drawn(true), onebyone, c.name);
        if (c.values == zeroMax) {
            EXPECT_TRUE(onebyone.ymax == 0 && std::signbit(onebyone.ymax));
        }
        if (c.values == zeroMin) {
            EXPECT_TRUE(onebyone.ymin == 0 && !std::signbit(onebyone.ymin));
        }
    }
    EXPECT_TRUE(Logged().empty());
}

// The stepped LinesTo gives what LineTo gives at x = (First + k) * Step point by point,
// for float and double values, however the points are cut into calls: steps that are
// no power of two and steps that put points on column edges, points beside both ends,
// calls that end inside a column and on its edge, values that are no numbers, equal
// extremes down to the sign of a zero, and steps along which x does not grow.
TEST_F(GraphTest, SteppedLinesToDrawsWhatItsPointsDrawOneByOne)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    auto wave = Wave<double>;
    std::vector<double> specials = wave(3000, 1);
    for (size_t k = 5; k < specials.size(); k += 37)
        specials[k] = nan;
    // With x = k / 12 in [0, 100], points 7 to 17 share a column: there the largest
    // value is a zero met first with its sign bit set, or the smallest is a zero met
    // first without; the zeros of either sign lie four points apart.
    std::vector<double> zeroMax(36, -1), zeroMin(36, 3);
    zeroMax[9] = -0.0, zeroMax[13] = 0.0, zeroMax[35] = -2;
    zeroMin[9] = 0.0, zeroMin[13] = -0.0, zeroMin[35] = 5;
    // Values a float would round: only the double form keeps them apart.
    std::vector<double> fine(2000);
    for (size_t k = 0; k < fine.size(); ++k)
        fine[k] = 30 + 1e-9 * static_cast<double>((k * 7919) % 1000);
    const struct {
        const char* name;
        bool doubles;
        TReductionType reduction;
        size_t first;
        double step, xmin, xmax;
        std::vector<size_t> calls; // the lengths of the calls, repeated
        std::vector<double> values;
    } cases[] = {
        {"beside both ends", false, rtSimple, 0, 0.37, 150, 900, {4096}, wave(3000, 2)},
        {"calls ending inside columns", false, rtSimple, 3, 0.37, 0, 1100, {7, 100, 1, 33}, wave(3000, 3)},
        {"points and calls on column edges", false, rtSimple, 0, 0.25, 0, 100, {6, 4, 2}, wave(3000, 4)},
        {"no numbers", false, rtSimple, 1, 1.0 / 3, 0, 999, {64}, specials},
        {"no numbers, doubles", true, rtSimple, 1, 1.0 / 3, 0, 999, {50, 3}, specials},
        {"zero maximum", false, rtSimple, 0, 1.0 / 12, 0, 100, {36}, zeroMax},
        {"zero minimum", false, rtSimple, 0, 1.0 / 12, 0, 100, {11, 2}, zeroMin},
        {"zero maximum, doubles", true, rtSimple, 0, 1.0 / 12, 0, 100, {36}, zeroMax},
        {"zero minimum, doubles", true, rtSimple, 0, 1.0 / 12, 0, 100, {8, 5}, zeroMin},
        {"values a float rounds", true, rtSimple, 0, 0.01, 0, 20, {4096}, fine},
        {"far from zero", false, rtSimple, 1000000, 0.001, 1000.5, 1003, {997}, wave(3000, 5)},
        {"x falling", false, rtSimple, 40, -0.25, -600, -100, {100}, wave(3000, 6)},
        {"x standing still", true, rtSimple, 0, 0, -1, 1, {100}, wave(300, 7)},
        {"unreduced", false, rtNone, 7, 0.1, 0, 31, {40}, wave(296, 8)},
    };
    Size(101, 60);
    for (const auto& c : cases) {
        std::vector<float> floats(c.values.begin(), c.values.end());
        auto value = [&](size_t k) { return c.doubles ? c.values[k] : static_cast<double>(floats[k]); };
        auto drawn = [&](bool together) {
            return Drawn(gtFixed, c.reduction, c.xmin, c.xmax, [&] {
                graph->MoveTo(0, value(0), 0);
                const size_t n = c.values.size();
                if (!together) {
                    for (size_t k = 0; k < n; ++k)
                        graph->LineTo(static_cast<double>(c.first + k) * c.step, value(k), 0);
                    return;
                }
                for (size_t k = 0, call = 0; k < n; ++call) {
                    const size_t m = std::min(c.calls[call % c.calls.size()], n - k);
                    if (c.doubles)
                        graph->LinesTo(c.first + k, c.step, std::span<const double>(c.values).subspan(k, m), 0);
                    else
                        graph->LinesTo(c.first + k, c.step, std::span<const float>(floats).subspan(k, m), 0);
                    k += m;
                }
            });
        };
        drawn(false); // the control's first picture
        const Pass onebyone = drawn(false);
        ExpectSamePass(drawn(true), onebyone, c.name);
    }
    EXPECT_TRUE(Logged().empty());
}

// LineTo keeps the values of a column's run aside and folds them in at once: runs far
// longer than it keeps at a time, traces fed in turn point by point or one after
// another, values that are no numbers and zeros of either sign as the extremes give
// what the same points filed one at a time give (the sign a zero extreme keeps is the
// reduction's own test).
TEST_F(GraphTest, BufferedRunsGiveWhatPointsFiledOneByOneGive)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr int kPoints = 40000; // about a thousand to a column
    Size(42, 60);
    // Both traces below zero but for two zeros in every thousand points: trace 0 meets
    // a -0 first, trace 1 a +0.
    std::vector<std::vector<double>> traces(2, std::vector<double>(kPoints));
    for (int k = 0; k < kPoints; ++k) {
        const double wave = 1 + std::sin(k * 0.01);
        const int inColumn = k % 1000;
        const double zero = inColumn == 300 ? -0.0 : inColumn == 305 ? 0.0 : wave;
        traces[0][k] = k % 97 == 0 ? nan : zero == wave ? -1 - wave : zero;
        traces[1][k] = k % 89 == 0 ? nan : zero == wave ? -2 + wave : -zero;
    }
    enum class Feed { filedOneByOne, linesInTurn, linesOneTraceAfterAnother };
    auto drawn = [&](Feed feed) {
        graph->SetReductionType(rtSimple);
        graph->SetNGraphs(2);
        graph->SetXMin(0);
        graph->SetXMax(40);
        graph->SetYMin(-3);
        graph->SetYMax(3);
        graph->Clear();
        graph->BeginUpdate(0, 0);
        auto point = [&](int t, int k) {
            const double x = k / 1000.0;
            if (k == 0)
                graph->MoveTo(x, traces[t][k], t);
            else if (feed == Feed::filedOneByOne)
                graph->PutPixel(x, traces[t][k], t);
            else
                graph->LineTo(x, traces[t][k], t);
        };
        if (feed == Feed::linesInTurn) {
            for (int k = 0; k < kPoints; ++k)
                for (int t = 0; t < 2; ++t)
                    point(t, k);
        } else {
            for (int t = 0; t < 2; ++t)
                for (int k = 0; k < kPoints; ++k)
                    point(t, k);
        }
        graph->AutoScaleY();
        graph->EndUpdate();
        return std::make_tuple(Rendered(), graph->GetYMin(), graph->GetYMax());
    };
    drawn(Feed::filedOneByOne); // the control's first picture
    const auto [image, ymin, ymax] = drawn(Feed::filedOneByOne);
    for (const Feed feed : {Feed::linesInTurn, Feed::linesOneTraceAfterAnother}) {
        const auto [lines, lo, hi] = drawn(feed);
        EXPECT_TRUE(lines == image) << static_cast<int>(feed);
        EXPECT_EQ(lo, ymin) << static_cast<int>(feed);
        EXPECT_EQ(hi, ymax) << static_cast<int>(feed);
        EXPECT_EQ(std::signbit(lo), std::signbit(ymin)) << static_cast<int>(feed);
        EXPECT_EQ(std::signbit(hi), std::signbit(ymax)) << static_cast<int>(feed);
    }
    graph->SetNGraphs(1);
    EXPECT_TRUE(Logged().empty());
}

// A run of any length that LinesTo scans at once keeps the extremes that its points
// filed one by one keep: the first of equal extremes, zeros with their sign, no
// numbers left out, wherever in the run they lie (its first and last values and its
// last eight, which a scan may read twice).
TEST_F(GraphTest, LinesToRunsOfAnyLengthKeepTheExtremesOfThePointsOneByOne)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    Size(101, 60);
    graph->SetReductionType(rtSimple);
    // The y range AutoScaleY fits to values v[k] - offset filed one at a time.
    auto plain = [](const std::vector<float>& v, float offset) {
        double lo = v[0] - offset, hi = lo;
        for (const float value : v) {
            const double y = value - offset;
            if (y > hi)
                hi = y;
            if (y < lo)
                lo = y;
        }
        if (hi == lo)
            return std::make_pair(lo - 0.01, hi + 0.01);
        return std::make_pair(lo, hi);
    };
    // v[0] starts the run right of the image, where every point shares one column; the
    // n values after it are scanned at once.
    auto drawn = [&](const std::vector<float>& v, float offset) {
        graph->SetXMin(0);
        graph->SetXMax(1);
        graph->BeginUpdate(0, 0);
        graph->MoveTo(2, v[0] - offset, 0);
        graph->LinesTo(3, std::span<const float>(v).subspan(1), offset, 0);
        graph->AutoScaleY();
        graph->EndUpdate();
        return std::make_pair(graph->GetYMin(), graph->GetYMax());
    };
    for (size_t n = 1; n <= 70; ++n) {
        // Where the special values go: both ends of the scanned values, their middle
        // and their last eight (the last value is also the run's last).
        std::vector<size_t> at;
        for (const size_t i : {size_t{1}, size_t{2}, (n + 1) / 2, n - 7, n - 4, n - 1, n})
            if (i >= 1 && i <= n && std::find(at.begin(), at.end(), i) == at.end())
                at.push_back(i);
        const auto base = [&](float level) {
            std::vector<float> v(n + 1);
            for (size_t k = 0; k <= n; ++k)
                v[k] = level + 0.01f * static_cast<float>(k % 7);
            return v;
        };
        std::vector<std::pair<std::string, std::vector<float>>> cases;
        for (const size_t i : at) {
            for (const size_t j : at) {
                std::vector<float> v = base(1);
                v[i] = 5, v[j] = -5;
                cases.emplace_back("peak and trough", v);
                v[i] = inf, v[j] = -inf;
                cases.emplace_back("infinities", v);
                v = base(1);
                v[i] = nan, v[j] = nan;
                cases.emplace_back("no numbers", v);
                if (i == j)
                    continue;
                // Zeros of both signs as the largest value, then as the smallest.
                v = base(-1);
                v[i] = -0.0f, v[j] = 0.0f;
                cases.emplace_back("zero maximum", v);
                v = base(1);
                v[i] = 0.0f, v[j] = -0.0f;
                cases.emplace_back("zero minimum", v);
            }
        }
        for (const auto& [name, v] : cases) {
            for (const float offset : {0.0f, 0.25f}) {
                const auto [lo, hi] = drawn(v, offset);
                const auto [plainLo, plainHi] = plain(v, offset);
                const std::string what = name + ", " + std::to_string(n) + " values, offset " + std::to_string(offset);
                EXPECT_EQ(lo, plainLo) << what;
                EXPECT_EQ(hi, plainHi) << what;
                EXPECT_EQ(std::signbit(lo), std::signbit(plainLo)) << what;
                EXPECT_EQ(std::signbit(hi), std::signbit(plainHi)) << what;
            }
        }
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(GraphTest, RangeChangeDuringAReducedPassMovesThePointsReducedSoFar)
{
    graph->SetReductionType(rtSimple);
    graph->BeginUpdate(0, 0);
    graph->MoveTo(0, 75, 0);
    for (int k = 1; k < 400; ++k)
        graph->LineTo(k * 0.25, 75, 0); // x up to 100 at y 75: the whole width
    graph->SetXMax(200);                // now the left half
    for (int k = 400; k < 800; ++k)
        graph->LineTo(k * 0.25, 25, 0); // the right half at y 25
    graph->EndUpdate();
    const auto extents = ColumnExtents(Rendered());
    const int high = graph->YToPixel(75), low = graph->YToPixel(25);
    for (int x = 0; x < 45; ++x)
        EXPECT_EQ(extents[x], std::make_pair(high, high)) << x;
    for (int x = 55; x < 99; ++x)
        EXPECT_EQ(extents[x], std::make_pair(low, low)) << x;
}

TEST_F(GraphTest, AutoScaleYFitsTheYRangeToThePass)
{
    graph->SetReductionType(rtSimple);
    graph->SetNGraphs(2);
    const struct {
        std::vector<std::vector<double>> traces;
        double ymin, ymax;
        int scaleEvents;
    } cases[] = {
        {{{3, 3, 3}}, 2.99, 3.01, 3},
        {{}, -0.01, 0.01, 3},
        {{{1, -2, 0.5}, {4, 5}}, -2, 5, 3},
    };
    for (const auto& c : cases) {
        int scaleEvents = 0;
        graph->OnYScaleChange = [&](TObject*) { ++scaleEvents; };
        graph->BeginUpdate(0, 0);
        for (size_t t = 0; t < c.traces.size(); ++t)
            for (size_t k = 0; k < c.traces[t].size(); ++k)
                graph->LineTo(static_cast<double>(k), c.traces[t][k], static_cast<int>(t));
        graph->AutoScaleY();
        graph->EndUpdate();
        EXPECT_DOUBLE_EQ(graph->GetYMin(), c.ymin);
        EXPECT_DOUBLE_EQ(graph->GetYMax(), c.ymax);
        EXPECT_EQ(scaleEvents, c.scaleEvents);
    }
    graph->OnYScaleChange = nullptr;
    EXPECT_TRUE(Logged().empty());

    const std::string refused =
        "[E::TXYMultiGraph.AutoScaleY] You can only use \"AutoScaleY\" while updating and if reduction is on";
    graph->AutoScaleY(); // outside a pass
    graph->SetReductionType(rtNone);
    graph->BeginUpdate(0, 0);
    graph->LineTo(1, 1000, 0);
    graph->AutoScaleY(); // without reduction
    graph->EndUpdate();
    EXPECT_EQ(Logged(), (std::vector<std::string>{refused, refused}));
    EXPECT_DOUBLE_EQ(graph->GetYMax(), 5);
}

// --- mouse and the host's handlers ---------------------------------------------------------

class GraphMouseTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        graph->SetBounds(20, 30, 103, 103);
        graph->SetXMax(10);
        graph->SetYMax(1);
        graph->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
            seen.push_back("move " + std::to_string(x) + "," + std::to_string(y));
        };
        graph->OnCoordsChange = [this](TObject* sender, double x, double y) {
            EXPECT_EQ(sender, graph);
            seen.push_back("coords " + std::to_string(x) + "," + std::to_string(y));
        };
        graph->OnCoordsValid = [this](TObject*) { seen.push_back("valid"); };
        graph->OnCoordsInvalid = [this](TObject*) { seen.push_back("invalid"); };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(window.windowHandle(), QPoint(400, 300));
        seen.clear();
    }

    void TearDown() override { Application->OnException = nullptr; }

    std::vector<std::string> seen;
};

TEST_F(GraphMouseTest, MovingFiresOnMouseMoveThenTheValueCoordinatesAndLeavingInvalidates)
{
    QWindow* w = window.windowHandle();
    QTest::mouseMove(w, QPoint(20 + 51, 30 + 51));
    QTest::mouseMove(w, QPoint(20 + 11, 30 + 91));
    QTest::mouseMove(w, QPoint(400, 300));
    const std::vector<std::string> expected = {
        "valid",
        "move 51,51",
        "coords " + std::to_string(5.0) + "," + std::to_string(0.5),
        "move 11,91",
        "coords " + std::to_string(1.0) + "," + std::to_string(0.1),
        "invalid",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(GraphMouseTest, HostHandlerExceptionsReachTheApplicationReportNotTheLog)
{
    std::vector<std::pair<TObject*, std::string>> reported;
    Application->OnException = [&](TObject* sender, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            reported.push_back({sender, x.what()});
        }
    };
    graph->OnMouseMove = [](TObject*, TShiftState, int, int) { throw std::runtime_error("from OnMouseMove"); };
    graph->OnCoordsChange = [&](TObject*, double, double) {
        seen.push_back("coords");
        throw std::runtime_error("from OnCoordsChange");
    };
    QTest::mouseMove(window.windowHandle(), QPoint(20 + 51, 30 + 51));
    // The graph's own work goes on; the first of the host's exceptions is reported.
    EXPECT_EQ(seen, (std::vector<std::string>{"valid", "coords"}));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, graph);
    EXPECT_EQ(reported[0].second, "from OnMouseMove");
    EXPECT_TRUE(Logged().empty());
}

TEST_F(GraphTest, HostHandlerExceptionsReachTheCallerAfterTheGraphsWork)
{
    graph->SetReductionType(rtSimple);
    graph->OnYScaleChange = [](TObject*) { throw std::runtime_error("from OnYScaleChange"); };
    graph->BeginUpdate(0, 0);
    graph->MoveTo(0, -4, 0);
    graph->LineTo(100, 6, 0);
    graph->AutoScaleY();
    EXPECT_THROW(graph->EndUpdate(), std::runtime_error);
    // The pass is complete: both ends of the range set, the trace drawn and shown.
    EXPECT_DOUBLE_EQ(graph->GetYMin(), -4);
    EXPECT_DOUBLE_EQ(graph->GetYMax(), 6);
    EXPECT_EQ(Rendered().pixel(50, 50), Rgb(graph->GetLineColor(0)));

    graph->OnXScaleChange = [](TObject*) { throw std::runtime_error("from OnXScaleChange"); };
    EXPECT_THROW(graph->SetXMax(50), std::runtime_error);
    EXPECT_DOUBLE_EQ(graph->GetXMax(), 50);
    EXPECT_EQ(graph->XToPixel(25), 50);
    EXPECT_TRUE(Logged().empty());
}

} // namespace

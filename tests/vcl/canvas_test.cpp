#include "vcl/graphics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <type_traits>
#include <utility>

using namespace vcl;

namespace {

// A white bitmap to draw on, read back pixel by pixel.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override { bitmap.SetSize(16, 12); }

    TCanvas& canvas() { return *bitmap.GetCanvas(); }

    // The pixels that are not white.
    std::set<std::pair<int, int>> Inked()
    {
        std::set<std::pair<int, int>> inked;
        const QImage& image = bitmap.Image();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    inked.insert({x, y});
        return inked;
    }

    TBitmap bitmap;
};

TEST(Colors, ConvertBetweenTheTwoLayouts)
{
    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(clBlue), QColor(0, 0, 255));
    EXPECT_EQ(ColorToQColor(static_cast<TColor>(0x123456)), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(QColorToColor(QColor(0x56, 0x34, 0x12)), static_cast<TColor>(0x123456));
    EXPECT_EQ(ColorToRGB(clTeal), static_cast<TColor>(0x808000));
    // System colours resolve to a plain colour.
    EXPECT_EQ(static_cast<uint32_t>(ColorToRGB(clWindow)) >> 24, 0u);
    EXPECT_EQ(static_cast<uint32_t>(ColorToRGB(clWindowText)) >> 24, 0u);
}

TEST_F(CanvasTest, LineLeavesOutItsEndPixelInEveryDirection)
{
    // From the centre to points around it: every pixel of the line but the end.
    const TPoint from{8, 6};
    const TPoint ends[] = {{13, 6}, {3, 6}, {8, 1}, {8, 11}, {12, 10}, {4, 2}, {12, 2}, {4, 10}, {14, 8}, {2, 3}, {9, 0}, {7, 11}};
    for (const TPoint& to : ends) {
        bitmap.SetSize(0, 0);
        bitmap.SetSize(16, 12);
        canvas().MoveTo(from.X, from.Y);
        canvas().LineTo(to.X, to.Y);
        const auto inked = Inked();
        const int steps = std::max(std::abs(to.X - from.X), std::abs(to.Y - from.Y));
        EXPECT_EQ(static_cast<int>(inked.size()), steps) << "to " << to.X << "," << to.Y;
        EXPECT_TRUE(inked.count({from.X, from.Y})) << "start missing, to " << to.X << "," << to.Y;
        EXPECT_FALSE(inked.count({to.X, to.Y})) << "end drawn, to " << to.X << "," << to.Y;
        EXPECT_EQ(canvas().GetPenPos(), to);
    }
}

TEST_F(CanvasTest, LinesAcrossTheEdgesKeepTheirPixelsInside)
{
    // Each line drawn on the bitmap and, moved by (40, 30), on one large enough for the
    // whole line: the first shows the second's pixels in its window, and no others.
    const struct {
        TPoint from, to;
    } lines[] = {
        {{-5, 3}, {20, 9}}, {{8, -4}, {3, 15}},  {{-3, -3}, {18, 14}}, {{15, 11}, {-1, 0}},  {{20, 2}, {30, 4}},
        {{-2, 5}, {-9, 5}}, {{3, 11}, {3, 40}}, {{0, -1}, {15, -1}},  {{16, 0}, {16, 11}}, {{-20, 13}, {30, 11}},
    };
    TBitmap large;
    for (const auto& line : lines) {
        bitmap.SetSize(0, 0);
        bitmap.SetSize(16, 12);
        canvas().MoveTo(line.from.X, line.from.Y);
        canvas().LineTo(line.to.X, line.to.Y);
        large.SetSize(0, 0);
        large.SetSize(96, 80);
        large.GetCanvas()->MoveTo(line.from.X + 40, line.from.Y + 30);
        large.GetCanvas()->LineTo(line.to.X + 40, line.to.Y + 30);
        const QImage& whole = large.Image();
        std::set<std::pair<int, int>> expected;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                if ((whole.pixel(x + 40, y + 30) & 0xFFFFFF) != 0xFFFFFF)
                    expected.insert({x, y});
        EXPECT_EQ(Inked(), expected) << line.from.X << "," << line.from.Y << " to " << line.to.X << "," << line.to.Y;
    }
    // Ends far beyond the picture neither wrap around nor write outside it.
    bitmap.SetSize(0, 0);
    bitmap.SetSize(16, 12);
    canvas().MoveTo(-1000000000, 6);
    canvas().LineTo(1000000000, 6);
    canvas().MoveTo(7, -1000000000);
    canvas().LineTo(7, 1000000000);
    EXPECT_EQ(Inked().size(), 16u + 11u);
}

TEST_F(CanvasTest, PolylineJoinsSegmentsOnceAndLeavesOutTheLastPoint)
{
    const std::array<TPoint, 4> points{{{1, 1}, {6, 1}, {6, 5}, {2, 5}}};
    canvas().MoveTo(0, 0);
    canvas().Polyline(points);
    const auto inked = Inked();
    EXPECT_EQ(inked.size(), 5u + 4u + 4u);
    EXPECT_TRUE(inked.count({6, 1}));
    EXPECT_TRUE(inked.count({6, 5}));
    EXPECT_FALSE(inked.count({2, 5}));
    EXPECT_EQ(canvas().GetPenPos(), Point(0, 0));
}

TEST_F(CanvasTest, RectangleCoversItsBoxLessRightColumnAndBottomRow)
{
    canvas().GetPen()->SetColor(clBlack);
    canvas().GetBrush()->SetColor(clRed);
    canvas().Rectangle(2, 3, 7, 9);
    const QImage& image = bitmap.Image();
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 7 && y >= 3 && y < 9;
            const bool border = inside && (x == 2 || x == 6 || y == 3 || y == 8);
            const QRgb expected = !inside ? qRgb(255, 255, 255) : border ? qRgb(0, 0, 0) : qRgb(255, 0, 0);
            ASSERT_EQ(image.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(CanvasTest, FillRectAndEllipseStayInsideTheirRightAndBottomEdges)
{
    canvas().GetBrush()->SetColor(clBlack);
    canvas().FillRect(Rect(1, 2, 5, 4));
    EXPECT_EQ(Inked(), (std::set<std::pair<int, int>>{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}));

    bitmap.SetSize(0, 0);
    bitmap.SetSize(16, 12);
    canvas().Ellipse(4, 2, 12, 10);
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (auto [x, y] : Inked()) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    EXPECT_EQ(minX, 4);
    EXPECT_EQ(maxX, 11);
    EXPECT_EQ(minY, 2);
    EXPECT_EQ(maxY, 9);
}

TEST_F(CanvasTest, XorFiguresDrawnTwiceRestoreTheImageByteForByte)
{
    // A picture with every kind of pixel under the figures.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            canvas().SetPixel(x, y, static_cast<TColor>((x * 0x1F3A5B + y * 0x5C2E17) & 0xFFFFFF));
    const QImage before = bitmap.Image().copy();

    canvas().GetPen()->SetMode(pmXor);
    canvas().GetPen()->SetColor(clWhite);
    canvas().GetBrush()->SetStyle(bsClear);
    const std::array<TPoint, 5> zigzag{{{0, 11}, {5, 0}, {9, 11}, {15, 3}, {0, 6}}};
    auto drawOverlay = [&] {
        canvas().MoveTo(0, 0);
        canvas().LineTo(15, 11);
        canvas().LineTo(3, 7);
        canvas().Polyline(zigzag);
        canvas().Rectangle(2, 2, 14, 10);
        canvas().Ellipse(6, 3, 11, 8);
    };
    drawOverlay();
    EXPECT_NE(bitmap.Image(), before);
    const QRgb crossed = bitmap.Image().pixel(1, 1);
    EXPECT_EQ(crossed & 0xFFFFFF, ~before.pixel(1, 1) & 0xFFFFFF) << "white XOR inverts";
    drawOverlay();
    const QImage& after = bitmap.Image();
    ASSERT_EQ(after.sizeInBytes(), before.sizeInBytes());
    EXPECT_EQ(0, std::memcmp(after.constBits(), before.constBits(), static_cast<size_t>(before.sizeInBytes())));
}

TEST_F(CanvasTest, PixelsReadAndWriteWhateverThePenMode)
{
    canvas().GetPen()->SetMode(pmXor);
    canvas().Pixels(3, 4) = clRed;
    canvas().Pixels(3, 4) = clRed;
    EXPECT_EQ(static_cast<TColor>(canvas().Pixels(3, 4)), clRed);
    EXPECT_EQ(canvas().GetPixel(0, 0), clWhite);
    EXPECT_EQ(canvas().GetPixel(16, 0), static_cast<TColor>(-1));
    canvas().SetPixel(-1, 3, clBlack); // outside: ignored
    EXPECT_EQ(Inked().size(), 1u);
}

TEST_F(CanvasTest, DrawCopiesABitmapAtAnOffset)
{
    TBitmap stamp;
    stamp.SetSize(3, 2);
    stamp.GetCanvas()->GetBrush()->SetColor(clBlue);
    stamp.GetCanvas()->FillRect(Rect(0, 0, 3, 2));
    canvas().Draw(5, 7, &stamp);
    EXPECT_EQ(Inked(), (std::set<std::pair<int, int>>{{5, 7}, {6, 7}, {7, 7}, {5, 8}, {6, 8}, {7, 8}}));
    EXPECT_EQ(canvas().GetPixel(6, 8), clBlue);
}

TEST_F(CanvasTest, CopyRectCopiesAPartOfAnotherPicture)
{
    TBitmap source;
    source.SetSize(6, 6);
    source.GetCanvas()->GetBrush()->SetColor(clBlue);
    source.GetCanvas()->FillRect(Rect(2, 1, 4, 3));
    source.GetCanvas()->Pixels(5, 5) = clRed;
    // Source (1, 1)..(4, 3) holds white at x = 1 and blue at x = 2, 3; it lands at (8, 4).
    canvas().GetBrush()->SetColor(clGreen);
    canvas().FillRect(Rect(0, 0, 16, 12));
    canvas().CopyRect(Rect(8, 4, 11, 6), source.GetCanvas(), Rect(1, 1, 4, 3));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 8 && x < 11 && y >= 4 && y < 6;
            const TColor expected = !inside ? clGreen : x == 8 ? clWhite : clBlue;
            ASSERT_EQ(canvas().GetPixel(x, y), expected) << x << "," << y;
        }

    // Empty rectangles and a missing canvas change nothing.
    canvas().CopyRect(Rect(0, 0, 0, 5), source.GetCanvas(), Rect(0, 0, 0, 5));
    canvas().CopyRect(Rect(0, 0, 2, 2), nullptr, Rect(0, 0, 2, 2));
    EXPECT_EQ(canvas().GetPixel(0, 0), clGreen);
}

TEST_F(CanvasTest, ResizingKeepsTheOverlapAndAddsWhite)
{
    canvas().GetBrush()->SetColor(clGreen);
    canvas().FillRect(Rect(0, 0, 16, 12));
    bitmap.SetSize(20, 6);
    EXPECT_EQ(bitmap.GetWidth(), 20);
    EXPECT_EQ(bitmap.GetHeight(), 6);
    EXPECT_EQ(canvas().GetPixel(15, 5), clGreen);
    EXPECT_EQ(canvas().GetPixel(16, 0), clWhite);
    bitmap.SetSize(0, 6);
    EXPECT_TRUE(bitmap.Empty());
    canvas().LineTo(3, 3); // nothing to draw on: nothing happens
}

TEST_F(CanvasTest, EveryDrawingReportsAChange)
{
    int changes = 0;
    bitmap.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &bitmap);
        ++changes;
    };
    canvas().MoveTo(1, 1);
    EXPECT_EQ(changes, 0);
    canvas().LineTo(5, 5);
    canvas().Rectangle(0, 0, 3, 3);
    canvas().FillRect(Rect(0, 0, 2, 2));
    canvas().Pixels(1, 1) = clRed;
    bitmap.SetSize(4, 4);
    EXPECT_EQ(changes, 5);
}

TEST_F(CanvasTest, TextMovesThePenByItsWidth)
{
    const int width = canvas().TextWidth("Axle 1");
    EXPECT_GT(width, 0);
    EXPECT_GT(canvas().TextHeight("Axle 1"), 0);
    canvas().TextOut(2, 3, "Axle 1");
    EXPECT_EQ(canvas().GetPenPos(), Point(2 + width, 3));
}

// A canvas seen as const lends its tools only for reading.
static_assert(std::is_same_v<decltype(std::declval<const TCanvas&>().GetPen()), const TPen*>);
static_assert(std::is_same_v<decltype(std::declval<const TCanvas&>().GetBrush()), const TBrush*>);
static_assert(std::is_same_v<decltype(std::declval<const TCanvas&>().GetFont()), const TFont*>);
static_assert(std::is_same_v<decltype(std::declval<TCanvas&>().GetPen()), TPen*>);

TEST_F(CanvasTest, ToolsReportAChangeOnlyWhenAValueChanges)
{
    struct Case {
        const char* what;
        TGraphicsObject* tool;
        std::function<void()> set;
    };
    TPen& pen = *canvas().GetPen();
    TBrush& brush = *canvas().GetBrush();
    TFont& font = *canvas().GetFont();
    const Case cases[] = {
        {"pen color", &pen, [&] { pen.SetColor(clRed); }},
        {"pen width", &pen, [&] { pen.SetWidth(3); }},
        {"pen mode", &pen, [&] { pen.SetMode(pmXor); }},
        {"pen style", &pen, [&] { pen.SetStyle(psDot); }},
        {"brush color", &brush, [&] { brush.SetColor(clBlue); }},
        {"brush style", &brush, [&] { brush.SetStyle(bsClear); }},
        {"font name", &font, [&] { font.SetName("Serif"); }},
        {"font height", &font, [&] { font.SetHeight(-20); }},
        {"font color", &font, [&] { font.SetColor(clRed); }},
        {"font style", &font, [&] { font.SetStyle(TFontStyles{fsBold}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int changes = 0;
        c.tool->OnChange = [&](TObject* sender) {
            EXPECT_EQ(sender, c.tool);
            ++changes;
        };
        c.set();
        EXPECT_EQ(changes, 1);
        c.set();
        EXPECT_EQ(changes, 1);
    }

    // A negative width is a width of 0, so it changes nothing a second time.
    int changes = 0;
    pen.OnChange = [&](TObject*) { ++changes; };
    pen.SetWidth(-4);
    EXPECT_EQ(pen.GetWidth(), 0);
    pen.SetWidth(0);
    EXPECT_EQ(changes, 1);
}

TEST(Font, SizeAndHeightAreTwoViewsOfOneValue)
{
    TFont font;
    EXPECT_EQ(font.GetHeight(), -11);
    EXPECT_EQ(font.GetSize(), 8);
    font.SetSize(12);
    EXPECT_EQ(font.GetHeight(), -16);
    EXPECT_EQ(font.ToQFont().pixelSize(), 16);
}

} // namespace

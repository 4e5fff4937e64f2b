#include "components/uframeimage.h"

#include "log_capture.h"

#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace vcl;

namespace {

class CountingFrameImage : public TFrameImage {
public:
    using TFrameImage::TFrameImage;
    int paints = 0;

protected:
    void Paint() override
    {
        ++paints;
        TFrameImage::Paint();
    }
};

class FrameImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 300);
        image = new CountingFrameImage(&window);
    }

    // What the control paints, rendered anew.
    QImage Rendered() { return image->grab().toImage(); }

    // Whether the image pixel is white in a fresh rendering.
    bool WhiteAt(int x, int y)
    {
        const QImage r = Rendered();
        return r.pixel(static_cast<int>(image->GetLeftMargin()) + x, static_cast<int>(image->GetTopMargin()) + y) ==
               qRgb(255, 255, 255);
    }

    void Mark()
    {
        image->GetCanvas()->Pixels(2, 3) = clRed;
    }

    bool Marked() { return image->GetCanvas()->GetPixel(2, 3) == clRed; }

    LogCapture log;
    QWidget window;
    CountingFrameImage* image = nullptr;
};

TEST_F(FrameImageTest, NewControlShowsAWhiteImageInABlackFrameLine)
{
    EXPECT_EQ(image->GetWidth(), 105u);
    EXPECT_EQ(image->GetHeight(), 105u);
    EXPECT_EQ(image->GetImageWidth(), 103u);
    EXPECT_EQ(image->GetImageHeight(), 103u);
    EXPECT_EQ(image->GetGraphic()->GetWidth(), 103);
    EXPECT_EQ(image->GetGraphic()->GetHeight(), 103);
    for (uint32_t m : {image->GetLeftMargin(), image->GetRightMargin(), image->GetTopMargin(), image->GetBottomMargin()})
        EXPECT_EQ(m, 1u);

    const QImage r = Rendered();
    ASSERT_EQ(r.size(), QSize(105, 105));
    for (int y = 0; y < 105; ++y) {
        for (int x = 0; x < 105; ++x) {
            const bool frame = x == 0 || y == 0 || x == 104 || y == 104;
            ASSERT_EQ(r.pixel(x, y), frame ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
        }
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FrameImageTest, RefusedSizesAndMarginsChangeNothingAndLogTheCheck)
{
    const struct {
        std::function<void(TFrameImage&)> set;
        const char* line; // the log line after its time stamp
    } cases[] = {
        {[](TFrameImage& f) { f.SetWidth(1); }, "[E::TFrameImage.SetWidth] Width is less than LeftMargin+RightMargin"},
        {[](TFrameImage& f) { f.SetHeight(0); }, "[E::TFrameImage.SetHeight] Height is less than TopMargin+BottomMargin"},
        {[](TFrameImage& f) { f.SetLeftMargin(105); }, "[E::TFrameImage.SetLeftMargin] Width is less than LeftMargin+RightMargin"},
        {[](TFrameImage& f) { f.SetRightMargin(0xFFFFFFFFu); }, "[E::TFrameImage.SetRightMargin] Width is less than LeftMargin+RightMargin"},
        {[](TFrameImage& f) { f.SetTopMargin(200); }, "[E::TFrameImage.SetTopMargin] Height is less than TopMargin+BottomMargin"},
        {[](TFrameImage& f) { f.SetBottomMargin(105); }, "[E::TFrameImage.SetBottomMargin] Height is less than TopMargin+BottomMargin"},
    };
    Mark();
    size_t expectedLines = 0;
    for (const auto& c : cases) {
        c.set(*image);
        EXPECT_EQ(image->GetWidth(), 105u);
        EXPECT_EQ(image->GetHeight(), 105u);
        EXPECT_EQ(image->GetImageWidth(), 103u);
        EXPECT_EQ(image->GetImageHeight(), 103u);
        EXPECT_EQ(image->GetLeftMargin() + image->GetRightMargin() + image->GetTopMargin() + image->GetBottomMargin(), 4u);
        EXPECT_TRUE(Marked()) << c.line;
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), ++expectedLines);
        EXPECT_EQ(lines.back().substr(22), c.line);
    }
}

TEST_F(FrameImageTest, AcceptedChangesLeaveABlankImageOfTheNewSize)
{
    const struct {
        std::function<void(TFrameImage&)> set;
        uint32_t width, height, imageWidth, imageHeight;
    } cases[] = {
        {[](TFrameImage& f) { f.SetWidth(200); }, 200, 105, 198, 103},
        {[](TFrameImage& f) { f.SetHeight(50); }, 200, 50, 198, 48},
        {[](TFrameImage& f) { f.SetLeftMargin(20); }, 200, 50, 179, 48},
        {[](TFrameImage& f) { f.SetRightMargin(30); }, 200, 50, 150, 48},
        {[](TFrameImage& f) { f.SetTopMargin(10); }, 200, 50, 150, 39},
        {[](TFrameImage& f) { f.SetBottomMargin(4); }, 200, 50, 150, 36},
        {[](TFrameImage& f) { f.SetWidth(50); }, 50, 50, 0, 36}, // exactly the margins
    };
    for (const auto& c : cases) {
        if (image->GetImageWidth() > 3)
            Mark();
        c.set(*image);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        EXPECT_EQ(image->GetImageWidth(), c.imageWidth);
        EXPECT_EQ(image->GetImageHeight(), c.imageHeight);
        EXPECT_EQ(image->GetGraphic()->GetWidth(), static_cast<int>(c.imageWidth));
        EXPECT_EQ(image->GetGraphic()->GetHeight(), static_cast<int>(c.imageHeight));
        if (c.imageWidth > 3) {
            EXPECT_TRUE(WhiteAt(2, 3));
        }
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FrameImageTest, SettingTheCurrentValueKeepsTheImage)
{
    Mark();
    image->SetWidth(105);
    image->SetHeight(105);
    image->SetLeftMargin(1);
    image->SetBottomMargin(1);
    EXPECT_TRUE(Marked());
}

TEST_F(FrameImageTest, FrameColoursShowFromTheNextResize)
{
    image->SetFramePenColor(clRed);
    image->SetFrameBrushColor(clBlue);
    image->SetLeftMargin(3);
    const QImage r = Rendered();
    EXPECT_EQ(r.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(r.pixel(1, 50), qRgb(0, 0, 255)); // margin inside the frame line
    EXPECT_EQ(r.pixel(3, 50), qRgb(255, 255, 255));
}

TEST_F(FrameImageTest, UnevenMarginsShowTheFrameAroundTheWholeImage)
{
    image->SetFramePenColor(clRed);
    image->SetFrameBrushColor(clBlue);
    image->SetLeftMargin(3);
    image->SetTopMargin(5);
    image->SetRightMargin(2);
    image->SetBottomMargin(4);
    TCanvas* canvas = image->GetCanvas();
    canvas->GetBrush()->SetColor(clGreen);
    image->Clear();
    const int w = static_cast<int>(image->GetWidth());
    const int h = static_cast<int>(image->GetHeight());
    ASSERT_EQ(image->GetImageWidth(), static_cast<uint32_t>(w - 5));
    ASSERT_EQ(image->GetImageHeight(), static_cast<uint32_t>(h - 9));

    const QImage r = Rendered();
    ASSERT_EQ(r.size(), QSize(w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool line = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const bool inImage = x >= 3 && x < w - 2 && y >= 5 && y < h - 4;
            const QRgb expected = line ? qRgb(255, 0, 0) : inImage ? qRgb(0, 128, 0) : qRgb(0, 0, 255);
            ASSERT_EQ(r.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(FrameImageTest, DrawingSchedulesARepaintWithoutPaintingAtOnce)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    const int paints = image->paints;
    image->GetCanvas()->MoveTo(0, 0);
    image->GetCanvas()->LineTo(50, 0);
    EXPECT_EQ(image->paints, paints);
    QApplication::processEvents();
    EXPECT_EQ(image->paints, paints + 1);
}

TEST_F(FrameImageTest, DrawingBetweenBeginAndEndUpdateShowsOnlyAfterEndUpdate)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    auto onScreen = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
    const QPoint p = image->mapTo(&window, QPoint(11, 1)); // image pixel (10, 0)
    ASSERT_EQ(onScreen().pixel(p), qRgb(255, 255, 255));

    image->BeginUpdate();
    image->GetCanvas()->GetPen()->SetColor(clBlack);
    image->GetCanvas()->MoveTo(0, 0);
    image->GetCanvas()->LineTo(100, 0);
    QApplication::processEvents();
    EXPECT_EQ(onScreen().pixel(p), qRgb(255, 255, 255));

    const int paints = image->paints;
    image->EndUpdate();
    EXPECT_EQ(image->paints, paints + 1); // at once, not at the next turn of the event loop
    EXPECT_EQ(onScreen().pixel(p), qRgb(0, 0, 0));
}

TEST_F(FrameImageTest, ClearFillsWithTheCanvasBrushAndKeepsItsStyle)
{
    TCanvas* canvas = image->GetCanvas();
    canvas->GetBrush()->SetColor(clYellow);
    canvas->GetBrush()->SetStyle(bsClear);
    image->Clear();
    EXPECT_EQ(canvas->GetPixel(0, 0), clYellow);
    EXPECT_EQ(canvas->GetPixel(102, 102), clYellow);
    EXPECT_EQ(canvas->GetBrush()->GetStyle(), bsClear);
}

} // namespace

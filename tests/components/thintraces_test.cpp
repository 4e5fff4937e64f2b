#include "components/uthintraces.h"

#include "vcl/graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <tuple>
#include <vector>

namespace {

using vcl::TPoint;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The canvas' thin line, as the graph gives it.
const auto kLine = [](TPoint a, TPoint b, auto&& span) { vcl::ThinSegmentRuns(a, b, span); };

struct Span {
    int x, y, w, h;
    bool operator==(const Span&) const = default;
};

std::vector<Span> TraceSpans(const TClipArea& area, const std::vector<PixelF>& points)
{
    std::vector<Span> spans;
    TThinTraces::TraceSpans(area, points, kLine, [&](int x, int y, int w, int h) { spans.push_back({x, y, w, h}); });
    return spans;
}

// The four points of a column at x, in the reduction's order.
void Column(std::vector<PixelF>& points, double x, double first, double max, double min, double last)
{
    for (double y : {first, max, min, last})
        points.push_back({x, y});
}

// A picture of width x height pixels in rows of `stride` pixels, the pixels right of
// the picture holding a colour of their own that nothing may touch.
struct Picture {
    static constexpr uint32_t kPaper = 0xffffffff;
    static constexpr uint32_t kBeyond = 0x12345678;
    Picture(int width, int height, int stride)
        : width(width), height(height), stride(stride), pixels(static_cast<size_t>(stride) * height, kBeyond)
    {
        for (int y = 0; y < height; ++y)
            std::fill_n(&pixels[static_cast<size_t>(y) * stride], width, kPaper);
    }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * stride + x]; }
    int width, height, stride;
    std::vector<uint32_t> pixels;
};

using Trace = std::pair<std::vector<PixelF>, uint32_t>; // points and ink

// The traces drawn one after another, each span by span.
Picture InTurn(int width, int height, int stride, const std::vector<Trace>& traces)
{
    Picture p(width, height, stride);
    for (const auto& [points, ink] : traces)
        TThinTraces::TraceSpans(TClipArea(width, height), points, kLine, [&](int x, int y, int w, int h) {
            vcl::FillPixels(p.pixels.data(), stride, width, height, x, y, w, h, ink);
        });
    return p;
}

Picture Together(TThinTraces& thin, int width, int height, int stride, const std::vector<Trace>& traces)
{
    Picture p(width, height, stride);
    thin.Start(width, height, TClipArea(width, height));
    for (const auto& [points, ink] : traces)
        thin.Add(points, ink, kLine);
    thin.Paint(p.pixels.data(), stride, Picture::kPaper);
    return p;
}

TEST(ClipArea, SegmentsKeepTheirRoundedEndsInsideAndLoseWhatLiesOutside)
{
    // A 100 x 50 image: the clip area is [-1024, 1124] x [-1024, 1074].
    const TClipArea area(100, 50);
    const struct {
        PixelF a, b;
        bool drawn;
        TPoint from, to;
    } cases[] = {
        {{2.5, 3.5}, {10.4, -7.6}, true, {2, 4}, {10, -8}},        // inside: rounded half to even
        {{-1024, 0}, {1124, 1074}, true, {-1024, 0}, {1124, 1074}}, // on the edges
        {{0, 0}, {0, 1e9}, true, {0, 0}, {0, 1074}},               // cut at the bottom
        {{-5000, 10}, {50, 10}, true, {-1024, 10}, {50, 10}},       // cut on the left
        {{1e9, 1e9}, {-1e9, -1e9}, true, {1074, 1074}, {-1024, -1024}},
        {{-2000, 0}, {-1500, 40}, false, {}, {}},                   // wholly left
        {{5, 2000}, {90, 2000}, false, {}, {}},                     // wholly below, level
        {{0, 0}, {kNaN, 5}, false, {}, {}},
        {{0, 0}, {std::numeric_limits<double>::infinity(), 5}, false, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<TPoint, TPoint>> got;
        area.Segment(c.a, c.b, [&](TPoint from, TPoint to) { got.emplace_back(from, to); });
        const auto expected =
            c.drawn ? std::vector<std::pair<TPoint, TPoint>>{{c.from, c.to}} : std::vector<std::pair<TPoint, TPoint>>{};
        EXPECT_EQ(got, expected) << "(" << c.a.x << ", " << c.a.y << ") to (" << c.b.x << ", " << c.b.y << ")";
    }
}

// A column inside is one span from its highest to its lowest row; the line to the next
// column is the thin line from its last point; the last column is drawn line by line
// with its last point left out.
TEST(ThinTraces, ATraceIsItsColumnsSpansAndTheLinesBetweenThem)
{
    std::vector<PixelF> points;
    Column(points, 2, 5, 3, 7.4, 6);
    Column(points, 3.4, 9, 9, 9, 9);
    Column(points, 6, 9, 2, 4, 4.5); // 4.5 rounds to 4
    const std::vector<Span> expected = {
        {2, 3, 1, 5},                // column 2, rows 3 to 7
        {2, 6, 1, 2}, {3, 8, 1, 1},  // (2, 6) to (3, 9): one across, half the rows in each column
        {3, 9, 1, 1},                // column 3
        {3, 9, 3, 1},                // (3, 9) to (6, 9)
        {6, 3, 1, 7}, {6, 2, 1, 2},  // the last column: (6, 9) to (6, 2) to (6, 4) to (6, 4)
    };
    EXPECT_EQ(TraceSpans(TClipArea(8, 12), points), expected);

    TThinTraces thin;
    const Picture p = Together(thin, 8, 12, 8, {{points, 7}});
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inked = (x == 2 && y >= 3 && y <= 7) || (x == 3 && (y == 8 || y == 9)) ||
                               (x >= 4 && x <= 5 && y == 9) || (x == 6 && y >= 2 && y <= 9);
            EXPECT_EQ(p.At(x, y), inked ? 7u : Picture::kPaper) << x << ", " << y;
        }
}

// A column with a point outside the clip area goes line by line, clipped; the lines to
// and from it too, whether its neighbours lie a pixel away or not.
TEST(ThinTraces, AColumnReachingOutsideGoesLineByLine)
{
    std::vector<PixelF> points;
    Column(points, 4, 5, 5, 5, 5);
    Column(points, 5, 6, -1e7, 6, 6);
    Column(points, 6, 8, 8, 8, 8);
    Column(points, 7, 8, 8, 8, 8);
    const std::vector<Span> expected = {
        {4, 5, 1, 1},                               // column 4
        {4, 5, 1, 1},                               // (4, 5) to (5, 6)
        {5, -1024 + 1, 1, 6 + 1024},                // (5, 6) up to the clip edge, the edge left out
        {5, -1024, 1, 1030},                        // (5, -1024) back down to (5, 6)
        {5, 6, 1, 2},                               // (5, 6) to (6, 8): one across, the half in column 5
        {6, 8, 1, 1},                               // column 6
        {6, 8, 1, 1},                               // (6, 8) to (7, 8)
    };
    EXPECT_EQ(TraceSpans(TClipArea(10, 10), points), expected);

    TThinTraces thin;
    const std::vector<Trace> traces = {{points, 3}};
    EXPECT_EQ(Together(thin, 10, 10, 10, traces).pixels, InTurn(10, 10, 10, traces).pixels);
}

// Traces drawn together give what each trace's spans give drawn one after another:
// every pixel has the ink of the last trace that covers it, paper elsewhere. At sizes
// that are whole numbers of sixteen columns and of four and sixty-four rows and sizes
// that are not, in rows longer than the picture, with columns a pixel apart and
// further, steep traces that cover one another, points far outside and no numbers.
TEST(ThinTraces, TracesTogetherPaintWhatTheyPaintOneAfterAnother)
{
    const struct {
        int width, height, pad; // pad: pixels per row beyond the picture
        double step;            // between columns, in pixels
        double amplitude;       // of the traces, in heights
        int farEvery, nanEvery; // a point far outside, a point that is no number (0: none)
    } cases[] = {
        {1, 1, 0, 1, 0.5, 0, 0},     {3, 2, 1, 0.7, 0.7, 0, 5},   {16, 64, 0, 1, 0.45, 0, 0},
        {17, 67, 3, 1, 3, 11, 0},    {19, 131, 0, 2.5, 0.7, 0, 13}, {35, 5, 2, 1, 0.7, 7, 0},
        {64, 64, 0, 1, 8, 0, 0},     {120, 90, 5, 0.999, 0.5, 23, 17}, {48, 200, 0, 3, 0.3, 0, 0},
    };
    TThinTraces thin; // one for all: each picture starts anew
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-0.15, 0.15);
    for (const auto& c : cases) {
        std::vector<Trace> traces;
        for (int t = 0; t < 4; ++t) {
            std::vector<PixelF> points;
            int k = 0;
            for (double x = -2.3 + 0.3 * t; x < c.width + 2; x += c.step) {
                double y[4];
                for (double& v : y) {
                    ++k;
                    v = c.height * (0.5 + c.amplitude * std::sin(k * (0.07 + 0.05 * t) + t) / 2 + noise(rng));
                    if (c.farEvery && k % c.farEvery == t)
                        v = t % 2 ? -1e7 : 1e7;
                    if (c.nanEvery && k % c.nanEvery == 3)
                        v = kNaN;
                }
                Column(points, x, y[0], std::max(y[1], y[2]), std::min(y[1], y[2]), y[3]);
            }
            traces.emplace_back(std::move(points), 0xff000000u | (0x30u << (6 * t)));
        }
        const int stride = c.width + c.pad;
        const Picture together = Together(thin, c.width, c.height, stride, traces);
        const Picture inTurn = InTurn(c.width, c.height, stride, traces);
        EXPECT_EQ(together.pixels, inTurn.pixels) << c.width << " x " << c.height;
        // Beyond the smallest pictures every trace shows somewhere, so that the order
        // of the traces is put to the test.
        if (c.width * c.height < 64)
            continue;
        for (const auto& [points, ink] : traces)
            EXPECT_NE(std::count(inTurn.pixels.begin(), inTurn.pixels.end(), ink), 0)
                << c.width << " x " << c.height << " ink " << ink;
    }
}

} // namespace

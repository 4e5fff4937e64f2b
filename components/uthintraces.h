// Reduced traces drawn with a thin pen, as 32-bit pixels. A trace comes in as the points
// of its reduction (four a column, all at the column's x: first, largest, smallest and
// last value, as TSimpleReduction gives them) in image pixel positions before rounding;
// what comes out is spans of pixels, or a whole picture of several traces, each over
// those before it.
//
// The thin line between two points is the caller's: line(a, b, span) gives the pixels of
// the line from a to b, b left out, as span(x, y, w, h) for each horizontal (h = 1) or
// vertical (w = 1) span of w x h pixels, and must give a line one pixel across as
// vertical spans. The graph gives its canvas' own thin line, so that a reduced trace has
// the pixels of the canvas' polyline through its points.
#pragma once

#include "vcl/types.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A position in image pixels before rounding.
struct PixelF {
    double x, y;
};

// Rounds half to even; v must lie well inside the int range.
inline int RoundHalfEven(double v)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return static_cast<int>(std::nearbyint(v));
#endif
}

// Pixel positions are kept within this bound so that they fit an int with room to spare.
inline constexpr double kPixelLimit = 1 << 30;

// The pixel of a position: rounded half to even within +-kPixelLimit, 0 for no number.
inline int RoundToPixel(double v)
{
    if (std::isnan(v))
        return 0;
    return RoundHalfEven(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// Lines are clipped to the image enlarged by this many pixels on each side, so that a
// line to a point far outside costs no more than one across the image.
inline constexpr double kClipMargin = 1024;

// The image of width x height pixels enlarged by kClipMargin on each side: the part of
// the plane where lines are drawn as they are.
class TClipArea {
public:
    TClipArea(double width, double height) : FRight(width + kClipMargin), FBottom(height + kClipMargin) {}

    bool InsideX(double x) const { return x >= -kClipMargin && x <= FRight; }
    bool InsideY(double y) const { return y >= -kClipMargin && y <= FBottom; }
    bool Inside(PixelF p) const { return InsideX(p.x) && InsideY(p.y); }

    // A line from a to b, end pixel left out, with the parts outside clipped away
    // (Liang-Barsky): line(from, to) with the rounded ends of what is left, if anything.
    template <class Line>
    void Segment(PixelF a, PixelF b, Line&& line) const;

private:
    double FRight, FBottom;
};

// The thin traces of a reduced pass as one picture: Start, Add each trace in turn, Paint.
// Every pixel takes the ink of the last trace that covers it, the paper where none does,
// and is written once however much steep traces overlap. The scratch memory stays from
// picture to picture.
class TThinTraces {
public:
    // Starts a picture of width x height pixels (both above 0) without traces, whose
    // lines are clipped to area.
    void Start(int width, int height, const TClipArea& area);
    // Draws one trace over those added before it.
    template <class Line>
    void Add(std::span<const PixelF> points, uint32_t ink, Line&& line);
    // The picture into the rows of an image whose pixel (x, y) is rows[y * stride + x].
    void Paint(uint32_t* rows, ptrdiff_t stride, uint32_t paper);

    // The pixels of one trace, as span(x, y, w, h) for each of its spans, not clipped to
    // the image. The lines through a column's four points cover exactly the rows from
    // its highest to its lowest point: one span. The trace's last column goes line by
    // line, because its last point is left out; so does any column near points outside
    // the clip area.
    template <class Line, class Spans>
    static void TraceSpans(const TClipArea& area, std::span<const PixelF> points, Line&& line, Spans&& span);

private:
    // TraceSpans' pixels in fewer, longer spans, for Add.
    template <class Line, class Spans>
    static void ColumnSpans(const TClipArea& area, std::span<const PixelF> points, Line&& line, Spans&& span);
    // Rows [y0, y1) of image column x in one trace's ink.
    struct Span {
        int32_t x, y0, y1;
        uint32_t ink;
    };
    void Take(int x, int y, int w, int h, uint32_t ink);

    int FWidth = 0;
    int FHeight = 0;
    TClipArea FArea{0, 0};
    // The spans as they came, then column by column (column c's from FColumnStart[c]
    // on, put there through FSlot); a strip of the picture kept column by column; a bit
    // per row of a column, set once a trace has taken it.
    std::vector<Span> FSpans;
    std::vector<Span> FColumnSpans;
    std::vector<int32_t> FColumnStart;
    std::vector<int32_t> FSlot;
    std::vector<uint32_t> FStrip;
    std::vector<uint64_t> FTaken;
};

template <class Line>
void TClipArea::Segment(PixelF a, PixelF b, Line&& line) const
{
    using vcl::Point;
    if (Inside(a) && Inside(b)) {
        line(Point(RoundToPixel(a.x), RoundToPixel(a.y)), Point(RoundToPixel(b.x), RoundToPixel(b.y)));
        return;
    }
    const double lo[2] = {-kClipMargin, -kClipMargin};
    const double hi[2] = {FRight, FBottom};
    const double p0[2] = {a.x, a.y};
    const double d[2] = {b.x - a.x, b.y - a.y};
    double t0 = 0, t1 = 1;
    bool visible = std::isfinite(d[0]) && std::isfinite(d[1]);
    for (int k = 0; k < 2 && visible; ++k) {
        if (d[k] == 0) {
            visible = p0[k] >= lo[k] && p0[k] <= hi[k];
            continue;
        }
        double ta = (lo[k] - p0[k]) / d[k];
        double tb = (hi[k] - p0[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        visible = t0 <= t1;
    }
    if (visible)
        line(Point(RoundToPixel(a.x + t0 * d[0]), RoundToPixel(a.y + t0 * d[1])),
             Point(RoundToPixel(a.x + t1 * d[0]), RoundToPixel(a.y + t1 * d[1])));
}

template <class Line>
void TThinTraces::Add(std::span<const PixelF> points, uint32_t ink, Line&& line)
{
    ColumnSpans(FArea, points, line,
                [this, ink](int x, int y, int w, int h) { Take(x, y, w, h, ink); });
}

// A span of one trace, clipped to the picture, filed as a span per column; FColumnStart
// counts them. Inline: it runs for every column of every trace.
inline void TThinTraces::Take(int x, int y, int w, int h, uint32_t ink)
{
    // In 64 bits: the ends of a span far outside must not wrap around.
    const auto x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + w, FWidth);
    const auto y0 = static_cast<int32_t>(std::max<int64_t>(y, 0));
    const auto y1 = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + h, FHeight));
    if (y0 >= y1)
        return;
    int32_t* start = FColumnStart.data();
    for (int64_t c = x0; c < x1; ++c) {
        FSpans.push_back({static_cast<int32_t>(c), y0, y1, ink});
        ++start[c + 1];
    }
}

template <class Line, class Spans>
void TThinTraces::TraceSpans(const TClipArea& area, std::span<const PixelF> points, Line&& line, Spans&& span)
{
    const auto segment = [&](vcl::TPoint from, vcl::TPoint to) { line(from, to, span); };
    const size_t n = points.size() - points.size() % 4;
    for (size_t k = 0; k < n; k += 4) {
        const PixelF* p = &points[k];
        const bool last = k + 4 == n;
        if (!last && area.Inside(p[0]) && area.Inside(p[1]) && area.Inside(p[2]) && area.Inside(p[3])) {
            int top = RoundToPixel(p[0].y), bottom = top;
            for (int i = 1; i < 4; ++i) {
                const int row = RoundToPixel(p[i].y);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
            span(RoundToPixel(p[0].x), top, 1, bottom - top + 1);
        } else {
            area.Segment(p[0], p[1], segment);
            area.Segment(p[1], p[2], segment);
            area.Segment(p[2], p[3], segment);
        }
        if (!last)
            area.Segment(p[3], p[4], segment);
    }
}

// Where a column and the next lie one pixel apart and inside the clip area, the line
// between them is vertical spans in the two columns, the first from the column's last
// point, the last ending beside the next column's first: each touches its column's
// span. So such a column gives one span in all, from the highest to the lowest row of
// its own span and the parts of both lines in it. The other columns and lines go as
// TraceSpans draws them.
template <class Line, class Spans>
void TThinTraces::ColumnSpans(const TClipArea& area, std::span<const PixelF> points, Line&& line, Spans&& span)
{
    const auto segment = [&](vcl::TPoint from, vcl::TPoint to) { line(from, to, span); };
    const size_t n = points.size() - points.size() % 4;
    // The rows [inLo, inHi) of column inX that the line from the previous column puts
    // there, while that line is one pixel across.
    int inX = 0, inLo = 0, inHi = 0;
    for (size_t k = 0; k < n; k += 4) {
        const PixelF* p = &points[k];
        const bool last = k + 4 == n;
        // Inside, with a column's points sharing its x.
        const bool whole = !last && area.InsideX(p[0].x) && area.InsideY(p[0].y) && area.InsideY(p[1].y) &&
                           area.InsideY(p[2].y) && area.InsideY(p[3].y);
        int lo = 0, hi = 0, ya = 0;
        if (whole) {
            const int r0 = RoundHalfEven(p[0].y), r1 = RoundHalfEven(p[1].y);
            const int r2 = RoundHalfEven(p[2].y);
            ya = RoundHalfEven(p[3].y);
            lo = std::min(std::min(r0, r1), std::min(r2, ya));
            hi = std::max(std::max(r0, r1), std::max(r2, ya)) + 1;
            if (inLo < inHi)
                lo = std::min(lo, inLo), hi = std::max(hi, inHi);
        } else {
            if (inLo < inHi)
                span(inX, inLo, 1, inHi - inLo);
            area.Segment(p[0], p[1], segment);
            area.Segment(p[1], p[2], segment);
            area.Segment(p[2], p[3], segment);
        }
        inLo = inHi = 0;
        if (!last) {
            const PixelF a = p[3], b = p[4];
            if ((whole || area.Inside(a)) && area.Inside(b) && RoundHalfEven(b.x) == RoundHalfEven(a.x) + 1) {
                // The line's spans in a's column join a's, those in b's column wait for b's.
                const int ax = RoundHalfEven(a.x);
                if (!whole)
                    ya = RoundHalfEven(a.y);
                int outLo = INT_MAX, outHi = INT_MIN;
                inLo = INT_MAX, inHi = INT_MIN;
                line(vcl::Point(ax, ya), vcl::Point(ax + 1, RoundHalfEven(b.y)), [&](int x, int y, int, int h) {
                    if (x == ax)
                        outLo = std::min(outLo, y), outHi = std::max(outHi, y + h);
                    else
                        inLo = std::min(inLo, y), inHi = std::max(inHi, y + h);
                });
                inX = ax + 1;
                if (whole)
                    lo = std::min(lo, outLo), hi = std::max(hi, outHi);
                else if (outLo < outHi)
                    span(ax, outLo, 1, outHi - outLo);
            } else {
                area.Segment(a, b, segment);
            }
        }
        if (whole)
            span(RoundHalfEven(p[0].x), lo, 1, hi - lo);
    }
}

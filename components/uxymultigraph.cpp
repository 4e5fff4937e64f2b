#include "components/uxymultigraph.h"

#include "components/guard.h"
#include "utils/throw.h"
#include "vcl/sysutils.h"

#include <QScopeGuard>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

using namespace vcl;
using uxymultigraph_detail::RoundHalfEven;

namespace {

constexpr TColor kPalette[8] = {clGreen, clBlue, clRed, clFuchsia, clAqua, clPurple, clTeal, clYellow};

constexpr double kNoYMin = 2147483647.0;
constexpr double kNoYMax = -2147483647.0;

// Pixel positions are kept within this bound so that they fit an int with room to spare.
constexpr double kPixelLimit = 1 << 30;

// Lines are clipped to the image enlarged by this many pixels on each side, so that a
// line to a point far outside costs no more than one across the image.
constexpr double kClipMargin = 1024;

constexpr const char* kNGraphsOutOfRange = "Number of graphs must be between 1 and 1024";
constexpr const char* kAutoScaleOutsidePass = "You can only use \"AutoScaleY\" while updating and if reduction is on";

// Drawing code of the toolkit may leave the upper halves of the vector registers in
// use; until they are cleared, the scalar arithmetic of a reduced pass runs several
// times slower on some processors. Clearing them costs next to nothing.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void ZeroUpperHalves()
{
    _mm256_zeroupper();
}

void ClearUpperVectorState()
{
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        ZeroUpperHalves();
}
#else
void ClearUpperVectorState() {}
#endif

// The largest and the smallest of the values v[i] - offset that are numbers (-inf and
// +inf when none is).
struct Extremes {
    float max, min;
};

#if defined(__x86_64__) || defined(__i386__)
// The extremes of the values v[i] themselves in 256-bit lanes, with ExtremesOf's
// operand order, for n >= 8. Subtracting a finite offset rounds monotonically, so the
// extremes of v[i] - offset are those of v[i] with the offset subtracted. The last
// values are read as the eight that end at n, some of them a second time, which
// changes neither extreme. The loads run ahead of the scan: the next columns' values
// follow these in memory, so that the stream goes on from one call to the next.
__attribute__((target("avx"))) Extremes WideExtremesOf(const float* v, size_t n, float offset)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr size_t kAhead = 1024;
    __m256 hi0 = _mm256_set1_ps(-inf), hi1 = hi0, hi2 = hi0, hi3 = hi0;
    __m256 lo0 = _mm256_set1_ps(inf), lo1 = lo0, lo2 = lo0, lo3 = lo0;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        // In integers: the address may lie past the values, where a prefetch does no harm.
        const uintptr_t ahead = reinterpret_cast<uintptr_t>(v + i) + kAhead * sizeof(float);
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
        const __m256 a = _mm256_loadu_ps(v + i), b = _mm256_loadu_ps(v + i + 8);
        const __m256 c = _mm256_loadu_ps(v + i + 16), d = _mm256_loadu_ps(v + i + 24);
        hi0 = _mm256_max_ps(a, hi0), hi1 = _mm256_max_ps(b, hi1);
        hi2 = _mm256_max_ps(c, hi2), hi3 = _mm256_max_ps(d, hi3);
        lo0 = _mm256_min_ps(a, lo0), lo1 = _mm256_min_ps(b, lo1);
        lo2 = _mm256_min_ps(c, lo2), lo3 = _mm256_min_ps(d, lo3);
    }
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(v + i);
        hi1 = _mm256_max_ps(a, hi1);
        lo1 = _mm256_min_ps(a, lo1);
    }
    if (i < n) {
        const __m256 a = _mm256_loadu_ps(v + n - 8);
        hi2 = _mm256_max_ps(a, hi2);
        lo2 = _mm256_min_ps(a, lo2);
    }
    const __m256 hi8 = _mm256_max_ps(_mm256_max_ps(hi0, hi1), _mm256_max_ps(hi2, hi3));
    const __m256 lo8 = _mm256_min_ps(_mm256_min_ps(lo0, lo1), _mm256_min_ps(lo2, lo3));
    __m128 hi = _mm_max_ps(_mm256_castps256_ps128(hi8), _mm256_extractf128_ps(hi8, 1));
    __m128 lo = _mm_min_ps(_mm256_castps256_ps128(lo8), _mm256_extractf128_ps(lo8, 1));
    hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
    lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
    hi = _mm_max_ss(hi, _mm_shuffle_ps(hi, hi, 1));
    lo = _mm_min_ss(lo, _mm_shuffle_ps(lo, lo, 1));
    return {_mm_cvtss_f32(hi) - offset, _mm_cvtss_f32(lo) - offset};
}
#endif

Extremes ExtremesOf(const float* v, size_t n, float offset)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx && n >= 8 && std::isfinite(offset))
        return WideExtremesOf(v, n, offset);
#endif
    float hi = -inf, lo = inf;
    size_t i = 0;
#if defined(__SSE2__)
    // Per lane, max(a, acc) keeps acc when a is no number, as the comparisons below do.
    const __m128 off = _mm_set1_ps(offset);
    __m128 hi0 = _mm_set1_ps(-inf), hi1 = hi0, lo0 = _mm_set1_ps(inf), lo1 = lo0;
    for (; i + 8 <= n; i += 8) {
        const __m128 a = _mm_sub_ps(_mm_loadu_ps(v + i), off);
        const __m128 b = _mm_sub_ps(_mm_loadu_ps(v + i + 4), off);
        hi0 = _mm_max_ps(a, hi0);
        hi1 = _mm_max_ps(b, hi1);
        lo0 = _mm_min_ps(a, lo0);
        lo1 = _mm_min_ps(b, lo1);
    }
    if (i > 0) {
        alignas(16) float h[4], l[4];
        _mm_store_ps(h, _mm_max_ps(hi0, hi1));
        _mm_store_ps(l, _mm_min_ps(lo0, lo1));
        hi = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
        lo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
    }
#endif
    for (; i < n; ++i) {
        const float y = v[i] - offset;
        if (y > hi)
            hi = y;
        if (y < lo)
            lo = y;
    }
    return {hi, lo};
}

// The first of the values v[i] - offset that is a zero of either sign.
float FirstZero(const float* v, size_t n, float offset)
{
    for (size_t i = 0; i < n; ++i)
        if (v[i] - offset == 0)
            return v[i] - offset;
    return 0;
}

// The first j in (k, n] for which x(j) is not below hi, where x(k) is, for x growing
// with j: from `room`, an estimate of it within a point or two, corrected point by point.
template <class X>
size_t RunEnd(double room, size_t k, size_t n, double hi, const X& x)
{
    size_t j = n;
    if (room < static_cast<double>(n))
        j = room > static_cast<double>(k + 1) ? static_cast<size_t>(room) : k + 1;
    while (j > k + 1 && !(x(j - 1) < hi))
        --j;
    while (j < n && x(j) < hi)
        ++j;
    return j;
}

// Columns [0, columns) of a strip kept column by column (column c's rows at
// strip + c * h) into the rows of a picture whose row y starts at rows + y * stride.
void CopyColumnsToRows(const uint32_t* strip, size_t h, int columns, uint32_t* rows, ptrdiff_t stride)
{
    size_t y = 0;
#if defined(__SSE2__)
    // Four columns by four rows at a time, turned over in registers.
    const int whole = columns - columns % 4;
    for (; y + 4 <= h; y += 4)
        for (int c = 0; c < whole; c += 4) {
            const uint32_t* s = strip + c * h + y;
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + h));
            const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * h));
            const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * h));
            const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
            const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
            uint32_t* d = rows + static_cast<ptrdiff_t>(y) * stride + c;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi64(t0, t1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + stride), _mm_unpackhi_epi64(t0, t1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * stride), _mm_unpacklo_epi64(t2, t3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * stride), _mm_unpackhi_epi64(t2, t3));
        }
    for (size_t r = 0; r < y; ++r)
        for (int c = whole; c < columns; ++c)
            rows[static_cast<ptrdiff_t>(r) * stride + c] = strip[c * h + r];
#endif
    for (; y < h; ++y)
        for (int c = 0; c < columns; ++c)
            rows[static_cast<ptrdiff_t>(y) * stride + c] = strip[c * h + y];
}

int RoundToPixel(double v)
{
    if (std::isnan(v))
        return 0;
    return RoundHalfEven(std::clamp(v, -kPixelLimit, kPixelLimit));
}

} // namespace

// --- guards -----------------------------------------------------------------------------

template <class Body>
void TXYMultiGraph::Run(const char* where, Body&& body)
{
    ++FDepth;
    {
        const auto leave = qScopeGuard([this] { --FDepth; });
        Guarded(where, std::forward<Body>(body));
    }
    if (FDepth == 0 && FHostError)
        std::rethrow_exception(std::exchange(FHostError, nullptr));
}

// Runs a handler of the host. Inside the graph's own work its exception waits until
// that work is done; the first one is passed on, later ones are dropped.
template <class Handler>
void TXYMultiGraph::Host(Handler&& handler)
{
    if (FDepth == 0) {
        handler();
        return;
    }
    try {
        handler();
    } catch (...) {
        if (!FHostError)
            FHostError = std::current_exception();
    }
}

template <class Event, class... Args>
void TXYMultiGraph::FireHost(const Event& event, Args&&... args)
{
    if (event)
        Host([&] { event(std::forward<Args>(args)...); });
}

void TXYMultiGraph::CheckID(int ID, int count) const
{
    if (ID < 0 || ID >= count)
        ORV_THROW(Exception, rsIDGreaterThanNumberOfGraphs);
}

// --- life ----------------------------------------------------------------------------------

TXYMultiGraph::TXYMultiGraph(QWidget* AOwner) : TFrameImage(AOwner)
{
    try {
        GrowTraces(1);
        FXFactor = static_cast<double>(GetImageWidth()) - 1;
        FYFactor = static_cast<double>(GetImageHeight()) - 1;
        FColumns = static_cast<int32_t>(GetImageWidth()) + 2;
        FColumnLimit = static_cast<double>(GetImageWidth()) - 0.5;
        SetCursor(crCross);
    } catch (const std::exception& e) {
        LogError("TXYMultiGraph.Create", e.what(), 3, false, kLogDefaultFile);
    }
}

TXYMultiGraph::~TXYMultiGraph() = default;

// --- scales and conversions -------------------------------------------------------------

int TXYMultiGraph::XToPixel(double X) const
{
    return RoundToPixel(XPos(X));
}

int TXYMultiGraph::YToPixel(double Y) const
{
    return RoundToPixel(YPos(Y));
}

double TXYMultiGraph::PixelToX(int imgX) const
{
    return (imgX - static_cast<double>(GetLeftMargin())) / FXFactor + FXMin;
}

double TXYMultiGraph::PixelToY(int imgY) const
{
    return FYMax - (imgY - static_cast<double>(GetTopMargin())) / FYFactor;
}

int TXYMultiGraph::DXToDPixel(double DX) const
{
    return RoundToPixel(DX * FXFactor);
}

int TXYMultiGraph::DYToDPixel(double DY) const
{
    return RoundToPixel(DY * FYFactor);
}

double TXYMultiGraph::DPixelToDX(int DimgX) const
{
    return DimgX / FXFactor;
}

double TXYMultiGraph::DPixelToDY(int DimgY) const
{
    return DimgY / FYFactor;
}

void TXYMultiGraph::SetFXFactor()
{
    Run("TXYMultiGraph.SetFXFactor", [&] {
        const uint32_t width = GetImageWidth();
        FDX = FXMax - FXMin;
        FIntScrollJump = static_cast<uint32_t>(std::nearbyint(static_cast<uint32_t>(width * FScrollPercent) / 100.0));
        if (FDX == 0) {
            FXFactor = 1.0;
        } else {
            // A factor that is no number (a range too small, infinite or not a number)
            // leaves the old one.
            const double factor = (static_cast<double>(width) - 1) / FDX;
            if (std::isfinite(factor))
                FXFactor = factor;
        }
        FColumns = static_cast<int32_t>(std::min<uint32_t>(width, INT32_MAX - 2)) + 2;
        FColumnLimit = static_cast<double>(width) - 0.5;
        MappingChanged();
    });
}

void TXYMultiGraph::SetFYFactor()
{
    Run("TXYMultiGraph.SetFYFactor", [&] {
        if (FYMax == FYMin) {
            FYFactor = 1.0;
            return;
        }
        const double factor = (static_cast<double>(GetImageHeight()) - 1) / (FYMax - FYMin);
        if (std::isfinite(factor))
            FYFactor = factor;
    });
}

// Stores one end of a range, recomputes that axis' scale and fires its event.
void TXYMultiGraph::SetRangeEnd(const char* where, double& end, double Value, bool x)
{
    Run(where, [&] {
        end = Value;
        if (x)
            SetFXFactor();
        else
            SetFYFactor();
        FireHost(x ? OnXScaleChange : OnYScaleChange, this);
    });
}

void TXYMultiGraph::SetXMin(double Value)
{
    SetRangeEnd("TXYMultiGraph.SetXMin", FXMin, Value, true);
}

void TXYMultiGraph::SetXMax(double Value)
{
    SetRangeEnd("TXYMultiGraph.SetXMax", FXMax, Value, true);
}

void TXYMultiGraph::SetYMin(double Value)
{
    SetRangeEnd("TXYMultiGraph.SetYMin", FYMin, Value, false);
}

void TXYMultiGraph::SetYMax(double Value)
{
    SetRangeEnd("TXYMultiGraph.SetYMax", FYMax, Value, false);
}

void TXYMultiGraph::Resize()
{
    TFrameImage::Resize();
    Run("TXYMultiGraph.Resize", [&] {
        SetFXFactor();
        SetFYFactor();
        DrawAxis();
    });
}

// --- properties -----------------------------------------------------------------------------

void TXYMultiGraph::SetNGraphs(int n)
{
    Run("TXYMultiGraph.SetNGraphs", [&] {
        if (n < 1 || n > MaxGraphs)
            ORV_THROW(Exception, kNGraphsOutOfRange);
        SettleRun();
        FNGraphs = n - 1;
        GrowTraces(n);
        for (size_t i = n; i < FTraces.size(); ++i)
            FTraces[i].pass = PassTrace{};
    });
}

void TXYMultiGraph::SetGraphType(TGraphType Value)
{
    Run("TXYMultiGraph.SetGraphType", [&] {
        if (FUpdating || Value == FGraphType)
            return;
        FGraphType = Value;
        UpdateFastPath();
    });
}

void TXYMultiGraph::SetReductionType(TReductionType Value)
{
    Run("TXYMultiGraph.SetReductionType", [&] {
        if (FUpdating || Value == FReductionType)
            return;
        FReductionType = Value;
        UpdateFastPath();
    });
}

TXYMultiGraph::Trace::Trace(int ID) : color(kPalette[ID % 8]) {}

void TXYMultiGraph::GrowTraces(int count)
{
    FTraces.reserve(count);
    while (FTraces.size() < static_cast<size_t>(count))
        FTraces.emplace_back(static_cast<int>(FTraces.size()));
}

// One value of a trace's record, for any of the 1024 trace slots; `fallback` for a
// slot that does not exist.
template <class T>
T TXYMultiGraph::TraceValue(const char* where, T Trace::*field, int ID, T fallback)
{
    T value = fallback;
    Run(where, [&] {
        CheckID(ID, MaxGraphs);
        value = static_cast<size_t>(ID) < FTraces.size() ? FTraces[ID].*field : Trace(ID).*field;
    });
    return value;
}

template <class T>
void TXYMultiGraph::SetTraceValue(const char* where, T Trace::*field, int ID, T Value)
{
    Run(where, [&] {
        CheckID(ID, MaxGraphs);
        GrowTraces(ID + 1);
        FTraces[ID].*field = Value;
    });
}

double TXYMultiGraph::LastX(int ID)
{
    return TraceValue("TXYMultiGraph.LastX", &Trace::lastX, ID, 0.0);
}

double TXYMultiGraph::LastY(int ID)
{
    return TraceValue("TXYMultiGraph.LastY", &Trace::lastY, ID, 0.0);
}

TColor TXYMultiGraph::GetLineColor(int ID)
{
    return TraceValue("TXYMultiGraph.GetLineColor", &Trace::color, ID, clBlack);
}

void TXYMultiGraph::SetLineColor(TColor Value, int ID)
{
    SetTraceValue("TXYMultiGraph.SetLineColor", &Trace::color, ID, Value);
}

int TXYMultiGraph::GetLineWidth(int ID)
{
    return TraceValue("TXYMultiGraph.GetLineWidth", &Trace::width, ID, 0);
}

void TXYMultiGraph::SetLineWidth(int Value, int ID)
{
    SetTraceValue("TXYMultiGraph.SetLineWidth", &Trace::width, ID, Value);
}

// --- pixels and lines on the image ---------------------------------------------------------

inline bool TXYMultiGraph::Inside(PixelF p) const
{
    return p.x >= -kClipMargin && p.x <= GetImageWidth() + kClipMargin && p.y >= -kClipMargin &&
           p.y <= GetImageHeight() + kClipMargin;
}

// Moves the image pen to p, remembering p before rounding.
void TXYMultiGraph::PenTo(PixelF p)
{
    FPenF = p;
    FPenI = Point(RoundToPixel(p.x), RoundToPixel(p.y));
    ImageCanvas()->MoveTo(FPenI.X, FPenI.Y);
}

void TXYMultiGraph::MovePenToLastPoint(int ID)
{
    const Trace& t = FTraces[ID];
    PenTo({XPos(t.lastX), YPos(t.lastY)});
}

// A line from a to b, end pixel left out, with the parts far outside the image clipped
// away (Liang-Barsky): line(from, to) with the rounded ends of what is left, if anything.
template <class Line>
void TXYMultiGraph::ClippedSegment(PixelF a, PixelF b, Line&& line) const
{
    if (Inside(a) && Inside(b)) {
        line(Point(RoundToPixel(a.x), RoundToPixel(a.y)), Point(RoundToPixel(b.x), RoundToPixel(b.y)));
        return;
    }
    const double lo[2] = {-kClipMargin, -kClipMargin};
    const double hi[2] = {GetImageWidth() + kClipMargin, GetImageHeight() + kClipMargin};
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

// ClippedSegment drawn on the canvas; the image pen ends at b.
void TXYMultiGraph::Segment(PixelF a, PixelF b)
{
    TCanvas* canvas = ImageCanvas();
    ClippedSegment(a, b, [canvas](TPoint from, TPoint to) {
        canvas->MoveTo(from.X, from.Y);
        canvas->LineTo(to.X, to.Y);
    });
    canvas->MoveTo(RoundToPixel(b.x), RoundToPixel(b.y));
}

// A line from the image pen to p; the pen ends at p.
void TXYMultiGraph::LineToPixel(PixelF p)
{
    const TPoint pen = ImageCanvas()->GetPenPos();
    // Someone else may have moved the pen since the graph last did.
    const PixelF from = pen == FPenI ? FPenF : PixelF{static_cast<double>(pen.X), static_cast<double>(pen.Y)};
    Segment(from, p);
    FPenF = p;
    FPenI = ImageCanvas()->GetPenPos();
}

// Lines through the points, the last point left out; runs near the image go to the
// canvas in one call.
void TXYMultiGraph::Polyline(const std::vector<PixelF>& points)
{
    TCanvas* canvas = ImageCanvas();
    FRun.clear();
    auto flush = [&] {
        if (FRun.size() > 1)
            canvas->Polyline(FRun);
        FRun.clear();
    };
    for (size_t k = 0; k < points.size(); ++k) {
        const PixelF p = points[k];
        if (Inside(p)) {
            FRun.push_back(Point(RoundToPixel(p.x), RoundToPixel(p.y)));
            continue;
        }
        flush();
        if (k > 0)
            Segment(points[k - 1], p);
        if (k + 1 < points.size() && Inside(points[k + 1]))
            Segment(p, points[k + 1]);
    }
    flush();
}

// The pixels of a reduced trace drawn with a thin pen, as runs of the canvas' thin
// lines: run(x, y, w, h) for each horizontal or vertical run, not clipped to the image.
// The reduction gives four points per column, all at the column's x, and the lines
// through them cover exactly the rows from the column's highest to its lowest point:
// one run. The trace's last column goes line by line, because its last point is left
// out; so does any column near points far outside.
template <class Runs>
void TXYMultiGraph::ThinReducedTrace(const std::vector<PixelF>& points, Runs&& run) const
{
    const auto line = [&run](TPoint from, TPoint to) { ThinSegmentRuns(from, to, run); };
    const size_t n = points.size() - points.size() % 4;
    for (size_t k = 0; k < n; k += 4) {
        const PixelF* p = &points[k];
        const bool last = k + 4 == n;
        if (!last && Inside(p[0]) && Inside(p[1]) && Inside(p[2]) && Inside(p[3])) {
            int top = RoundToPixel(p[0].y), bottom = top;
            for (int i = 1; i < 4; ++i) {
                const int row = RoundToPixel(p[i].y);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
            run(RoundToPixel(p[0].x), top, 1, bottom - top + 1);
        } else {
            ClippedSegment(p[0], p[1], line);
            ClippedSegment(p[1], p[2], line);
            ClippedSegment(p[2], p[3], line);
        }
        if (!last)
            ClippedSegment(p[3], p[4], line);
    }
}

// ThinReducedTrace's pixels with fewer, longer runs: where a column and the next lie
// one pixel apart and near the image, the line between them is two vertical runs,
// one from the column's last point and one ending beside the next column's first,
// each touching its column's run; so such a column gives one run in all, from the
// highest to the lowest row of its own run and the parts of both lines in it. The
// other columns and lines go as ThinReducedTrace draws them.
template <class Runs>
void TXYMultiGraph::ThinReducedColumns(const std::vector<PixelF>& points, Runs&& run) const
{
    const auto line = [&run](TPoint from, TPoint to) { ThinSegmentRuns(from, to, run); };
    // Inside, with the bounds at hand; a column's points share its x.
    const double right = GetImageWidth() + kClipMargin, bottom = GetImageHeight() + kClipMargin;
    const auto nearX = [&](double x) { return x >= -kClipMargin && x <= right; };
    const auto nearY = [&](double y) { return y >= -kClipMargin && y <= bottom; };
    const auto near = [&](PixelF p) { return nearX(p.x) && nearY(p.y); };
    const size_t n = points.size() - points.size() % 4;
    // The rows [inLo, inHi) of column inX that the line from the previous column puts
    // there, while that line is one pixel wide.
    int inX = 0, inLo = 0, inHi = 0;
    for (size_t k = 0; k < n; k += 4) {
        const PixelF* p = &points[k];
        const bool last = k + 4 == n;
        const bool whole = !last && nearX(p[0].x) && nearY(p[0].y) && nearY(p[1].y) && nearY(p[2].y) && nearY(p[3].y);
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
                run(inX, inLo, 1, inHi - inLo);
            ClippedSegment(p[0], p[1], line);
            ClippedSegment(p[1], p[2], line);
            ClippedSegment(p[2], p[3], line);
        }
        inLo = inHi = 0;
        if (!last) {
            const PixelF a = p[3], b = p[4];
            if ((whole || near(a)) && near(b) && RoundHalfEven(b.x) == RoundHalfEven(a.x) + 1) {
                // ThinSegmentRuns of a line one pixel across: half of its rows (rounded
                // down) after a's in a's column, the rest before b's in b's column.
                const int ax = RoundHalfEven(a.x), yb = RoundHalfEven(b.y);
                if (!whole)
                    ya = RoundHalfEven(a.y);
                const int half = std::abs(yb - ya) / 2;
                const int outLo = yb > ya ? ya : ya - half, outHi = yb > ya ? ya + half + 1 : ya + 1;
                inX = ax + 1;
                inLo = yb > ya ? ya + half + 1 : yb + 1;
                inHi = yb > ya ? yb : ya - half;
                if (whole)
                    lo = std::min(lo, outLo), hi = std::max(hi, outHi);
                else
                    run(ax, outLo, 1, outHi - outLo);
            } else {
                ClippedSegment(a, b, line);
            }
        }
        if (whole)
            run(RoundHalfEven(p[0].x), lo, 1, hi - lo);
    }
}

// The thin traces of a reduced pass, each over those before it: every pixel takes the
// colour of the last trace that covers it, white where none does. The traces' runs are
// gathered column by column; then the picture is made sixteen columns at a time in a
// strip kept column by column, where a run's rows lie side by side: white, then each
// column's runs, the last trace first, each run taking only the rows that no later
// trace has taken, so that every pixel is written once however much steep traces
// overlap; then the strip goes into the picture's rows.
void TXYMultiGraph::DrawThinTraces()
{
    TBitmap* image = GetGraphic();
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    if (width <= 0 || height <= 0)
        return;
    FThinRuns.clear();
    FColumnStart.assign(static_cast<size_t>(width) + 1, 0);
    int32_t* start = FColumnStart.data();
    for (int i = 0; i <= FNGraphs; ++i) {
        const Trace& trace = FTraces[i];
        if (!trace.pass.reduction)
            continue;
        FLastID = i;
        const uint32_t ink = ColorToQColor(trace.color).rgba();
        FPolyline.clear();
        trace.pass.reduction->ForEachPoint([&](double x, double y) { FPolyline.push_back({XPos(x), YPos(y)}); });
        ThinReducedColumns(FPolyline, [&](int x, int y, int w, int h) {
            // In 64 bits: the ends of a run far outside must not wrap around.
            const auto x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + w, width);
            const auto y0 = static_cast<int32_t>(std::max<int64_t>(y, 0));
            const auto y1 = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + h, height));
            if (y0 >= y1)
                return;
            for (int64_t c = x0; c < x1; ++c) {
                FThinRuns.push_back({static_cast<int32_t>(c), y0, y1, ink});
                ++start[c + 1];
            }
        });
    }
    // Each column's runs in the order they came, trace by trace.
    for (int c = 0; c < width; ++c)
        start[c + 1] += start[c];
    FColumnRuns.resize(FThinRuns.size());
    FRunSlot.assign(start, start + width);
    for (const ThinRun& r : FThinRuns)
        FColumnRuns[FRunSlot[r.x]++] = r;

    constexpr int kStrip = 16;
    const size_t h = static_cast<size_t>(height);
    const size_t words = (h + 63) / 64;
    FTaken.resize(words);
    FStrip.resize(kStrip * h);
    uint64_t* taken = FTaken.data();
    uint32_t* strip = FStrip.data();
    uint32_t* row0 = image->ScanLine(0);
    const ptrdiff_t stride = height > 1 ? image->ScanLine(1) - row0 : width;
    const uint32_t white = ColorToQColor(clWhite).rgba();
    for (int x0 = 0; x0 < width; x0 += kStrip) {
        const int columns = std::min(kStrip, width - x0);
        std::fill_n(strip, columns * h, white);
        for (int c = 0; c < columns; ++c) {
            uint32_t* q = strip + c * h;
            std::fill_n(taken, words, 0);
            // The rows [from, to) of the run that no later trace has taken get its ink.
            const auto take = [&](int32_t from, int32_t to, uint32_t ink) {
                for (int32_t wy = from & ~63; wy < to; wy += 64) {
                    const int lo = std::max(from, wy) - wy, hi = std::min(to, wy + 64) - wy;
                    const uint64_t mask = (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) & ~((uint64_t{1} << lo) - 1);
                    uint64_t& word = taken[wy / 64];
                    // Each stretch of free rows in turn.
                    for (uint64_t free = mask & ~word; free != 0;) {
                        const int first = std::countr_zero(free);
                        const int last = first + std::countr_one(free >> first);
                        std::fill(q + wy + first, q + wy + last, ink);
                        free = last == 64 ? 0 : free & (~uint64_t{0} << last);
                    }
                    word |= mask;
                }
            };
            // Rows [coverLo, coverHi) are known to be taken: steep traces that overlap
            // mostly fall inside.
            int32_t coverLo = 0, coverHi = 0;
            for (int32_t k = start[x0 + c + 1]; k-- > start[x0 + c];) {
                const ThinRun& r = FColumnRuns[k];
                if (r.y0 >= coverLo && r.y1 <= coverHi)
                    continue;
                if (coverLo >= coverHi) {
                    take(r.y0, r.y1, r.ink);
                    coverLo = r.y0, coverHi = r.y1;
                    continue;
                }
                take(r.y0, std::min(r.y1, coverLo), r.ink);
                take(std::max(r.y0, coverHi), r.y1, r.ink);
                if (r.y0 <= coverHi && r.y1 >= coverLo)
                    coverLo = std::min(coverLo, r.y0), coverHi = std::max(coverHi, r.y1);
                else if (r.y1 - r.y0 > coverHi - coverLo)
                    coverLo = r.y0, coverHi = r.y1;
            }
        }
        CopyColumnsToRows(strip, h, columns, row0 + x0, stride);
    }
}

// --- drawing -----------------------------------------------------------------------------------

void TXYMultiGraph::PutPixel(double X, double Y, int ID)
{
    Draw(dkPixel, X, Y, ID);
}

void TXYMultiGraph::MoveTo(double X, double Y, int ID)
{
    Draw(dkMove, X, Y, ID);
}

namespace {

// How LinesAlong finds the x of point k, and the end of the points from k on that stay
// below hi: the first j in (k, n] whose x is not below hi, where k's is.
struct UnitXs {
    double X;
    double At(size_t k) const { return X + static_cast<double>(k); }
    size_t RunEnd(size_t k, size_t n, double hi) const
    {
        return ::RunEnd(std::ceil(hi - X), k, n, hi, [this](size_t j) { return At(j); });
    }
};

struct SteppedXs {
    size_t First;
    double Step;
    double At(size_t k) const { return static_cast<double>(First + k) * Step; }
    size_t RunEnd(size_t k, size_t n, double hi) const
    {
        // x grows with k only for a positive finite step; otherwise each point goes
        // on its own.
        if (!(Step > 0) || !std::isfinite(Step))
            return k + 1;
        const double room = std::ceil(hi / Step) - static_cast<double>(First);
        return ::RunEnd(room, k, n, hi, [this](size_t j) { return At(j); });
    }
};

// The values LinesAlong draws: value k, and the folding of values k to k + m - 1 into
// the extremes of a run as one comparison after another would.
struct FloatValues {
    const float* v;
    float offset;
    double At(size_t k) const { return v[k] - offset; }
    void Fold(size_t k, size_t m, double& max, double& min) const
    {
        // The first of equal extremes stays, as in LineTo.
        const Extremes e = ExtremesOf(v + k, m, offset);
        if (e.max > max)
            max = e.max == 0 ? FirstZero(v + k, m, offset) : e.max;
        if (e.min < min)
            min = e.min == 0 ? FirstZero(v + k, m, offset) : e.min;
    }
};

struct DoubleValues {
    const double* v;
    double At(size_t k) const { return v[k]; }
    void Fold(size_t k, size_t m, double& max, double& min) const { FoldExtremes(v + k, m, max, min); }
};

} // namespace

// LineTo(xs.At(k), values.At(k), ID) for k below n, with each column's run of points
// folded at once.
template <class Xs, class Values>
void TXYMultiGraph::LinesAlong(const Xs& xs, const Values& values, size_t n, int ID)
{
    size_t k = 0;
    while (k < n) {
        SettleRun(); // LineTo below may have started a buffered run
        const double x = xs.At(k);
        if (static_cast<unsigned>(ID) <= static_cast<unsigned>(FNGraphs)) {
            PassTrace& t = FTraces[ID].pass;
            if (x >= t.lo && x < t.hi) {
                // The points up to end stay in the run: LineTo would only fold their
                // values into it.
                const size_t end = xs.RunEnd(k, n, t.hi);
                values.Fold(k, end - k, t.max, t.min);
                t.last = values.At(end - 1);
                k = end;
                continue;
            }
        }
        if (FFast && FBinEdgesState == BinEdges::made && static_cast<unsigned>(ID) <= static_cast<unsigned>(FNGraphs)) {
            // The next column: where LineTo would start the next run.
            PassTrace& t = FTraces[ID].pass;
            if (t.reduction && t.column >= 0 && t.column + 2 <= FColumns && t.hi == FBinEdges[t.column + 1] &&
                x >= t.hi && x < FBinEdges[t.column + 2]) {
                StartRun(t, t.column + 1, x, values.At(k));
                ++k;
                continue;
            }
        }
        LineTo(x, values.At(k), ID);
        ++k;
    }
    SettleRun();
}

void TXYMultiGraph::LinesTo(double X, std::span<const float> Y, float Offset, int ID)
{
    LinesAlong(UnitXs{X}, FloatValues{Y.data(), Offset}, Y.size(), ID);
}

void TXYMultiGraph::LinesTo(size_t First, double Step, std::span<const float> Y, int ID)
{
    LinesAlong(SteppedXs{First, Step}, FloatValues{Y.data(), 0.0f}, Y.size(), ID);
}

void TXYMultiGraph::LinesTo(size_t First, double Step, std::span<const double> Y, int ID)
{
    LinesAlong(SteppedXs{First, Step}, DoubleValues{Y.data()}, Y.size(), ID);
}

void TXYMultiGraph::Draw(DrawKind kind, double X, double Y, int ID)
{
    static constexpr const char* kWhere[] = {"TXYMultiGraph.PutPixel", "TXYMultiGraph.MoveTo", "TXYMultiGraph.LineTo"};
    SettleRun();
    Run(kWhere[kind], [&] {
        if (FGraphType != gtFixed)
            CheckBound(X);
        const PixelF p{XPos(X), YPos(Y)};
        CheckID(ID, GetNGraphs());
        if (FReductionType == rtSimple) {
            AddToReduction(ID, X, Y);
            return;
        }
        TCanvas* canvas = ImageCanvas();
        Trace& trace = FTraces[ID];
        switch (kind) {
        case dkPixel:
            canvas->Pixels(RoundToPixel(p.x), RoundToPixel(p.y)) = trace.color;
            PenTo(p);
            break;
        case dkMove:
            if (ID != FLastID) {
                canvas->GetPen()->SetColor(trace.color);
                canvas->GetPen()->SetWidth(trace.width);
            }
            PenTo(p);
            break;
        case dkLine:
            if (ID != FLastID) {
                canvas->GetPen()->SetColor(trace.color);
                canvas->GetPen()->SetWidth(trace.width);
                MovePenToLastPoint(ID);
            }
            LineToPixel(p);
            break;
        }
        trace.lastX = X;
        trace.lastY = Y;
        FLastID = ID;
    });
    if (FFast)
        ClearUpperVectorState(); // the host may have drawn since the last point
}

void TXYMultiGraph::Clear()
{
    Run("TXYMultiGraph.Clear", [&] {
        TFrameImage::Clear();
        DrawAxis();
    });
}

void TXYMultiGraph::DrawAxis()
{
    Run("TXYMultiGraph.DrawAxis", [&] {
        if (!FDrawXAxis && !FDrawYAxis)
            return;
        TCanvas* canvas = ImageCanvas();
        TPen saved;
        saved.Assign(*canvas->GetPen());
        const TPoint pen = canvas->GetPenPos();
        const auto restore = qScopeGuard([&] {
            canvas->GetPen()->Assign(saved);
            canvas->MoveTo(pen.X, pen.Y);
        });
        canvas->GetPen()->SetColor(clGray);
        const double w = GetImageWidth();
        const double h = GetImageHeight();
        if (FDrawXAxis) {
            const double y = YToPixel(0);
            Segment({0, y}, {w, y});
        }
        if (FDrawYAxis) {
            const double x = XToPixel(0);
            Segment({x, 0}, {x, h});
        }
    });
}

// --- moving range ------------------------------------------------------------------------------

// Moves the x range right by the least whole number of steps after which it holds X,
// and returns that number; 0 when no number of steps can (a step of zero or no
// number, X not finite). Never loops more than a few times.
double TXYMultiGraph::Advance(double X, double step)
{
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(X))
        return 0;
    const double xmin = FXMin;
    auto maxAfter = [&](double n) { return xmin + n * step + FDX; };
    double n = std::ceil((X - FXMax) / step);
    if (!std::isfinite(n))
        return 0;
    n = std::max(n, 1.0);
    for (int i = 0; i < 2 && n > 1 && X <= maxAfter(n - 1); ++i)
        n -= 1;
    for (int i = 0; i < 2 && X > maxAfter(n); ++i)
        n += 1;
    FXMin = xmin + n * step;
    FXMax = FXMin + FDX;
    MappingChanged();
    return n;
}

void TXYMultiGraph::CheckBound(double X)
{
    Run("TXYMultiGraph.CheckBound", [&] {
        if (FGraphType == gtFixed || !(X > FXMax))
            return;
        switch (FGraphType) {
        case gtSweep:
            if (Advance(X, FDX) == 0)
                return;
            TFrameImage::Clear();
            MovePenToLastPoint(0);
            break;
        case gtScroll: {
            const double steps = Advance(X, FScrollPercent * FDX / 100);
            if (steps == 0)
                return;
            FJumps += static_cast<uint32_t>(std::min<double>(steps, UINT32_MAX - FJumps));
            if (!(FReductionType == rtSimple && FUpdating)) {
                Scroll();
                MovePenToLastPoint(0);
            }
            break;
        }
        case gtFollow: {
            FXMin = X - 0.25 * FDX;
            FXMax = FXMin + FDX;
            MappingChanged();
            TFrameImage::Clear();
            MovePenToLastPoint(0);
            TCanvas* canvas = ImageCanvas();
            const TPoint pen = canvas->GetPenPos();
            canvas->Pixels(pen.X, pen.Y) = canvas->GetPen()->GetColor();
            break;
        }
        case gtFixed: break;
        }
    });
}

void TXYMultiGraph::Scroll()
{
    Run("TXYMultiGraph.Scroll", [&] {
        const uint64_t shift = uint64_t{FJumps} * FIntScrollJump;
        const uint32_t width = GetImageWidth();
        if (shift < width) {
            TBitmap kept;
            kept.SetSize(static_cast<int>(width - shift), static_cast<int>(GetImageHeight()));
            kept.GetCanvas()->Draw(-static_cast<int>(shift), 0, GetGraphic());
            TFrameImage::Clear();
            ImageCanvas()->Draw(0, 0, &kept);
        } else {
            TFrameImage::Clear();
        }
        DrawAxis();
        FJumps = 0;
        FireHost(OnXScaleChange, this);
    });
}

// --- drawing passes and reduction ----------------------------------------------------------

void TXYMultiGraph::UpdateFastPath()
{
    SettleRun();
    FFast = FUpdating && FReductionType == rtSimple && FGraphType == gtFixed && FBinned;
    if (!FFast)
        for (Trace& trace : FTraces) {
            trace.pass.lo = std::numeric_limits<double>::infinity();
            trace.pass.hi = -std::numeric_limits<double>::infinity();
        }
}

void TXYMultiGraph::MappingChanged()
{
    FBinned = false;
    FBinEdgesState = BinEdges::stale;
    UpdateFastPath();
}

// Bin grows with x when the factor is a positive number and XMin is finite, so each
// edge is found by stepping from its estimate through the neighbouring representable
// values.
bool TXYMultiGraph::MakeBinEdges()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr int kSteps = 64;
    if (!(FXFactor > 0) || !std::isfinite(FXFactor) || !std::isfinite(FXMin))
        return false;
    FBinEdges.resize(static_cast<size_t>(FColumns) + 1);
    FBinEdges[0] = -inf;
    FBinEdges[FColumns] = inf;
    for (int32_t k = 1; k < FColumns; ++k) {
        // Column k starts where the position reaches k - 1.5 (the right column at the
        // column limit).
        const double position = k == FColumns - 1 ? FColumnLimit : k - 1.5;
        double x = FXMin + position / FXFactor;
        if (!std::isfinite(x))
            return false;
        int steps = 0;
        if (Bin(x) >= k) {
            for (double below = std::nextafter(x, -inf); Bin(below) >= k; below = std::nextafter(x, -inf)) {
                x = below;
                if (++steps > kSteps)
                    return false;
            }
        } else {
            while (Bin(x) < k) {
                x = std::nextafter(x, inf);
                if (++steps > kSteps || !std::isfinite(x))
                    return false;
            }
        }
        FBinEdges[k] = x;
    }
    return std::is_sorted(FBinEdges.begin(), FBinEdges.end());
}

// Folds the buffered run's values into its trace's run, as LineTo would have done
// one by one, and ends the buffering.
void TXYMultiGraph::SettleRun()
{
    if (FRunCount > 0) {
        PassTrace& t = FTraces[FRunID].pass;
        FoldExtremes(FRunValues, static_cast<size_t>(FRunCount), t.max, t.min);
        t.last = FRunValues[FRunCount - 1];
        FRunCount = 0;
    }
    FRunID = -1;
    FRunLo = std::numeric_limits<double>::infinity();
    FRunHi = -std::numeric_limits<double>::infinity();
}

// Every LineTo that leaves the buffered run, and every one outside the fast path. A
// point that lands in a run with column edges starts buffering that run.
void TXYMultiGraph::LineToElsewhere(double X, double Y, int ID)
{
    SettleRun();
    if (!FFast || static_cast<unsigned>(ID) > static_cast<unsigned>(FNGraphs) || !FTraces[ID].pass.reduction) {
        Draw(dkLine, X, Y, ID);
        return;
    }
    PassTrace& t = FTraces[ID].pass;
    if (X >= t.lo && X < t.hi) {
        if (Y > t.max)
            t.max = Y;
        if (Y < t.min)
            t.min = Y;
        t.last = Y;
    } else {
        Reduce(t, X, Y);
    }
    if (t.lo < t.hi) {
        FRunID = ID;
        FRunLo = t.lo;
        FRunHi = t.hi;
    }
}

void TXYMultiGraph::AddToReduction(int ID, double X, double Y)
{
    if (!FUpdating)
        return; // outside a pass nothing is shown
    if (!FBinned)
        Rebin();
    PassTrace& t = FTraces[ID].pass;
    if (!t.reduction) {
        std::unique_ptr<TSimpleReduction>& owned = FTraces[ID].reduction;
        if (!owned)
            owned = std::make_unique<TSimpleReduction>();
        owned->Reset();
        owned->Init(FXMin, FXMax, FColumns);
        if (owned->GetColumns() != FColumns)
            ORV_THROW(std::bad_alloc); // the reduction has logged why
        t = PassTrace{};
        t.reduction = owned.get();
    }
    Reduce(t, X, Y);
}

void TXYMultiGraph::FileRun(PassTrace& t)
{
    if (t.column < 0)
        return;
    TSimpleReduction* r = t.reduction;
    r->AddToColumn(t.column, t.x, t.first);
    r->AddToColumn(t.column, t.x, t.max);
    r->AddToColumn(t.column, t.x, t.min);
    r->AddToColumn(t.column, t.x, t.last);
    t.column = -1;
    t.lo = std::numeric_limits<double>::infinity();
    t.hi = -std::numeric_limits<double>::infinity();
}

// Out of line, so that the inline part of a reduced LineTo keeps nothing across a call.
void TXYMultiGraph::StartRun(PassTrace& t, int32_t column, double X, double Y)
{
    FileRun(t);
    t.column = column;
    t.x = X;
    t.first = t.max = t.min = t.last = Y;
    if (!FFast)
        return;
    if (FBinEdgesState == BinEdges::stale) {
        bool made = false;
        try {
            made = MakeBinEdges();
        } catch (const std::bad_alloc&) {
            // the runs go on without edges
        }
        FBinEdgesState = made ? BinEdges::made : BinEdges::none;
    }
    if (FBinEdgesState == BinEdges::made) {
        t.lo = FBinEdges[column];
        t.hi = FBinEdges[column + 1];
    }
}

void TXYMultiGraph::FileRuns()
{
    SettleRun();
    for (Trace& trace : FTraces)
        if (trace.pass.reduction)
            FileRun(trace.pass);
}

// Files the points reduced so far into the columns of the current x mapping.
void TXYMultiGraph::Rebin()
{
    FileRuns();
    for (Trace& trace : FTraces) {
        PassTrace& t = trace.pass;
        TSimpleReduction* r = t.reduction;
        if (!r)
            continue;
        FRebin.clear();
        r->StartRead();
        double x = 0, y = 0;
        while (r->Read(x, y))
            FRebin.emplace_back(x, y);
        r->Reset();
        r->Init(FXMin, FXMax, FColumns);
        if (r->GetColumns() != FColumns) {
            t = PassTrace{}; // the reduction has logged why; the trace leaves this pass
            continue;
        }
        for (const auto& [px, py] : FRebin)
            r->AddToColumn(Bin(px), px, py);
    }
    FBinned = true;
    UpdateFastPath();
    ClearUpperVectorState();
}

void TXYMultiGraph::BeginUpdate(long double, long double)
{
    Run("TXYMultiGraph.BeginUpdate", [&] {
        TFrameImage::BeginUpdate();
        SettleRun();
        FUpdating = true;
        for (Trace& trace : FTraces)
            trace.pass = PassTrace{};
        if (FReductionType == rtSimple)
            for (size_t i = FNGraphs + 1; i < FTraces.size(); ++i)
                FTraces[i].reduction.reset();
        if (FGraphType == gtScroll)
            FJumps = 0;
        FBinned = true;
        UpdateFastPath();
    });
    ClearUpperVectorState();
}

void TXYMultiGraph::EndUpdate()
{
    Run("TXYMultiGraph.EndUpdate", [&] {
        FUpdating = false;
        UpdateFastPath();
        if (FGraphType == gtScroll && FJumps > 0)
            Scroll();
        if (FReductionType == rtSimple)
            DrawReduced();
        TFrameImage::EndUpdate();
    });
}

void TXYMultiGraph::AutoScaleY()
{
    Run("TXYMultiGraph.AutoScaleY", [&] {
        if (!FUpdating || FReductionType == rtNone)
            ORV_THROW(Exception, kAutoScaleOutsidePass);
        FDeferredAutoScale = true;
    });
}

void TXYMultiGraph::ApplyAutoScale()
{
    double lo = kNoYMin;
    double hi = kNoYMax;
    for (int i = 0; i <= FNGraphs; ++i) {
        if (const TSimpleReduction* r = FTraces[i].pass.reduction) {
            lo = std::min(lo, r->GetYMin());
            hi = std::max(hi, r->GetYMax());
        }
    }
    if (lo == kNoYMin)
        lo = 0;
    if (hi == kNoYMax)
        hi = 0;
    if (hi == lo) {
        SetYMax(hi + 0.01);
        SetYMin(lo - 0.01);
    } else {
        SetYMax(hi);
        SetYMin(lo);
        Clear();
    }
    FireHost(OnYScaleChange, this);
}

void TXYMultiGraph::DrawReduced()
{
    Run("TXYMultiGraph.DrawReduced", [&] {
        FileRuns();
        if (!FBinned)
            Rebin();
        if (FDeferredAutoScale) {
            FDeferredAutoScale = false;
            ApplyAutoScale();
        }
        TBitmap* image = GetGraphic();
        TCanvas* canvas = image->GetCanvas();
        // The traces replace the picture: drawn with a pen of their own on white, shown
        // with one repaint, and the canvas keeps the pen and brush it had.
        TNotifyEvent changed = std::exchange(image->OnChange, nullptr);
        TPen pen;
        pen.Assign(*canvas->GetPen());
        TBrush brush;
        brush.Assign(*canvas->GetBrush());
        const TPoint penPos = canvas->GetPenPos();
        const auto restore = qScopeGuard([&] {
            canvas->GetPen()->Assign(pen);
            canvas->GetBrush()->Assign(brush);
            canvas->MoveTo(penPos.X, penPos.Y);
            image->OnChange = std::move(changed);
            PictureChanged(image);
        });
        const bool thin = std::all_of(FTraces.begin(), FTraces.begin() + FNGraphs + 1,
                                      [](const Trace& t) { return !t.pass.reduction || t.width <= 1; });
        if (thin) {
            DrawThinTraces();
            return;
        }
        canvas->GetBrush()->SetColor(clWhite);
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->FillRect(Rect(0, 0, image->GetWidth(), image->GetHeight()));
        canvas->GetPen()->SetMode(pmCopy);
        canvas->GetPen()->SetStyle(psSolid);
        const int width = image->GetWidth();
        const int height = image->GetHeight();
        uint32_t* row0 = height > 0 ? image->ScanLine(0) : nullptr;
        const ptrdiff_t stride = height > 1 ? image->ScanLine(1) - row0 : 0;
        for (int i = 0; i <= FNGraphs; ++i) {
            const Trace& trace = FTraces[i];
            TSimpleReduction* r = trace.pass.reduction;
            if (!r)
                continue;
            canvas->GetPen()->SetColor(trace.color);
            canvas->GetPen()->SetWidth(trace.width);
            FPolyline.clear();
            r->ForEachPoint([&](double x, double y) { FPolyline.push_back({XPos(x), YPos(y)}); });
            if (trace.width <= 1) {
                // The canvas' own pixels, written here without its calls.
                const uint32_t ink = ColorToQColor(trace.color).rgba();
                if (row0)
                    ThinReducedTrace(FPolyline, [&](int x, int y, int w, int rows) {
                        FillPixels(row0, stride, width, height, x, y, w, rows, ink);
                    });
            } else {
                Polyline(FPolyline);
            }
            FLastID = i;
        }
    });
    DrawAxis();
}

// --- mouse ----------------------------------------------------------------------------------

void TXYMultiGraph::MouseEnter()
{
    Run("TXYMultiGraph.CMMouseEnter", [&] {
        Host([&] { TFrameImage::MouseEnter(); });
        FCoordsValid = true;
        FireHost(OnCoordsValid, this);
    });
}

void TXYMultiGraph::MouseLeave()
{
    Run("TXYMultiGraph.CMMouseLeave", [&] {
        Host([&] { TFrameImage::MouseLeave(); });
        FCoordsValid = false;
        FireHost(OnCoordsInvalid, this);
    });
}

void TXYMultiGraph::MouseMove(TShiftState Shift, int X, int Y)
{
    Run("TXYMultiGraph.WMMouseMove", [&] {
        Host([&] { TFrameImage::MouseMove(Shift, X, Y); });
        if (!FCoordsValid)
            return;
        FCoordsX = PixelToX(X);
        FCoordsY = PixelToY(Y);
        FireHost(OnCoordsChange, this, FCoordsX, FCoordsY);
    });
}

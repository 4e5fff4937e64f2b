#include "components/uxymultigraph.h"

#include "components/guard.h"
#include "utils/throw.h"
#include "vcl/sysutils.h"

#include <QScopeGuard>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

using namespace vcl;

namespace {

constexpr TColor kPalette[8] = {clGreen, clBlue, clRed, clFuchsia, clAqua, clPurple, clTeal, clYellow};

constexpr double kNoYMin = 2147483647.0;
constexpr double kNoYMax = -2147483647.0;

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

// The canvas' own thin line, for the reduced traces drawn with a thin pen.
constexpr auto kThinLine = [](TPoint a, TPoint b, auto&& span) { ThinSegmentRuns(a, b, span); };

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

} // namespace

// --- guards -----------------------------------------------------------------------------

// The graph's own work: its failure is logged under `where` and goes no further; a
// host handler's exception inside it waits until the outermost work is done.
template <class Body>
void TXYMultiGraph::Work(const char* where, Body&& body)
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
    Work("TXYMultiGraph.SetFXFactor", [&] {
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
    Work("TXYMultiGraph.SetFYFactor", [&] {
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
    Work(where, [&] {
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
    Work("TXYMultiGraph.Resize", [&] {
        SetFXFactor();
        SetFYFactor();
        DrawAxis();
    });
}

// --- properties -----------------------------------------------------------------------------

void TXYMultiGraph::SetNGraphs(int n)
{
    Work("TXYMultiGraph.SetNGraphs", [&] {
        if (n < 1 || n > MaxGraphs)
            ORV_THROW(Exception, kNGraphsOutOfRange);
        SettleBuffer();
        FNGraphs = n - 1;
        GrowTraces(n);
        for (size_t i = n; i < FTraces.size(); ++i)
            FTraces[i].pass = PassTrace{};
    });
}

void TXYMultiGraph::SetGraphType(TGraphType Value)
{
    Work("TXYMultiGraph.SetGraphType", [&] {
        if (FUpdating || Value == FGraphType)
            return;
        FGraphType = Value;
        UpdateFastPath();
    });
}

void TXYMultiGraph::SetReductionType(TReductionType Value)
{
    Work("TXYMultiGraph.SetReductionType", [&] {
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
    Work(where, [&] {
        CheckID(ID, MaxGraphs);
        value = static_cast<size_t>(ID) < FTraces.size() ? FTraces[ID].*field : Trace(ID).*field;
    });
    return value;
}

template <class T>
void TXYMultiGraph::SetTraceValue(const char* where, T Trace::*field, int ID, T Value)
{
    Work(where, [&] {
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

// A line from a to b as the clip area leaves it, drawn on the canvas; the image pen
// ends at b.
void TXYMultiGraph::Segment(PixelF a, PixelF b)
{
    TCanvas* canvas = ImageCanvas();
    ClipArea().Segment(a, b, [canvas](TPoint from, TPoint to) {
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

// Lines through the points, the last point left out; the points in a row inside the
// clip area go to the canvas in one call.
void TXYMultiGraph::Polyline(const std::vector<PixelF>& points)
{
    TCanvas* canvas = ImageCanvas();
    const TClipArea area = ClipArea();
    FPolylinePoints.clear();
    auto flush = [&] {
        if (FPolylinePoints.size() > 1)
            canvas->Polyline(FPolylinePoints);
        FPolylinePoints.clear();
    };
    for (size_t k = 0; k < points.size(); ++k) {
        const PixelF p = points[k];
        if (area.Inside(p)) {
            FPolylinePoints.push_back(Point(RoundToPixel(p.x), RoundToPixel(p.y)));
            continue;
        }
        flush();
        if (k > 0)
            Segment(points[k - 1], p);
        if (k + 1 < points.size() && area.Inside(points[k + 1]))
            Segment(p, points[k + 1]);
    }
    flush();
}

// The points of a trace's reduction in image pixel positions, into FReducedPoints.
void TXYMultiGraph::ReducedPoints(TSimpleReduction& reduction)
{
    FReducedPoints.clear();
    reduction.ForEachPoint([&](double x, double y) { FReducedPoints.push_back({XPos(x), YPos(y)}); });
}

// The thin traces of a reduced pass on white, each over those before it.
void TXYMultiGraph::DrawThinTraces()
{
    TBitmap* image = GetGraphic();
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    if (width <= 0 || height <= 0)
        return;
    FThinTraces.Start(width, height, ClipArea());
    for (int i = 0; i <= FNGraphs; ++i) {
        const Trace& trace = FTraces[i];
        if (!trace.pass.reduction)
            continue;
        FLastID = i;
        const uint32_t ink = ColorToQColor(trace.color).rgba();
        ReducedPoints(*trace.pass.reduction);
        FThinTraces.Add(FReducedPoints, ink, kThinLine);
    }
    uint32_t* row0 = image->ScanLine(0);
    const ptrdiff_t stride = height > 1 ? image->ScanLine(1) - row0 : width;
    FThinTraces.Paint(row0, stride, ColorToQColor(clWhite).rgba());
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
        SettleBuffer(); // LineTo below may have started buffering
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
    SettleBuffer();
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
    SettleBuffer();
    Work(kWhere[kind], [&] {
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
    Work("TXYMultiGraph.Clear", [&] {
        TFrameImage::Clear();
        DrawAxis();
    });
}

void TXYMultiGraph::DrawAxis()
{
    Work("TXYMultiGraph.DrawAxis", [&] {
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
    Work("TXYMultiGraph.CheckBound", [&] {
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
    Work("TXYMultiGraph.Scroll", [&] {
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
    SettleBuffer();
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

// Folds the buffered values into their trace's run, as LineTo would have done one by
// one, and empties the buffer.
void TXYMultiGraph::SettleBuffer()
{
    if (FBufferCount > 0) {
        PassTrace& t = FTraces[FBufferID].pass;
        FoldExtremes(FBufferValues, static_cast<size_t>(FBufferCount), t.max, t.min);
        t.last = FBufferValues[FBufferCount - 1];
        FBufferCount = 0;
    }
    FBufferID = -1;
    FBufferLo = std::numeric_limits<double>::infinity();
    FBufferHi = -std::numeric_limits<double>::infinity();
}

// Every LineTo that the buffer does not take, and every one outside the fast path. A
// point that lands in a run with column edges starts buffering values for that run.
void TXYMultiGraph::LineToElsewhere(double X, double Y, int ID)
{
    SettleBuffer();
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
        FBufferID = ID;
        FBufferLo = t.lo;
        FBufferHi = t.hi;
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
    SettleBuffer();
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
    Work("TXYMultiGraph.BeginUpdate", [&] {
        TFrameImage::BeginUpdate();
        SettleBuffer();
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
    Work("TXYMultiGraph.EndUpdate", [&] {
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
    Work("TXYMultiGraph.AutoScaleY", [&] {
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
    Work("TXYMultiGraph.DrawReduced", [&] {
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
            ReducedPoints(*r);
            if (trace.width <= 1) {
                // The canvas' own pixels, written here without its calls.
                const uint32_t ink = ColorToQColor(trace.color).rgba();
                if (row0)
                    TThinTraces::TraceSpans(ClipArea(), FReducedPoints, kThinLine, [&](int x, int y, int w, int h) {
                        FillPixels(row0, stride, width, height, x, y, w, h, ink);
                    });
            } else {
                Polyline(FReducedPoints);
            }
            FLastID = i;
        }
    });
    DrawAxis();
}

// --- mouse ----------------------------------------------------------------------------------

void TXYMultiGraph::MouseEnter()
{
    Work("TXYMultiGraph.CMMouseEnter", [&] {
        Host([&] { TFrameImage::MouseEnter(); });
        FCoordsValid = true;
        FireHost(OnCoordsValid, this);
    });
}

void TXYMultiGraph::MouseLeave()
{
    Work("TXYMultiGraph.CMMouseLeave", [&] {
        Host([&] { TFrameImage::MouseLeave(); });
        FCoordsValid = false;
        FireHost(OnCoordsInvalid, this);
    });
}

void TXYMultiGraph::MouseMove(TShiftState Shift, int X, int Y)
{
    Work("TXYMultiGraph.WMMouseMove", [&] {
        Host([&] { TFrameImage::MouseMove(Shift, X, Y); });
        if (!FCoordsValid)
            return;
        FCoordsX = PixelToX(X);
        FCoordsY = PixelToY(Y);
        FireHost(OnCoordsChange, this, FCoordsX, FCoordsY);
    });
}

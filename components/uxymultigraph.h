// A graph of up to 1024 traces drawn as polylines in value coordinates on the image
// of a frame image. The x range [XMin, XMax] and the y range [YMin, YMax] map linearly
// onto the image; every trace keeps its own pen (colour, width, last point) so that
// traces can be drawn interleaved.
//
// When a point passes XMax the graph type decides what happens: gtFixed draws it
// where it falls, gtSweep moves the range on by whole widths and starts on a clear
// image, gtScroll moves it on by ScrollPercent of the width and shifts the picture,
// gtFollow puts the point a quarter of the width from the left edge.
//
// With reduction on (rtSimple), the points of a drawing pass (BeginUpdate ..
// EndUpdate) are reduced as they arrive to the first, largest, smallest and last value
// of each pixel column (points left and right of the image keep a column of their
// own on each side), and EndUpdate draws what is left. Memory therefore follows the
// image width, not the number of points. A change of the x range or the width during
// a pass moves the points reduced so far into the new columns. Points given outside a
// pass are not shown.
//
// Failures of the graph's own work are written to the error log under
// "TXYMultiGraph." and the operation's name and go no further; the constructor's
// failure is fatal. Exceptions of the host's event handlers are not the graph's: the
// graph finishes its own work and then passes the first of them on to its caller
// (for the mouse events, the application's exception report).
#pragma once

#include "components/uframeimage.h"
#include "components/ureduction.h"
#include "components/uthintraces.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

enum TGraphType { gtFixed, gtSweep, gtScroll, gtFollow };
enum TReductionType { rtNone, rtSimple };

using TXYMultiGraphScaleChangeEvent = std::function<void(vcl::TObject* Sender)>;
using TXYMultiGraphCoordsChangeEvent = std::function<void(vcl::TObject* Sender, double X, double Y)>;
using TXYMultiGraphCoordsValidityChangeEvent = std::function<void(vcl::TObject* Sender)>;

inline constexpr const char* rsIDGreaterThanNumberOfGraphs = "ID is greater than number of graphs";

class TXYMultiGraph : public TFrameImage {
public:
    static constexpr int MaxGraphs = 1024;

    explicit TXYMultiGraph(QWidget* AOwner);
    ~TXYMultiGraph() override;

    // Value -> image pixel (rounded half to even) and control pixel -> value.
    int XToPixel(double X) const;
    int YToPixel(double Y) const;
    double PixelToX(int imgX) const;
    double PixelToY(int imgY) const;
    int DXToDPixel(double DX) const;
    int DYToDPixel(double DY) const;
    double DPixelToDX(int DimgX) const;
    double DPixelToDY(int DimgY) const;

    void PutPixel(double X, double Y, int ID);
    void MoveTo(double X, double Y, int ID);
    void LineTo(double X, double Y, int ID);
    // LineTo(X + k, Y[k] - Offset, ID) for k = 0, 1, ... in turn, with x and value as
    // double and float arithmetic give them: the same picture, at a fraction of the
    // cost of single points where a reduced pass puts many points into one column.
    void LinesTo(double X, std::span<const float> Y, float Offset, int ID);
    // LineTo(static_cast<double>(First + k) * Step, Y[k], ID) for k = 0, 1, ... in
    // turn: the same picture, reduced as the form above reduces. The double form is for
    // values that a float would not hold exactly.
    void LinesTo(size_t First, double Step, std::span<const float> Y, int ID);
    void LinesTo(size_t First, double Step, std::span<const double> Y, int ID);
    // The last point drawn on trace ID (points that go to a reduction do not count).
    double LastX(int ID);
    double LastY(int ID);
    vcl::TColor GetLineColor(int ID);
    void SetLineColor(vcl::TColor Value, int ID);
    int GetLineWidth(int ID);
    void SetLineWidth(int Value, int ID);

    // Clears the image and draws the axes.
    void Clear();
    // The lines y = 0 and x = 0 in grey, as DrawXAxis and DrawYAxis ask.
    void DrawAxis();
    // Bracket a drawing pass; the two values are not used.
    void BeginUpdate(long double KnowXMin = 0, long double KnowXMax = 0);
    void EndUpdate();
    // Fits the y range to the data of this pass at its end (only while updating with
    // reduction on).
    void AutoScaleY();

    // 1 to 1024; other counts are refused.
    int GetNGraphs() const { return FNGraphs + 1; }
    void SetNGraphs(int n);
    TGraphType GetGraphType() const { return FGraphType; }
    void SetGraphType(TGraphType Value);
    TReductionType GetReductionType() const { return FReductionType; }
    void SetReductionType(TReductionType Value);
    // Used at once by the next scroll of the range; the picture's step follows at the
    // next change of the x scale.
    uint8_t GetScrollPercent() const { return FScrollPercent; }
    void SetScrollPercent(uint8_t Value) { FScrollPercent = Value; }
    double GetXMin() const { return FXMin; }
    double GetXMax() const { return FXMax; }
    double GetYMin() const { return FYMin; }
    double GetYMax() const { return FYMax; }
    // Each setter recomputes its scale and fires its scale event; none redraws.
    void SetXMin(double Value);
    void SetXMax(double Value);
    void SetYMin(double Value);
    void SetYMax(double Value);
    bool GetDrawXAxis() const { return FDrawXAxis; }
    void SetDrawXAxis(bool Value) { FDrawXAxis = Value; }
    bool GetDrawYAxis() const { return FDrawYAxis; }
    void SetDrawYAxis(bool Value) { FDrawYAxis = Value; }

    TXYMultiGraphScaleChangeEvent OnXScaleChange;
    TXYMultiGraphScaleChangeEvent OnYScaleChange;
    // After OnMouseMove, with the mouse position in values.
    TXYMultiGraphCoordsChangeEvent OnCoordsChange;
    TXYMultiGraphCoordsValidityChangeEvent OnCoordsValid;
    TXYMultiGraphCoordsValidityChangeEvent OnCoordsInvalid;

protected:
    void Resize() override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseEnter() override;
    void MouseLeave() override;

private:
    enum DrawKind { dkPixel, dkMove, dkLine };
    // A trace's share of the current pass: its reduction (null while it has received
    // no points) and the run of its latest points that fell into one column, not yet
    // filed into the reduction. Filing a column's first, largest, smallest and last
    // value at once gives the reduction what filing each point would, at a fraction
    // of the cost.
    // LineTo keeps to the run without further checks for x in [lo, hi): the run's
    // column's edges while the fast path is on, an empty interval otherwise.
    struct PassTrace {
        TSimpleReduction* reduction = nullptr;
        int32_t column = -1; // -1: no run
        double x = 0, first = 0, max = 0, min = 0, last = 0;
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
    };
    // Everything the graph keeps per trace. A trace without a record has the first
    // state: its palette colour, width 1, last point (0, 0), no reduction.
    struct Trace {
        explicit Trace(int ID);
        vcl::TColor color;
        int32_t width = 1;
        double lastX = 0, lastY = 0;
        // Kept from pass to pass while the trace is among the graphs.
        std::unique_ptr<TSimpleReduction> reduction;
        PassTrace pass;
    };

    void Draw(DrawKind kind, double X, double Y, int ID);
    void CheckBound(double X);
    double Advance(double X, double step);
    void Scroll();
    void DrawReduced();
    void ApplyAutoScale();
    void SetFXFactor();
    void SetFYFactor();
    void SetRangeEnd(const char* where, double& end, double Value, bool x);
    template <class T>
    T TraceValue(const char* where, T Trace::*field, int ID, T fallback);
    template <class T>
    void SetTraceValue(const char* where, T Trace::*field, int ID, T Value);
    // Records for traces 0 to count - 1 at least.
    void GrowTraces(int count);

    double XPos(double X) const { return (X - FXMin) * FXFactor; }
    double YPos(double Y) const { return (FYMax - Y) * FYFactor; }
    int32_t Bin(double X) const;
    void Reduce(PassTrace& t, double X, double Y);
    void LineToElsewhere(double X, double Y, int ID);
    template <class Xs, class Values>
    void LinesAlong(const Xs& xs, const Values& values, size_t n, int ID);
    void SettleBuffer();
    bool MakeBinEdges();
    void FileRun(PassTrace& t);
    void StartRun(PassTrace& t, int32_t column, double X, double Y);
    void FileRuns();
    void AddToReduction(int ID, double X, double Y);
    void Rebin();
    void MappingChanged();
    void UpdateFastPath();

    vcl::TCanvas* ImageCanvas() const { return GetGraphic()->GetCanvas(); }
    void PenTo(PixelF p);
    void LineToPixel(PixelF p);
    void MovePenToLastPoint(int ID);
    void Polyline(const std::vector<PixelF>& points);
    void ReducedPoints(TSimpleReduction& reduction);
    void DrawThinTraces();
    void Segment(PixelF a, PixelF b);
    TClipArea ClipArea() const { return TClipArea(GetImageWidth(), GetImageHeight()); }
    void CheckID(int ID, int count) const;

    template <class Body>
    void Work(const char* where, Body&& body);
    template <class Handler>
    void Host(Handler&& handler);
    template <class Event, class... Args>
    void FireHost(const Event& event, Args&&... args);

    TGraphType FGraphType = gtFixed;
    TReductionType FReductionType = rtNone;
    uint8_t FScrollPercent = 25;
    uint32_t FIntScrollJump = 0;
    uint32_t FJumps = 0;
    double FXMin = 0;
    double FXMax = 1;
    double FYMin = 0;
    double FYMax = 1;
    double FXFactor = 1;
    double FYFactor = 1;
    int FLastID = -1;
    double FDX = 1;
    double FCoordsX = 0;
    double FCoordsY = 0;
    bool FCoordsValid = false;
    bool FDrawXAxis = false;
    bool FDrawYAxis = false;
    bool FUpdating = false;
    bool FDeferredAutoScale = false;
    int32_t FNGraphs = 0;
    // One record per trace up to the number of graphs, or up to the highest trace
    // whose pen was set; it never shrinks, so a trace keeps its pen when the number of
    // graphs goes down and up again.
    std::vector<Trace> FTraces;
    // Reduction columns: one per image column and one on each side.
    int32_t FColumns = 2;
    double FColumnLimit = -0.5; // image width - 0.5
    bool FBinned = true;        // the pass's points sit in the columns of the current x mapping
    bool FFast = false;         // LineTo may file points straight into the reductions
    // FBinEdges[k] is the least x that Bin puts into column k or beyond (-inf for
    // k = 0, +inf for k = FColumns); made when a run first needs it after a change of
    // the x mapping, and not at all for a mapping whose Bin does not grow with x.
    enum class BinEdges : uint8_t { stale, made, none };
    BinEdges FBinEdgesState = BinEdges::stale;
    std::vector<double> FBinEdges;
    // The buffer: while the points of trace FBufferID stay in [FBufferLo, FBufferHi),
    // the edges of its run's column, LineTo only stores their values here; they are
    // folded into the trace's run in bulk when a point leaves the column, the buffer
    // fills or anything else reads or changes the pass (SettleBuffer). FBufferID is -1
    // and the interval empty while nothing is buffered.
    static constexpr int32_t kBufferRoom = 256;
    int32_t FBufferID = -1;
    int32_t FBufferCount = 0;
    double FBufferLo = std::numeric_limits<double>::infinity();
    double FBufferHi = -std::numeric_limits<double>::infinity();
    double FBufferValues[kBufferRoom];
    // A trace's reduced points in image pixel positions, as they are drawn.
    std::vector<PixelF> FReducedPoints;
    TThinTraces FThinTraces;
    // Polyline: the rounded points that go to the canvas in one call.
    std::vector<vcl::TPoint> FPolylinePoints;
    std::vector<std::pair<double, double>> FRebin;

    // Where the graph last put the image pen, before rounding.
    PixelF FPenF{0, 0};
    vcl::TPoint FPenI{0, 0};

    int FDepth = 0;
    std::exception_ptr FHostError;
};

inline int32_t TXYMultiGraph::Bin(double X) const
{
    const double v = XPos(X);
    if (v >= -0.5 && v < FColumnLimit)
        return RoundHalfEven(v) + 1;
    return v < -0.5 ? 0 : FColumns - 1; // right of the image, or not a number
}

inline void TXYMultiGraph::Reduce(PassTrace& t, double X, double Y)
{
    const int32_t c = Bin(X);
    if (c == t.column) {
        if (Y > t.max)
            t.max = Y;
        if (Y < t.min)
            t.min = Y;
        t.last = Y;
        return;
    }
    StartRun(t, c, X, Y);
}

inline void TXYMultiGraph::LineTo(double X, double Y, int ID)
{
    // The path of every sample while a reduced pass runs: no pixel, no pen, no guard,
    // and while the points stay in one column nothing but the value is stored.
    if (ID == FBufferID && X >= FBufferLo && X < FBufferHi && FBufferCount < kBufferRoom) {
        FBufferValues[FBufferCount++] = Y;
        return;
    }
    LineToElsewhere(X, Y, ID);
}

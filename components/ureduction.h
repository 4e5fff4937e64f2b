// Per-pixel reduction of one trace: of all points that fall into a pixel column only
// the first, the largest, the smallest and the last value are kept, so that a
// polyline through the reduced points looks like one through all points.
//
// One pass: Reset, Init, any number of Add, StartRead, Read until it returns false.
// Each occupied column reads back as four points at the x of its first point, in the
// order first, maximum, minimum, last; columns come in ascending order.
#pragma once

#include "vcl/system.h"

#include <cstdint>
#include <vector>

class TSimpleReduction : public vcl::TObject {
public:
    // Maps [XMin, XMax) onto NPoints columns and starts counting points and extremes
    // anew. The columns keep their contents unless their number changes (Reset
    // empties them).
    void Init(double XMin, double XMax, int NPoints);
    // Empties every column.
    void Reset();
    // Files one point into its column: x at or beyond XMax (or not comparable) goes
    // into the last column, x below XMin into the first. With no columns the point
    // only counts.
    void Add(double X, double Y);
    // Files one point into column Column, which its owner has chosen (0 <= Column <
    // NPoints); otherwise as Add.
    void AddToColumn(int32_t Column, double X, double Y);
    // Puts the read cursor before the first column.
    void StartRead();
    // The next reduced point; false when none is left (and until the next StartRead).
    bool Read(double& X, double& Y);

    // Points added since Init.
    int32_t GetPoints() const { return FPoints; }
    // Columns since the last Init that succeeded.
    int32_t GetColumns() const { return FNPoints; }
    // Smallest and largest y added since Init (+2147483647 and -2147483647 before any).
    double GetYMin() const { return FYMin; }
    double GetYMax() const { return FYMax; }

private:
    std::vector<double> FY;   // per column: first, maximum, minimum, last
    std::vector<double> FX;   // per column: x of its first point
    // A type of its own, so that storing a flag cannot change the counters as far
    // as the compiler knows.
    enum class Used : uint8_t { no, yes };
    std::vector<Used> FHereBefore; // per column: received a point
    double FXMin = 0;
    double FXMax = 0;
    int32_t FNPoints = 0;
    int32_t FPoints = 0;
    int32_t FReadPoint = 0;
    int32_t FReadStage = 0;
    double FYMin = 0;
    double FYMax = 0;
};

inline void TSimpleReduction::Add(double X, double Y)
{
    const int32_t n = FNPoints;
    if (n <= 0) {
        FPoints = static_cast<int32_t>(static_cast<uint32_t>(FPoints) + 1u);
        if (Y < FYMin)
            FYMin = Y;
        if (Y > FYMax)
            FYMax = Y;
        return;
    }
    int32_t c;
    if (!(FXMax > X)) {
        c = n - 1;
    } else if (X < FXMin) {
        c = 0;
    } else {
        const double q = (X - FXMin) / (FXMax - FXMin) * n;
        // Rounding can reach n; a range with infinite ends gives no number at all.
        c = q >= 0 && q < n ? static_cast<int32_t>(q) : (q >= n ? n - 1 : 0);
    }
    AddToColumn(c, X, Y);
}

inline void TSimpleReduction::AddToColumn(int32_t Column, double X, double Y)
{
    // Nothing here can throw, so it needs no guard. It is inline because it runs for
    // every sample drawn, and it stores only what changes: a store that the next call
    // has to load again costs more here than a well-predicted branch.
    FPoints = static_cast<int32_t>(static_cast<uint32_t>(FPoints) + 1u);
    if (Y < FYMin)
        FYMin = Y;
    if (Y > FYMax)
        FYMax = Y;
    double* y = &FY[4 * static_cast<size_t>(Column)];
    if (FHereBefore[Column] == Used::yes) {
        if (Y > y[1])
            y[1] = Y;
        if (Y < y[2])
            y[2] = Y;
        y[3] = Y;
    } else {
        FHereBefore[Column] = Used::yes;
        FX[Column] = X;
        y[0] = y[1] = y[2] = y[3] = Y;
    }
}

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
    void Init(long double XMin, long double XMax, int NPoints);
    // Empties every column.
    void Reset();
    // Files one point into its column: x at or beyond XMax (or not comparable) goes
    // into the last column, x below XMin into the first. With no columns the point
    // only counts.
    void Add(long double X, long double Y);
    // Puts the read cursor before the first column.
    void StartRead();
    // The next reduced point; false when none is left (and until the next StartRead).
    bool Read(long double& X, long double& Y);

    // Points added since Init.
    int32_t GetPoints() const { return FPoints; }
    // Smallest and largest y added since Init (+2147483647 and -2147483647 before any).
    long double GetYMin() const { return FYMin; }
    long double GetYMax() const { return FYMax; }

private:
    std::vector<long double> FY;   // per column: first, maximum, minimum, last
    std::vector<long double> FX;   // per column: x of its first point
    std::vector<char> FHereBefore; // per column: received a point
    long double FXMin = 0;
    long double FXMax = 0;
    int32_t FNPoints = 0;
    int32_t FPoints = 0;
    int32_t FReadPoint = 0;
    int32_t FReadStage = 0;
    long double FYMin = 0;
    long double FYMax = 0;
};

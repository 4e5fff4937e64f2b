// Per-pixel reduction of one trace: of all points that fall into a pixel column only
// the first, the largest, the smallest and the last value are kept, so that a
// polyline through the reduced points looks like one through all points.
//
// One pass: Reset, Init, any number of Add, StartRead, Read until it returns false.
// Each occupied column reads back as four points at the x of its first point, in the
// order first, maximum, minimum, last; columns come in ascending order.
#pragma once

#include "vcl/system.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Folds v[0], ..., v[n - 1] into the extremes max and min as one comparison after
// another would (`if (y > max) max = y; if (y < min) min = y;`): values that are no
// numbers change nothing and of equal extremes the first stays, down to the sign of a
// zero. Vectorised; the graph's buffered values end here.
void FoldExtremes(const double* v, size_t n, double& max, double& min);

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
    // Every reduced point in the order Read gives them, without moving the read
    // cursor: f(X, Y) for each.
    template <class F>
    void ForEachPoint(F&& f);

    // Points added since Init.
    int32_t GetPoints() const { return FPoints; }
    // Columns since the last Init that succeeded.
    int32_t GetColumns() const { return FNPoints; }
    // Smallest and largest y added since Init (+2147483647 and -2147483647 before any).
    double GetYMin() const { return FRunMin < FYMin ? FRunMin : FYMin; }
    double GetYMax() const { return FRunMax > FYMax ? FRunMax : FYMax; }

private:
    // How Add finds a point's column inside [XMin, XMax).
    enum class ColumnRule : uint8_t {
        unknown, // not chosen since Init: the first Add chooses
        scaled,  // multiply by FScale, then correct against FEdges
        divided, // the quotient itself (a range for which FEdges cannot be made)
    };
    void AddElsewhere(double X, double Y);
    int32_t InnerColumn(double X);
    int32_t DividedColumn(double X) const;
    bool MakeEdges();
    void SwitchRun(int32_t Column, double X, double Y);
    void ExtendRun(double Y);
    void FileRun();
    void EndRun();

    std::vector<double> FY;   // per column: first, maximum, minimum, last
    std::vector<double> FX;   // per column: x of its first point
    // A type of its own, so that storing a flag cannot change the counters as far
    // as the compiler knows.
    enum class Used : uint8_t { no, yes };
    std::vector<Used> FHereBefore; // per column: received a point
    // FEdges[k] is the least x that the quotient puts into column k or beyond, for
    // 0 < k < FNPoints; -inf and +inf at the ends.
    std::vector<double> FEdges;
    double FScale = 0; // FNPoints / (FXMax - FXMin)
    ColumnRule FRule = ColumnRule::unknown;
    // The run: the column the latest points went to (-1: none), the largest and
    // smallest of their values that are numbers (-inf and +inf before any) and the
    // last value, filed into the column and FYMin/FYMax when the points move on to
    // another column. Add keeps to the run for x in [FRunLo, FRunHi): the column's
    // edges under the scaled rule, an empty interval otherwise.
    int32_t FRunColumn = -1;
    double FRunLo = std::numeric_limits<double>::infinity();
    double FRunHi = -std::numeric_limits<double>::infinity();
    double FRunMax = -std::numeric_limits<double>::infinity();
    double FRunMin = std::numeric_limits<double>::infinity();
    double FRunLast = 0;
    double FXMin = 0;
    double FXMax = 0;
    int32_t FNPoints = 0;
    int32_t FPoints = 0;
    int32_t FReadPoint = 0;
    int32_t FReadStage = 0;
    double FYMin = 0;
    double FYMax = 0;
};

// One more point in the current run's column.
inline void TSimpleReduction::ExtendRun(double Y)
{
    FPoints = static_cast<int32_t>(static_cast<uint32_t>(FPoints) + 1u);
    if (Y > FRunMax)
        FRunMax = Y;
    if (Y < FRunMin)
        FRunMin = Y;
    FRunLast = Y;
}

inline void TSimpleReduction::Add(double X, double Y)
{
    // While the points stay inside the current run's column, only the run changes.
    if (X >= FRunLo && X < FRunHi) {
        ExtendRun(Y);
        return;
    }
    AddElsewhere(X, Y);
}

inline void TSimpleReduction::AddToColumn(int32_t Column, double X, double Y)
{
    // Nothing here can throw, so it needs no guard. It is inline because it runs for
    // every sample drawn: while the points stay in one column only the run changes.
    if (Column == FRunColumn) {
        ExtendRun(Y);
        return;
    }
    SwitchRun(Column, X, Y);
}

template <class F>
void TSimpleReduction::ForEachPoint(F&& f)
{
    FileRun();
    for (int32_t c = 0; c < FNPoints; ++c) {
        if (FHereBefore[c] == Used::no)
            continue;
        const double x = FX[c];
        const double* y = &FY[4 * static_cast<size_t>(c)];
        f(x, y[0]);
        f(x, y[1]);
        f(x, y[2]);
        f(x, y[3]);
    }
}

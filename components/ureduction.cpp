#include "components/ureduction.h"

#include "components/guard.h"
#include "utils/throw.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
constexpr double kNoYMin = 2147483647.0;
constexpr double kNoYMax = -2147483647.0;
constexpr double kInf = std::numeric_limits<double>::infinity();
// An edge further than this many representable steps from its estimate means a range
// for which the quotient itself is cheaper.
constexpr int kEdgeSteps = 64;

// FoldExtremes for values whose extremes are known: a zero extreme may stand for the
// first zero of either sign.
void Settle(const double* v, size_t n, double hi, double lo, double& max, double& min)
{
    auto firstZero = [&] {
        for (size_t i = 0; i < n; ++i)
            if (v[i] == 0)
                return v[i];
        return 0.0;
    };
    if (hi > max)
        max = hi == 0 ? firstZero() : hi;
    if (lo < min)
        min = lo == 0 ? firstZero() : lo;
}

#if defined(__x86_64__) || defined(__i386__)
// Per lane, max(a, acc) keeps acc unless a is larger, as `if (a > acc)` does.
__attribute__((target("avx"))) void WideFold(const double* v, size_t n, double& max, double& min)
{
    __m256d hi0 = _mm256_set1_pd(-kInf), hi1 = hi0;
    __m256d lo0 = _mm256_set1_pd(kInf), lo1 = lo0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256d a = _mm256_loadu_pd(v + i), b = _mm256_loadu_pd(v + i + 4);
        hi0 = _mm256_max_pd(a, hi0), hi1 = _mm256_max_pd(b, hi1);
        lo0 = _mm256_min_pd(a, lo0), lo1 = _mm256_min_pd(b, lo1);
    }
    alignas(32) double h[4], l[4];
    _mm256_store_pd(h, _mm256_max_pd(hi0, hi1));
    _mm256_store_pd(l, _mm256_min_pd(lo0, lo1));
    double hi = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
    double lo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
    for (; i < n; ++i) {
        if (v[i] > hi)
            hi = v[i];
        if (v[i] < lo)
            lo = v[i];
    }
    Settle(v, n, hi, lo, max, min);
}
#endif
} // namespace

void FoldExtremes(const double* v, size_t n, double& max, double& min)
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx && n >= 16) {
        WideFold(v, n, max, min);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i) {
        if (v[i] > max)
            max = v[i];
        if (v[i] < min)
            min = v[i];
    }
}

void TSimpleReduction::Init(double XMin, double XMax, int NPoints)
{
    Guarded("TSimpleReduction.Init", [&] {
        if (NPoints < 0)
            ORV_THROW(std::invalid_argument, "Number of columns is negative");
        FileRun();
        const auto n = static_cast<size_t>(NPoints);
        if (FHereBefore.size() != n) {
            // Shrinking never fails; when growing fails FNPoints still fits every array.
            FY.resize(4 * n);
            FX.resize(n);
            FHereBefore.resize(n);
        }
        FXMin = XMin;
        FXMax = XMax;
        FNPoints = NPoints;
        FRule = ColumnRule::unknown;
        FYMin = kNoYMin;
        FYMax = kNoYMax;
        FPoints = 0;
    });
}

void TSimpleReduction::Reset()
{
    Guarded("TSimpleReduction.Reset", [&] {
        FileRun(); // its extremes still count
        std::fill(FHereBefore.begin(), FHereBefore.end(), Used::no);
    });
}

// The column of X in [FXMin, FXMax) by the quotient, the rule the edges reproduce.
int32_t TSimpleReduction::DividedColumn(double X) const
{
    const int32_t n = FNPoints;
    const double q = (X - FXMin) / (FXMax - FXMin) * n;
    // Rounding can reach n; a range with infinite ends gives no number at all.
    return q >= 0 && q < n ? static_cast<int32_t>(q) : (q >= n ? n - 1 : 0);
}

// The quotient grows with x, so each edge is found by stepping from its estimate
// through the neighbouring representable values.
bool TSimpleReduction::MakeEdges()
{
    const int32_t n = FNPoints;
    const double width = FXMax - FXMin;
    FScale = n / width;
    if (!(width > 0) || !std::isfinite(width) || !std::isfinite(FScale))
        return false;
    const double top = std::nextafter(FXMax, -kInf); // the largest x inside the range
    FEdges.resize(static_cast<size_t>(n) + 1);
    FEdges[0] = -kInf;
    FEdges[n] = kInf;
    for (int32_t k = 1; k < n; ++k) {
        double x = std::clamp(FXMin + width * (static_cast<double>(k) / n), FXMin, top);
        int steps = 0;
        if (DividedColumn(x) >= k) {
            for (double below = std::nextafter(x, -kInf); x > FXMin && DividedColumn(below) >= k;
                 below = std::nextafter(x, -kInf)) {
                x = below;
                if (++steps > kEdgeSteps)
                    return false;
            }
        } else {
            while (DividedColumn(x) < k) {
                if (x >= top) {
                    x = kInf; // no x inside the range reaches column k
                    break;
                }
                x = std::nextafter(x, kInf);
                if (++steps > kEdgeSteps)
                    return false;
            }
        }
        FEdges[k] = x;
    }
    return std::is_sorted(FEdges.begin(), FEdges.end());
}

int32_t TSimpleReduction::InnerColumn(double X)
{
    if (FRule == ColumnRule::unknown) {
        bool made = false;
        Guarded("TSimpleReduction.Add", [&] { made = MakeEdges(); });
        FRule = made ? ColumnRule::scaled : ColumnRule::divided;
    }
    if (FRule != ColumnRule::scaled)
        return DividedColumn(X);
    // The product lies within a rounding error of the quotient, so at most a step
    // or two away from its column; the edges settle it exactly.
    const double q = (X - FXMin) * FScale;
    int32_t c = q < FNPoints ? static_cast<int32_t>(q) : FNPoints - 1;
    const double* edges = FEdges.data();
    while (X < edges[c])
        --c;
    while (!(X < edges[c + 1]))
        ++c;
    return c;
}

void TSimpleReduction::AddElsewhere(double X, double Y)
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
    if (!(FXMax > X))
        c = n - 1;
    else if (X < FXMin)
        c = 0;
    else
        c = InnerColumn(X);
    AddToColumn(c, X, Y);
    if (FRule == ColumnRule::scaled) {
        // The end columns also take the points beyond the range.
        FRunLo = c == 0 ? -kInf : FEdges[c];
        FRunHi = c == n - 1 ? kInf : FEdges[c + 1];
    }
}

void TSimpleReduction::FileRun()
{
    if (FRunColumn < 0)
        return;
    // A column whose first value was no number keeps it as its extremes.
    double* y = &FY[4 * static_cast<size_t>(FRunColumn)];
    if (FRunMax > y[1])
        y[1] = FRunMax;
    if (FRunMin < y[2])
        y[2] = FRunMin;
    y[3] = FRunLast;
    if (FRunMax > FYMax)
        FYMax = FRunMax;
    if (FRunMin < FYMin)
        FYMin = FRunMin;
    EndRun();
}

void TSimpleReduction::EndRun()
{
    FRunColumn = -1;
    FRunLo = kInf;
    FRunHi = -kInf;
    FRunMax = -kInf;
    FRunMin = kInf;
}

// Out of line, so that the inline part of Add keeps nothing across a call.
void TSimpleReduction::SwitchRun(int32_t Column, double X, double Y)
{
    FileRun();
    FRunColumn = Column; // Add sets the edges, AddToColumn has none
    if (FHereBefore[Column] == Used::no) {
        FHereBefore[Column] = Used::yes;
        FX[Column] = X;
        double* y = &FY[4 * static_cast<size_t>(Column)];
        y[0] = y[1] = y[2] = y[3] = Y;
    }
    ExtendRun(Y);
}

void TSimpleReduction::StartRead()
{
    FileRun();
    FReadPoint = -1;
    FReadStage = 4;
}

bool TSimpleReduction::Read(double& X, double& Y)
{
    bool found = false;
    Guarded("TSimpleReduction.Read", [&] {
        FileRun();
        if (FReadStage >= 4) {
            do {
                if (FReadPoint >= FNPoints)
                    return;
                ++FReadPoint;
            } while (FReadPoint < FNPoints && FHereBefore[FReadPoint] == Used::no);
            if (FReadPoint >= FNPoints)
                return;
            FReadStage = 0;
        }
        if (FReadPoint < 0 || FReadPoint >= FNPoints)
            return;
        X = FX[FReadPoint];
        Y = FY[4 * static_cast<size_t>(FReadPoint) + FReadStage];
        ++FReadStage;
        found = true;
    });
    return found;
}

#include "components/ureduction.h"

#include "components/guard.h"
#include "include/utils/throw.h"

#include <stdexcept>

namespace {
constexpr long double kNoYMin = 2147483647.0L;
constexpr long double kNoYMax = -2147483647.0L;
} // namespace

void TSimpleReduction::Init(long double XMin, long double XMax, int NPoints)
{
    Guarded("TSimpleReduction.Init", [&] {
        if (NPoints < 0)
            ORV_THROW(std::invalid_argument, "Number of columns is negative");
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
        FYMin = kNoYMin;
        FYMax = kNoYMax;
        FPoints = 0;
    });
}

void TSimpleReduction::Reset()
{
    Guarded("TSimpleReduction.Reset", [&] { std::fill(FHereBefore.begin(), FHereBefore.end(), 0); });
}

void TSimpleReduction::Add(long double X, long double Y)
{
    // Nothing here can throw; the guard of the other operations is not needed.
    const int32_t n = FNPoints;
    if (n > 0) {
        int32_t c;
        if (!(FXMax > X)) {
            c = n - 1;
        } else if (X < FXMin) {
            c = 0;
        } else {
            const long double q = (X - FXMin) / (FXMax - FXMin) * n;
            // Rounding can reach n; a range with infinite ends gives no number at all.
            c = q >= 0 && q < n ? static_cast<int32_t>(q) : (q >= n ? n - 1 : 0);
        }
        long double* y = &FY[4 * static_cast<size_t>(c)];
        if (!FHereBefore[c]) {
            FHereBefore[c] = 1;
            FX[c] = X;
            y[0] = y[1] = y[2] = y[3] = Y;
        } else {
            if (Y > y[1])
                y[1] = Y;
            if (Y < y[2])
                y[2] = Y;
            y[3] = Y;
        }
    }
    FPoints = static_cast<int32_t>(static_cast<uint32_t>(FPoints) + 1u);
    if (Y < FYMin)
        FYMin = Y;
    if (Y > FYMax)
        FYMax = Y;
}

void TSimpleReduction::StartRead()
{
    FReadPoint = -1;
    FReadStage = 4;
}

bool TSimpleReduction::Read(long double& X, long double& Y)
{
    bool found = false;
    Guarded("TSimpleReduction.Read", [&] {
        if (FReadStage >= 4) {
            do {
                if (FReadPoint >= FNPoints)
                    return;
                ++FReadPoint;
            } while (FReadPoint < FNPoints && !FHereBefore[FReadPoint]);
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

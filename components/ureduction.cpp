#include "components/ureduction.h"

#include "components/guard.h"
#include "utils/throw.h"

#include <stdexcept>

namespace {
constexpr double kNoYMin = 2147483647.0;
constexpr double kNoYMax = -2147483647.0;
} // namespace

void TSimpleReduction::Init(double XMin, double XMax, int NPoints)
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
    Guarded("TSimpleReduction.Reset", [&] { std::fill(FHereBefore.begin(), FHereBefore.end(), Used::no); });
}

void TSimpleReduction::StartRead()
{
    FReadPoint = -1;
    FReadStage = 4;
}

bool TSimpleReduction::Read(double& X, double& Y)
{
    bool found = false;
    Guarded("TSimpleReduction.Read", [&] {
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

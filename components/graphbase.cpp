#include "components/graphbase.h"

#include <climits>
#include <cmath>

using namespace vcl;

namespace {

int MapToPixel(int pixels, float offset, float range)
{
    if (!(range > 0))
        return 0;
    const float v = static_cast<float>(pixels) * offset / range;
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<float>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<float>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

bool Update(float& field, float value)
{
    if (value == field) // a NaN never equals, so it always counts as a change
        return false;
    field = value;
    return true;
}

} // namespace

TGraphBase::TGraphBase(QWidget* AOwner) : TGraphicControl(AOwner), bitmap(std::make_unique<TBitmap>()) {}

TGraphBase::~TGraphBase() = default;

int TGraphBase::xToPixel(const float& x) const
{
    return MapToPixel(bitmap->GetWidth(), x - XMin, XMax - XMin);
}

int TGraphBase::yToPixel(const float& y) const
{
    return MapToPixel(bitmap->GetHeight(), YMax - y, YMax - YMin);
}

void TGraphBase::Paint()
{
    if (bitmap->GetWidth() != GetClientWidth() || bitmap->GetHeight() != GetClientHeight())
        refresh(false);
    GetCanvas()->Draw(0, 0, bitmap.get());
}

bool TGraphBase::updateXMin(float value)
{
    return Update(XMin, value);
}

bool TGraphBase::updateXMax(float value)
{
    return Update(XMax, value);
}

bool TGraphBase::updateYMin(float value)
{
    return Update(YMin, value);
}

bool TGraphBase::updateYMax(float value)
{
    return Update(YMax, value);
}

// Base of the value graphs that render completely into an off-screen bitmap. It owns
// the bitmap (as large as the control once rendered), holds the value ranges of both
// axes and maps values onto the whole bitmap: XMin goes to column 0 and XMax to
// column Width (one past the last one), YMax to row 0 and YMin to row Height. A
// descendant renders the picture in refresh; Paint re-renders it first whenever the
// control's size no longer matches the bitmap.
#pragma once

#include "vcl/controls.h"

#include <memory>

class TGraphBase : public vcl::TGraphicControl {
public:
    explicit TGraphBase(QWidget* AOwner);
    ~TGraphBase() override;

    // Trunc(Width * (x - XMin) / (XMax - XMin)), truncated toward zero; 0 when the
    // range is not positive. Values beyond the int range are clamped, NaN gives 0.
    int xToPixel(const float& x) const;
    // Trunc(Height * (YMax - y) / (YMax - YMin)); same rules.
    int yToPixel(const float& y) const;

    float GetXMin() const { return XMin; }
    float GetXMax() const { return XMax; }
    float GetYMin() const { return YMin; }
    float GetYMax() const { return YMax; }

    // The rendered picture.
    vcl::TBitmap* GetBitmap() const { return bitmap.get(); }

    // Renders the picture into the bitmap; with repaint the control is invalidated.
    virtual void refresh(const bool& repaint) = 0;

protected:
    void Paint() override;

    // Store the value when it differs from the current one (NaN always differs) and
    // return whether it did. Nothing is redrawn.
    bool updateXMin(float value);
    bool updateXMax(float value);
    bool updateYMin(float value);
    bool updateYMax(float value);

    std::unique_ptr<vcl::TBitmap> bitmap;
    float XMin = 0;
    float XMax = 0;
    float YMin = 0;
    float YMax = 0;
};

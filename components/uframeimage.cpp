#include "components/uframeimage.h"

#include "components/guard.h"
#include "utils/throw.h"
#include "vcl/sysutils.h"

#include <QScopeGuard>

#include <algorithm>
#include <climits>

using namespace vcl;

namespace {

constexpr const char* kWidthTooSmall = "Width is less than LeftMargin+RightMargin";
constexpr const char* kHeightTooSmall = "Height is less than TopMargin+BottomMargin";

// Sums of two margins, free of unsigned wrap-around.
uint64_t Sum(uint32_t a, uint32_t b)
{
    return uint64_t{a} + b;
}

int PlatformSize(uint64_t v)
{
    return static_cast<int>(std::min<uint64_t>(v, INT_MAX));
}

} // namespace

TFrameImage::TFrameImage(QWidget* AOwner)
    : TGraphicControl(AOwner), FPicture(std::make_unique<TBitmap>()), FFramePicture(std::make_unique<TBitmap>())
{
    Guarded("TFrameImage.Create", [&] {
        FDrawing = false;
        FPreventPaint = false;
        FImageWidth = 103;
        FImageHeight = 103;
        FFramePicture->SetSize(TControl::GetWidth(), TControl::GetHeight());
        FPicture->SetSize(103, 103);
        FPicture->OnChange = [this](TObject* Sender) { PictureChanged(Sender); };
        FFrameBrushColor = clWhite;
        FFramePenColor = clBlack;
        TCanvas* frame = FFramePicture->GetCanvas();
        frame->GetBrush()->SetColor(FFrameBrushColor);
        frame->GetPen()->SetColor(FFramePenColor);
        frame->Rectangle(0, 0, FFramePicture->GetWidth(), FFramePicture->GetHeight());
        FLeftMargin = FRightMargin = FTopMargin = FBottomMargin = 1;
        TControl::SetBounds(TControl::GetLeft(), TControl::GetTop(), 105, 105);
    });
}

TFrameImage::~TFrameImage() = default;

TCanvas* TFrameImage::GetCanvas()
{
    TCanvas* canvas = nullptr;
    Guarded("TFrameImage.GetCanvas", [&] { canvas = FPicture->GetCanvas(); });
    return canvas;
}

void TFrameImage::BeginUpdate()
{
    Guarded("TFrameImage.BeginUpdate", [&] { FPreventPaint = true; });
}

void TFrameImage::EndUpdate()
{
    Guarded("TFrameImage.EndUpdate", [&] {
        FPreventPaint = false;
        Refresh();
    });
}

void TFrameImage::Clear()
{
    Guarded("TFrameImage.Clear", [&] {
        TCanvas* canvas = FPicture->GetCanvas();
        TBrush* brush = canvas->GetBrush();
        const TBrushStyle style = brush->GetStyle();
        const auto restore = qScopeGuard([&] { brush->SetStyle(style); });
        brush->SetStyle(bsSolid);
        canvas->FillRect(Rect(0, 0, PlatformSize(FImageWidth), PlatformSize(FImageHeight)));
    });
}

uint32_t TFrameImage::GetWidth()
{
    uint32_t w = 0;
    Guarded("TFrameImage.GetWidth", [&] { w = static_cast<uint32_t>(TControl::GetWidth()); });
    return w;
}

uint32_t TFrameImage::GetHeight()
{
    uint32_t h = 0;
    Guarded("TFrameImage.GetHeight", [&] { h = static_cast<uint32_t>(TControl::GetHeight()); });
    return h;
}

void TFrameImage::SetWidth(uint32_t Value)
{
    Guarded("TFrameImage.SetWidth", [&] {
        if (Value == static_cast<uint32_t>(TControl::GetWidth()))
            return;
        if (Value < Sum(FLeftMargin, FRightMargin))
            ORV_THROW(EInvalidOperation, kWidthTooSmall);
        TControl::SetWidth(PlatformSize(Value));
        FImageWidth = Value - FLeftMargin - FRightMargin;
        Resize();
    });
}

void TFrameImage::SetHeight(uint32_t Value)
{
    Guarded("TFrameImage.SetHeight", [&] {
        if (Value == static_cast<uint32_t>(TControl::GetHeight()))
            return;
        if (Value < Sum(FTopMargin, FBottomMargin))
            ORV_THROW(EInvalidOperation, kHeightTooSmall);
        TControl::SetHeight(PlatformSize(Value));
        FImageHeight = Value - FTopMargin - FBottomMargin;
        Resize();
    });
}

void TFrameImage::SetHorizontalMargins(uint32_t left, uint32_t right, const char* where)
{
    Guarded(where, [&] {
        if (left == FLeftMargin && right == FRightMargin)
            return;
        const auto width = static_cast<uint32_t>(TControl::GetWidth());
        if (width < Sum(left, right))
            ORV_THROW(EInvalidOperation, kWidthTooSmall);
        FLeftMargin = left;
        FRightMargin = right;
        FImageWidth = width - left - right;
        Resize();
    });
}

void TFrameImage::SetVerticalMargins(uint32_t top, uint32_t bottom, const char* where)
{
    Guarded(where, [&] {
        if (top == FTopMargin && bottom == FBottomMargin)
            return;
        const auto height = static_cast<uint32_t>(TControl::GetHeight());
        if (height < Sum(top, bottom))
            ORV_THROW(EInvalidOperation, kHeightTooSmall);
        FTopMargin = top;
        FBottomMargin = bottom;
        FImageHeight = height - top - bottom;
        Resize();
    });
}

void TFrameImage::SetLeftMargin(uint32_t Value)
{
    SetHorizontalMargins(Value, FRightMargin, "TFrameImage.SetLeftMargin");
}

void TFrameImage::SetRightMargin(uint32_t Value)
{
    SetHorizontalMargins(FLeftMargin, Value, "TFrameImage.SetRightMargin");
}

void TFrameImage::SetTopMargin(uint32_t Value)
{
    SetVerticalMargins(Value, FBottomMargin, "TFrameImage.SetTopMargin");
}

void TFrameImage::SetBottomMargin(uint32_t Value)
{
    SetVerticalMargins(FTopMargin, Value, "TFrameImage.SetBottomMargin");
}

void TFrameImage::PictureChanged(TObject*)
{
    Guarded("TFrameImage.PictureChanged", [&] {
        if (!FDrawing)
            Invalidate();
    });
}

void TFrameImage::Resize()
{
    Guarded("TFrameImage.Resize", [&] {
        if (static_cast<uint64_t>(TControl::GetWidth()) < Sum(FLeftMargin, FRightMargin))
            SetWidth(FLeftMargin + FRightMargin);
        FPicture->SetWidth(TControl::GetWidth() - PlatformSize(Sum(FLeftMargin, FRightMargin)));
        FImageWidth = static_cast<uint32_t>(FPicture->GetWidth());
        if (static_cast<uint64_t>(TControl::GetHeight()) < Sum(FTopMargin, FBottomMargin))
            SetHeight(FTopMargin + FBottomMargin);
        FPicture->SetHeight(TControl::GetHeight() - PlatformSize(Sum(FTopMargin, FBottomMargin)));
        FImageHeight = static_cast<uint32_t>(FPicture->GetHeight());

        const int w = TControl::GetWidth();
        const int h = TControl::GetHeight();
        FFramePicture->SetSize(w, h);
        TCanvas* frame = FFramePicture->GetCanvas();
        frame->GetPen()->SetColor(FFramePenColor);
        frame->GetBrush()->SetColor(FFrameBrushColor);
        frame->Rectangle(0, 0, w, h);
        Clear();
    });
}

void TFrameImage::Paint()
{
    Guarded("TFrameImage.Paint", [&] {
        if (!GetControlStyle().Contains(csOpaque))
            SetControlStyle(GetControlStyle() << csOpaque);
        const bool drawing = FDrawing;
        FDrawing = true;
        const auto restore = qScopeGuard([&] { FDrawing = drawing; });
        if (!FPreventPaint) {
            // The frame shows only in the margins: copy those strips of it, then the
            // image once, straight onto the control.
            TCanvas* canvas = TGraphicControl::GetCanvas();
            TCanvas* frame = FFramePicture->GetCanvas();
            const int w = FFramePicture->GetWidth();
            const int h = FFramePicture->GetHeight();
            const int left = std::min(PlatformSize(FLeftMargin), w);
            const int top = std::min(PlatformSize(FTopMargin), h);
            const int right = std::max(w - PlatformSize(FRightMargin), left);
            const int bottom = std::max(h - PlatformSize(FBottomMargin), top);
            for (const TRect& strip : {Rect(0, 0, w, top), Rect(0, bottom, w, h), Rect(0, top, left, bottom),
                                       Rect(right, top, w, bottom)})
                canvas->CopyRect(strip, frame, strip);
            canvas->Draw(PlatformSize(FLeftMargin), PlatformSize(FTopMargin), FPicture.get());
        }
    });
}

// A control that shows an off-screen image inside a frame. Clients draw on the image's
// canvas (GetCanvas, image coordinates) at any time; the control shows the result at
// its next paint. Around the image lies a margin on each side; margin and frame line
// are drawn by the control.
//
// Every operation logs its own failures (location "TFrameImage." and the operation)
// and never raises. A size or margin that leaves no room for the margins is refused,
// logged, and changes nothing. Every accepted size or margin change blanks the image.
#pragma once

#include "vcl/controls.h"

#include <cstdint>
#include <memory>

class TFrameImage : public vcl::TGraphicControl {
public:
    explicit TFrameImage(QWidget* AOwner);
    ~TFrameImage() override;

    // The canvas of the image bitmap; null when it cannot be had.
    vcl::TCanvas* GetCanvas();
    // The image bitmap itself.
    vcl::TBitmap* GetGraphic() const { return FPicture.get(); }

    // Between the two no paint work is done; EndUpdate repaints at once.
    void BeginUpdate();
    void EndUpdate();
    // Fills the image with its canvas' brush colour.
    void Clear();

    uint32_t GetWidth();
    uint32_t GetHeight();
    void SetWidth(uint32_t Value);
    void SetHeight(uint32_t Value);
    uint32_t GetLeftMargin() const { return FLeftMargin; }
    uint32_t GetRightMargin() const { return FRightMargin; }
    uint32_t GetTopMargin() const { return FTopMargin; }
    uint32_t GetBottomMargin() const { return FBottomMargin; }
    void SetLeftMargin(uint32_t Value);
    void SetRightMargin(uint32_t Value);
    void SetTopMargin(uint32_t Value);
    void SetBottomMargin(uint32_t Value);
    uint32_t GetImageWidth() const { return FImageWidth; }
    uint32_t GetImageHeight() const { return FImageHeight; }
    // The frame's colours; a change shows from the next resize on.
    vcl::TColor GetFrameBrushColor() const { return FFrameBrushColor; }
    void SetFrameBrushColor(vcl::TColor c) { FFrameBrushColor = c; }
    vcl::TColor GetFramePenColor() const { return FFramePenColor; }
    void SetFramePenColor(vcl::TColor c) { FFramePenColor = c; }

    // The image bitmap's change event: schedules a repaint unless painting.
    void PictureChanged(vcl::TObject* Sender);

protected:
    void Paint() override;
    void Resize() override;

private:
    void SetHorizontalMargins(uint32_t left, uint32_t right, const char* where);
    void SetVerticalMargins(uint32_t top, uint32_t bottom, const char* where);

    std::unique_ptr<vcl::TBitmap> FPicture;
    uint32_t FImageWidth = 0;
    uint32_t FImageHeight = 0;
    uint32_t FLeftMargin = 0;
    uint32_t FRightMargin = 0;
    uint32_t FTopMargin = 0;
    uint32_t FBottomMargin = 0;
    std::unique_ptr<vcl::TBitmap> FFramePicture;
    vcl::TColor FFrameBrushColor = vcl::clWhite;
    vcl::TColor FFramePenColor = vcl::clBlack;
    bool FDrawing = false;
    bool FPreventPaint = false;
};

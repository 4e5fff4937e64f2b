// Colours, pens, brushes, fonts, canvases and bitmaps.
//
// A TCanvas draws with the pixel conventions of the original platform: a line
// leaves out its end pixel, rectangles and ellipses cover their bounding box less
// its right column and bottom row, and a pen in pmXor mode inverts what it crosses
// so that drawing the same figure twice restores the picture. Drawing is aliased.
// A bitmap's canvas keeps one QPainter for a whole drawing pass; the pass ends when
// the bitmap's image is needed as a whole (drawn elsewhere, resized, read by Image()).
#pragma once

#include "vcl/system.h"
#include "vcl/types.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace vcl {

// $00BBGGRR, or a system colour ($FF0000nn), or clNone / clDefault.
enum TColor : int32_t {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clOlive = 0x008080,
    clNavy = 0x800000,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clGray = 0x808080,
    clSilver = 0xC0C0C0,
    clRed = 0x0000FF,
    clLime = 0x00FF00,
    clYellow = 0x00FFFF,
    clBlue = 0xFF0000,
    clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00,
    clWhite = 0xFFFFFF,
    clLtGray = 0xC0C0C0,
    clDkGray = 0x808080,
    clMoneyGreen = 0xC0DCC0,
    clSkyBlue = 0xF0CAA6,
    clCream = 0xF0FBFF,
    clMedGray = 0xA4A0A0,

    clScrollBar = static_cast<int32_t>(0xFF000000),
    clBackground = static_cast<int32_t>(0xFF000001),
    clActiveCaption = static_cast<int32_t>(0xFF000002),
    clInactiveCaption = static_cast<int32_t>(0xFF000003),
    clMenu = static_cast<int32_t>(0xFF000004),
    clWindow = static_cast<int32_t>(0xFF000005),
    clWindowFrame = static_cast<int32_t>(0xFF000006),
    clMenuText = static_cast<int32_t>(0xFF000007),
    clWindowText = static_cast<int32_t>(0xFF000008),
    clCaptionText = static_cast<int32_t>(0xFF000009),
    clHighlight = static_cast<int32_t>(0xFF00000D),
    clHighlightText = static_cast<int32_t>(0xFF00000E),
    clBtnFace = static_cast<int32_t>(0xFF00000F),
    clBtnShadow = static_cast<int32_t>(0xFF000010),
    clGrayText = static_cast<int32_t>(0xFF000011),
    clBtnText = static_cast<int32_t>(0xFF000012),
    clBtnHighlight = static_cast<int32_t>(0xFF000014),
    clInfoText = static_cast<int32_t>(0xFF000017),
    clInfoBk = static_cast<int32_t>(0xFF000018),

    clNone = 0x1FFFFFFF,
    clDefault = 0x20000000,
};

constexpr TColor RGBToColor(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// The $00BBGGRR value of a colour, system colours resolved through the
// application's palette.
TColor ColorToRGB(TColor color);
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);

enum TPenMode {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;

// Base of TPen, TBrush and TFont: OnChange fires after every change.
class TGraphicsObject : public TPersistent {
public:
    TNotifyEvent OnChange;

protected:
    void Changed() { Fire(OnChange, this); }
    // Assigns v to field and fires OnChange when the value differs.
    template <class T>
    void Change(T& field, const T& v)
    {
        if (v != field) {
            field = v;
            Changed();
        }
    }
};

class TPen : public TGraphicsObject {
public:
    TColor GetColor() const { return FColor; }
    void SetColor(TColor v);
    int GetWidth() const { return FWidth; }
    void SetWidth(int v);
    TPenStyle GetStyle() const { return FStyle; }
    void SetStyle(TPenStyle v);
    TPenMode GetMode() const { return FMode; }
    void SetMode(TPenMode v);
    void Assign(const TPen& other);

private:
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
};

class TBrush : public TGraphicsObject {
public:
    TColor GetColor() const { return FColor; }
    void SetColor(TColor v);
    TBrushStyle GetStyle() const { return FStyle; }
    void SetStyle(TBrushStyle v);
    void Assign(const TBrush& other);

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

// Height in pixels (negative: the character height without internal leading, as
// the original platform counts it); Size in points at 96 pixels per inch.
class TFont : public TGraphicsObject {
public:
    static constexpr int PixelsPerInch = 96;

    String GetName() const { return FName; }
    void SetName(const String& v);
    int GetHeight() const { return FHeight; }
    void SetHeight(int v);
    int GetSize() const;
    void SetSize(int points);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor v);
    TFontStyles GetStyle() const { return FStyle; }
    void SetStyle(TFontStyles v);
    void Assign(const TFont& other);
    QFont ToQFont() const;

private:
    String FName = QStringLiteral("Sans Serif");
    int FHeight = -11;
    TColor FColor = clWindowText;
    TFontStyles FStyle;
};

class TBitmap;

// The pixels of a thin line from a to b, b left out, as runs: run(x, y, w, h) for
// each horizontal (h = 1) or vertical (w = 1) run of w x h pixels. The pixels do not
// depend on the direction of the line.
template <class Run>
void ThinSegmentRuns(TPoint a, TPoint b, Run&& run)
{
    const int dx = b.X - a.X;
    const int dy = b.Y - a.Y;
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    const int sx = dx > 0 ? 1 : -1;
    const int sy = dy > 0 ? 1 : -1;
    if (ax == 0 && ay == 0)
        return;
    if (ay == 0) {
        run(sx > 0 ? a.X : b.X + 1, a.Y, ax, 1);
        return;
    }
    if (ax == 0) {
        run(a.X, sy > 0 ? a.Y : b.Y + 1, 1, ay);
        return;
    }
    if (ax >= ay) {
        // x-major: horizontal runs
        int d = 2 * ay - ax;
        int x = a.X, y = a.Y, runStart = a.X;
        for (int i = 0; i < ax; ++i) {
            const int next = x + sx;
            if (d > 0 || i == ax - 1) {
                const int lo = std::min(runStart, x), hi = std::max(runStart, x);
                run(lo, y, hi - lo + 1, 1);
                runStart = next;
            }
            if (d > 0) {
                y += sy;
                d -= 2 * ax;
            }
            d += 2 * ay;
            x = next;
        }
    } else if (ax == 1) {
        // One step across, halfway down: the runs the loop below gives, at once.
        const int half = ay / 2;
        run(a.X, sy > 0 ? a.Y : a.Y - half, 1, half + 1);
        if (half < ay - 1)
            run(a.X + sx, sy > 0 ? a.Y + half + 1 : a.Y - (ay - 1), 1, ay - 1 - half);
    } else {
        int d = 2 * ax - ay;
        int x = a.X, y = a.Y, runStart = a.Y;
        for (int i = 0; i < ay; ++i) {
            const int next = y + sy;
            if (d > 0 || i == ay - 1) {
                const int lo = std::min(runStart, y), hi = std::max(runStart, y);
                run(x, lo, 1, hi - lo + 1);
                runStart = next;
            }
            if (d > 0) {
                x += sx;
                d -= 2 * ay;
            }
            d += 2 * ax;
            y = next;
        }
    }
}

// Writes ink into the pixels of the w x h pixels at (x, y) that lie inside a picture of
// width x height pixels whose row y starts at rows + y * stride.
inline void FillPixels(uint32_t* rows, ptrdiff_t stride, int width, int height, int x, int y, int w, int h,
                       uint32_t ink)
{
    // In 64 bits: the ends of a run far outside must not wrap around.
    const auto x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + w, width);
    const auto y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t{y} + h, height);
    for (int64_t row = y0; row < y1; ++row)
        std::fill(rows + row * stride + x0, rows + row * stride + std::max(x0, x1), ink);
}

// Writes ink into the pixels of a thin line from a to b, b left out, that lie inside a
// picture of width x height pixels whose row y starts at rows + y * stride: the
// pixels that a canvas' thin solid pen in copy mode draws.
void PlotThinSegment(uint32_t* rows, ptrdiff_t stride, int width, int height, TPoint a, TPoint b, uint32_t ink);

class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Drawing code changes the canvas's tools through the non-const getters.
    const TPen* GetPen() const { return FPen.get(); }
    TPen* GetPen() { return FPen.get(); }
    const TBrush* GetBrush() const { return FBrush.get(); }
    TBrush* GetBrush() { return FBrush.get(); }
    const TFont* GetFont() const { return FFont.get(); }
    TFont* GetFont() { return FFont.get(); }
    TPoint GetPenPos() const { return FPenPos; }
    void SetPenPos(TPoint p) { FPenPos = p; }

    void MoveTo(int X, int Y);
    // A line from the pen position to (X, Y), end pixel left out; the pen moves there.
    void LineTo(int X, int Y);
    // Lines through the points; the last point is left out, the pen does not move.
    void Polyline(std::span<const TPoint> points);
    // Outline with the pen, inside with the brush; covers X1..X2-1, Y1..Y2-1.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int X1, int Y1, int X2, int Y2);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    // Fills the rectangle with the brush, whatever the pen mode.
    void FillRect(const TRect& r);
    // Text with its top-left corner at (X, Y) in the font's colour, on the brush
    // colour unless the brush is clear; the pen moves to the end of the text.
    void TextOut(int X, int Y, const String& text);
    int TextWidth(const String& text) const;
    int TextHeight(const String& text) const;
    // Copies the bitmap with its top-left corner at (X, Y).
    void Draw(int X, int Y, TBitmap* graphic);
    // Copies the part Source of Canvas' picture into Dest of this one, scaled where the
    // two differ in size; nothing happens where Canvas has no picture to read.
    void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);

    // A pixel's colour (-1 outside the picture or where it cannot be read).
    TColor GetPixel(int X, int Y);
    // Sets one pixel, whatever the pen mode; outside the picture nothing happens.
    void SetPixel(int X, int Y, TColor color);

    class PixelRef {
    public:
        PixelRef(TCanvas& c, int x, int y) : c_(c), x_(x), y_(y) {}
        operator TColor() const { return c_.GetPixel(x_, y_); }
        PixelRef& operator=(TColor color)
        {
            c_.SetPixel(x_, y_, color);
            return *this;
        }

    private:
        TCanvas& c_;
        int x_, y_;
    };
    PixelRef Pixels(int X, int Y) { return PixelRef(*this, X, Y); }

    TNotifyEvent OnChange;

protected:
    // The painter of the current drawing pass, begun when needed; null when the
    // canvas cannot draw now.
    virtual QPainter* Painter() = 0;
    // The image behind the canvas for reading pixels, or null.
    virtual const QImage* PixelSource() { return nullptr; }
    // The picture that the painter draws on, to write opaque pixels into directly,
    // or null where that is not possible.
    virtual QImage* PixelTarget() { return nullptr; }
    // A new painter was begun: forget what was set on the old one.
    void PainterBegun() { FModeSet = false; }
    void Changed() { Fire(OnChange, this); }

private:
    void SetMode(QPainter& p, QPainter::CompositionMode mode);
    QPainter::CompositionMode PenComposition() const;
    bool ThinSolidPen() const;
    QPen QtPen() const;
    QBrush QtBrush() const;
    void Segment(QPainter& p, TPoint a, TPoint b);

    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TFont> FFont;
    TPoint FPenPos;
    QColor FPenColor;
    bool FModeSet = false;
    QPainter::CompositionMode FMode = QPainter::CompositionMode_SourceOver;
};

// An off-screen picture of Width x Height pixels (32 bits, opaque). A new bitmap
// and the part added by growing it are white; growing or shrinking keeps the
// overlapping part of the picture.
class TBitmap : public TPersistent {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int GetWidth() const { return FWidth; }
    int GetHeight() const { return FHeight; }
    void SetWidth(int w) { SetSize(w, FHeight); }
    void SetHeight(int h) { SetSize(FWidth, h); }
    // Throws EOutOfResources when the picture cannot be allocated.
    void SetSize(int w, int h);
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TCanvas* GetCanvas() const;

    // The picture, after ending the canvas' drawing pass.
    const QImage& Image();

    // The pixels of row Row (Width values, $00RRGGBB in the low three bytes) to read
    // and write in place, between drawing on the canvas as well. Writing fires no
    // OnChange. A row outside the picture throws EInvalidOperation.
    uint32_t* ScanLine(int Row);

    // Fires after every change of the picture (drawing on its canvas, resizing).
    TNotifyEvent OnChange;

private:
    class BitmapCanvas;
    friend class BitmapCanvas;
    void Changed() { Fire(OnChange, this); }

    int FWidth = 0;
    int FHeight = 0;
    QImage FImage;
    std::unique_ptr<BitmapCanvas> FCanvas;
};

} // namespace vcl

#include "vcl/graphics.h"

#include "utils/throw.h"
#include "vcl/sysutils.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vcl {

// --- colours -----------------------------------------------------------------------

namespace {

constexpr uint32_t kSystemFlag = 0xFF000000u;

struct SystemColour {
    TColor color;
    QPalette::ColorRole role;
    TColor fallback; // when no application palette exists yet
    // Grey text is the palette's disabled text; every other colour is an active one.
    QPalette::ColorGroup group = QPalette::Active;
};

constexpr SystemColour kSystemColours[] = {
    {clScrollBar, QPalette::Button, static_cast<TColor>(0xC8C8C8)},
    {clBackground, QPalette::Window, clBlack},
    {clActiveCaption, QPalette::Highlight, static_cast<TColor>(0xD1B499)},
    {clInactiveCaption, QPalette::Window, static_cast<TColor>(0xDBCDBF)},
    {clMenu, QPalette::Window, static_cast<TColor>(0xF0F0F0)},
    {clWindow, QPalette::Base, clWhite},
    {clWindowFrame, QPalette::Shadow, static_cast<TColor>(0x646464)},
    {clMenuText, QPalette::WindowText, clBlack},
    {clWindowText, QPalette::Text, clBlack},
    {clCaptionText, QPalette::HighlightedText, clBlack},
    {clHighlight, QPalette::Highlight, static_cast<TColor>(0xD77800)},
    {clHighlightText, QPalette::HighlightedText, clWhite},
    {clBtnFace, QPalette::Button, static_cast<TColor>(0xF0F0F0)},
    {clBtnShadow, QPalette::Mid, static_cast<TColor>(0xA0A0A0)},
    {clGrayText, QPalette::Text, static_cast<TColor>(0x6D6D6D), QPalette::Disabled},
    {clBtnText, QPalette::ButtonText, clBlack},
    {clBtnHighlight, QPalette::Light, clWhite},
    {clInfoText, QPalette::ToolTipText, clBlack},
    {clInfoBk, QPalette::ToolTipBase, static_cast<TColor>(0xE1FFFF)},
};

} // namespace

TColor ColorToRGB(TColor color)
{
    const auto bits = static_cast<uint32_t>(color);
    if ((bits & kSystemFlag) == kSystemFlag) {
        for (const SystemColour& s : kSystemColours) {
            if (s.color != color)
                continue;
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                return QColorToColor(QGuiApplication::palette().color(s.group, s.role));
            return s.fallback;
        }
        return clBlack;
    }
    if (color == clNone)
        return clWhite;
    if (color == clDefault)
        return clBlack;
    return static_cast<TColor>(bits & 0x00FFFFFFu);
}

QColor ColorToQColor(TColor color)
{
    const auto v = static_cast<uint32_t>(ColorToRGB(color));
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& color)
{
    return RGBToColor(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                      static_cast<uint8_t>(color.blue()));
}

// --- pens, brushes, fonts --------------------------------------------------------------

void TPen::SetColor(TColor v)
{
    Change(FColor, v);
}

void TPen::SetWidth(int v)
{
    Change(FWidth, std::max(v, 0));
}

void TPen::SetStyle(TPenStyle v)
{
    Change(FStyle, v);
}

void TPen::SetMode(TPenMode v)
{
    Change(FMode, v);
}

void TPen::Assign(const TPen& other)
{
    FColor = other.FColor;
    FWidth = other.FWidth;
    FStyle = other.FStyle;
    FMode = other.FMode;
    Changed();
}

void TBrush::SetColor(TColor v)
{
    Change(FColor, v);
}

void TBrush::SetStyle(TBrushStyle v)
{
    Change(FStyle, v);
}

void TBrush::Assign(const TBrush& other)
{
    FColor = other.FColor;
    FStyle = other.FStyle;
    Changed();
}

void TFont::SetName(const String& v)
{
    Change(FName, v);
}

void TFont::SetHeight(int v)
{
    Change(FHeight, v);
}

int TFont::GetSize() const
{
    return static_cast<int>(std::lround(-FHeight * 72.0 / PixelsPerInch));
}

void TFont::SetSize(int points)
{
    SetHeight(-static_cast<int>(std::lround(points * static_cast<double>(PixelsPerInch) / 72.0)));
}

void TFont::SetColor(TColor v)
{
    Change(FColor, v);
}

void TFont::SetStyle(TFontStyles v)
{
    Change(FStyle, v);
}

void TFont::Assign(const TFont& other)
{
    FName = other.FName;
    FHeight = other.FHeight;
    FColor = other.FColor;
    FStyle = other.FStyle;
    Changed();
}

QFont TFont::ToQFont() const
{
    QFont f(FName);
    f.setPixelSize(std::max(1, std::abs(FHeight)));
    f.setBold(FStyle.Contains(fsBold));
    f.setItalic(FStyle.Contains(fsItalic));
    f.setUnderline(FStyle.Contains(fsUnderline));
    f.setStrikeOut(FStyle.Contains(fsStrikeOut));
    return f;
}

// --- canvas ---------------------------------------------------------------------

TCanvas::TCanvas()
    : FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()), FFont(std::make_unique<TFont>())
{
    FPenColor = ColorToQColor(FPen->GetColor());
    FPen->OnChange = [this](TObject*) { FPenColor = ColorToQColor(FPen->GetColor()); };
}

TCanvas::~TCanvas() = default;

QPainter::CompositionMode TCanvas::PenComposition() const
{
    switch (FPen->GetMode()) {
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmNop: return QPainter::CompositionMode_Destination;
    case pmBlack:
    case pmWhite:
    case pmCopy: break;
    }
    return QPainter::CompositionMode_SourceOver;
}

void TCanvas::SetMode(QPainter& p, QPainter::CompositionMode mode)
{
    if (!FModeSet || FMode != mode) {
        p.setCompositionMode(mode);
        FMode = mode;
        FModeSet = true;
    }
}

bool TCanvas::ThinSolidPen() const
{
    return FPen->GetWidth() <= 1 && (FPen->GetStyle() == psSolid || FPen->GetStyle() == psInsideFrame);
}

QPen TCanvas::QtPen() const
{
    if (FPen->GetStyle() == psClear)
        return QPen(Qt::NoPen);
    QColor c = FPenColor;
    if (FPen->GetMode() == pmBlack)
        c = Qt::black;
    else if (FPen->GetMode() == pmWhite)
        c = Qt::white;
    QPen pen(c);
    pen.setWidth(std::max(1, FPen->GetWidth()));
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    switch (FPen->GetStyle()) {
    case psDash: pen.setStyle(Qt::DashLine); break;
    case psDot: pen.setStyle(Qt::DotLine); break;
    case psDashDot: pen.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}

QBrush TCanvas::QtBrush() const
{
    const QColor c = ColorToQColor(FBrush->GetColor());
    switch (FBrush->GetStyle()) {
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: return QBrush(c, Qt::HorPattern);
    case bsVertical: return QBrush(c, Qt::VerPattern);
    case bsFDiagonal: return QBrush(c, Qt::FDiagPattern);
    case bsBDiagonal: return QBrush(c, Qt::BDiagPattern);
    case bsCross: return QBrush(c, Qt::CrossPattern);
    case bsDiagCross: return QBrush(c, Qt::DiagCrossPattern);
    case bsSolid: break;
    }
    return QBrush(c);
}

void PlotThinSegment(uint32_t* rows, ptrdiff_t stride, int width, int height, TPoint a, TPoint b, uint32_t ink)
{
    ThinSegmentRuns(a, b, [&](int x, int y, int w, int h) { FillPixels(rows, stride, width, height, x, y, w, h, ink); });
}

// One line from a to b without b. A thin solid pen is rasterised here as runs of
// pixels, so that the pixels and the left-out end do not depend on the direction.
// Where the runs would only overwrite pixels (an opaque copy onto a picture of our
// own, without clipping or transformation) they are written straight into it, which
// gives the same pixels at a fraction of the cost of the painter's call per run.
void TCanvas::Segment(QPainter& p, TPoint a, TPoint b)
{
    if (a == b || FPen->GetStyle() == psClear)
        return;
    const QPainter::CompositionMode mode = PenComposition();
    SetMode(p, mode);
    if (!ThinSolidPen()) {
        p.setPen(QtPen());
        p.drawLine(a.X, a.Y, b.X, b.Y);
        return;
    }
    QColor c = FPenColor;
    if (FPen->GetMode() == pmBlack)
        c = Qt::black;
    else if (FPen->GetMode() == pmWhite)
        c = Qt::white;
    QImage* target = nullptr;
    if (mode == QPainter::CompositionMode_SourceOver && c.alpha() == 255 && !p.hasClipping() &&
        p.transform().type() == QTransform::TxNone)
        target = PixelTarget();
    if (target) {
        PlotThinSegment(reinterpret_cast<uint32_t*>(target->bits()), target->bytesPerLine() / 4, target->width(),
                        target->height(), a, b, c.rgba());
        return;
    }
    ThinSegmentRuns(a, b, [&](int x, int y, int w, int h) { p.fillRect(x, y, w, h, c); });
}

void TCanvas::MoveTo(int X, int Y)
{
    FPenPos = Point(X, Y);
}

void TCanvas::LineTo(int X, int Y)
{
    if (QPainter* p = Painter())
        Segment(*p, FPenPos, Point(X, Y));
    FPenPos = Point(X, Y);
    Changed();
}

void TCanvas::Polyline(std::span<const TPoint> points)
{
    QPainter* p = Painter();
    if (!p || points.size() < 2)
        return;
    if (ThinSolidPen() || FPen->GetStyle() == psClear) {
        for (size_t i = 1; i < points.size(); ++i)
            Segment(*p, points[i - 1], points[i]);
    } else {
        SetMode(*p, PenComposition());
        p->setPen(QtPen());
        QPolygon poly;
        poly.reserve(static_cast<int>(points.size()));
        for (const TPoint& pt : points)
            poly << QPoint(pt.X, pt.Y);
        p->drawPolyline(poly);
    }
    Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
    QPainter* p = Painter();
    if (!p || X2 == X1 || Y2 == Y1)
        return;
    SetMode(*p, PenComposition());
    const bool pen = FPen->GetStyle() != psClear;
    if (FBrush->GetStyle() != bsClear) {
        const QRect inner = pen ? QRect(QPoint(X1 + 1, Y1 + 1), QPoint(X2 - 2, Y2 - 2))
                                : QRect(QPoint(X1, Y1), QPoint(X2 - 1, Y2 - 1));
        if (inner.isValid())
            p->fillRect(inner, QtBrush());
    }
    if (!pen) {
    } else if (ThinSolidPen()) {
        const QColor c = FPen->GetMode() == pmBlack ? QColor(Qt::black)
                       : FPen->GetMode() == pmWhite ? QColor(Qt::white) : FPenColor;
        const int w = X2 - X1, h = Y2 - Y1;
        p->fillRect(X1, Y1, w, 1, c);
        if (h > 1)
            p->fillRect(X1, Y2 - 1, w, 1, c);
        if (h > 2) {
            p->fillRect(X1, Y1 + 1, 1, h - 2, c);
            if (w > 1)
                p->fillRect(X2 - 1, Y1 + 1, 1, h - 2, c);
        }
    } else {
        p->setPen(QtPen());
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
    }
    Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
    QPainter* p = Painter();
    if (!p || X2 == X1 || Y2 == Y1)
        return;
    SetMode(*p, PenComposition());
    p->setPen(QtPen());
    p->setBrush(QtBrush());
    p->drawEllipse(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
    Changed();
}

void TCanvas::FillRect(const TRect& r)
{
    QPainter* p = Painter();
    if (!p || FBrush->GetStyle() == bsClear)
        return;
    const QRect rect(r.Left, r.Top, r.Width(), r.Height());
    if (rect.isEmpty())
        return;
    SetMode(*p, QPainter::CompositionMode_SourceOver);
    p->fillRect(rect, QtBrush());
    Changed();
}

void TCanvas::TextOut(int X, int Y, const String& text)
{
    const int width = TextWidth(text);
    if (QPainter* p = Painter()) {
        const QFont font = FFont->ToQFont();
        const QFontMetrics fm(font);
        SetMode(*p, QPainter::CompositionMode_SourceOver);
        if (FBrush->GetStyle() != bsClear)
            p->fillRect(X, Y, width, fm.height(), ColorToQColor(FBrush->GetColor()));
        p->setFont(font);
        p->setPen(ColorToQColor(FFont->GetColor()));
        p->drawText(X, Y + fm.ascent(), text);
    }
    FPenPos = Point(X + width, Y);
    Changed();
}

int TCanvas::TextWidth(const String& text) const
{
    return QFontMetrics(FFont->ToQFont()).horizontalAdvance(text);
}

int TCanvas::TextHeight(const String& /*text*/) const
{
    return QFontMetrics(FFont->ToQFont()).height();
}

void TCanvas::Draw(int X, int Y, TBitmap* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    const QImage source = graphic->Image(); // shares the data; ends that bitmap's pass
    QPainter* p = Painter();
    if (!p)
        return;
    SetMode(*p, QPainter::CompositionMode_SourceOver);
    p->drawImage(X, Y, source);
    Changed();
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source)
{
    const QRect dest(Dest.Left, Dest.Top, Dest.Width(), Dest.Height());
    const QRect source(Source.Left, Source.Top, Source.Width(), Source.Height());
    if (!Canvas || dest.isEmpty() || source.isEmpty())
        return;
    const QImage* image = Canvas->PixelSource();
    if (!image || image->isNull())
        return;
    QPainter* p = Painter();
    if (!p)
        return;
    SetMode(*p, QPainter::CompositionMode_SourceOver);
    p->drawImage(dest, *image, source);
    Changed();
}

TColor TCanvas::GetPixel(int X, int Y)
{
    const QImage* image = PixelSource();
    if (!image || !image->valid(X, Y))
        return static_cast<TColor>(-1);
    return QColorToColor(QColor::fromRgb(image->pixel(X, Y)));
}

void TCanvas::SetPixel(int X, int Y, TColor color)
{
    QPainter* p = Painter();
    if (!p)
        return;
    if (const QImage* image = PixelSource(); image && !image->valid(X, Y))
        return;
    SetMode(*p, QPainter::CompositionMode_Source);
    p->fillRect(X, Y, 1, 1, ColorToQColor(color));
    Changed();
}

// --- bitmap ---------------------------------------------------------------------------

class TBitmap::BitmapCanvas : public TCanvas {
public:
    explicit BitmapCanvas(TBitmap& owner) : owner_(owner) {}
    ~BitmapCanvas() override { EndPass(); }

    void EndPass()
    {
        if (painter_.isActive())
            painter_.end();
    }

protected:
    QPainter* Painter() override
    {
        if (painter_.isActive())
            return &painter_;
        if (owner_.FImage.isNull() || !painter_.begin(&owner_.FImage))
            return nullptr;
        painter_.setRenderHint(QPainter::Antialiasing, false);
        PainterBegun();
        return &painter_;
    }
    const QImage* PixelSource() override { return &owner_.FImage; }
    // Only while the painter's picture is the bitmap's own: writing into a shared
    // one would detach it from the painter.
    QImage* PixelTarget() override
    {
        QImage& image = owner_.FImage;
        return image.isDetached() && image.format() == QImage::Format_RGB32 ? &image : nullptr;
    }

private:
    TBitmap& owner_;
    QPainter painter_;
};

TBitmap::TBitmap() : FCanvas(std::make_unique<BitmapCanvas>(*this))
{
    FCanvas->OnChange = [this](TObject*) { Changed(); };
}

TBitmap::~TBitmap()
{
    FCanvas.reset(); // ends the painter before the image goes
}

TCanvas* TBitmap::GetCanvas() const
{
    return FCanvas.get();
}

const QImage& TBitmap::Image()
{
    FCanvas->EndPass();
    return FImage;
}

uint32_t* TBitmap::ScanLine(int Row)
{
    if (Row < 0 || Row >= FHeight)
        ORV_THROW(EInvalidOperation, "Scan line index out of range");
    // A painter must never go on drawing into a copy that the picture no longer is.
    if (!FImage.isDetached())
        FCanvas->EndPass();
    return reinterpret_cast<uint32_t*>(FImage.scanLine(Row));
}

void TBitmap::SetSize(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == FWidth && h == FHeight)
        return;
    FCanvas->EndPass();
    QImage image;
    if (w > 0 && h > 0) {
        image = QImage(w, h, QImage::Format_RGB32);
        if (image.isNull())
            ORV_THROW(EOutOfResources, "Out of system resources");
        image.fill(Qt::white);
        if (!FImage.isNull()) {
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, FImage);
        }
    }
    FImage = std::move(image);
    FWidth = w;
    FHeight = h;
    Changed();
}

} // namespace vcl

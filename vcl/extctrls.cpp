#include "vcl/extctrls.h"

namespace vcl {

void DrawBevel(TCanvas* canvas, int w, int h, bool raised)
{
    TPen* pen = canvas->GetPen();
    pen->SetMode(pmCopy);
    pen->SetStyle(psSolid);
    pen->SetWidth(1);
    pen->SetColor(raised ? clBtnHighlight : clBtnShadow);
    canvas->MoveTo(0, h - 1);
    canvas->LineTo(0, 0);
    canvas->LineTo(w - 1, 0);
    pen->SetColor(raised ? clBtnShadow : clBtnHighlight);
    canvas->LineTo(w - 1, h - 1);
    canvas->LineTo(-1, h - 1);
}

String WithoutAccelerator(const String& caption)
{
    String s = caption;
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(u'&');
    s.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return s;
}

TPanel::TPanel(QWidget* AOwner) : TCustomControl(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
    setContentsMargins(1, 1, 1, 1);
    SetBounds(GetLeft(), GetTop(), 185, 41);
}

void TPanel::SetCaption(const String& caption)
{
    FCaption = caption;
    update();
}

void TPanel::SetBevelOuter(TBevelCut bevel)
{
    FBevelOuter = bevel;
    const int m = bevel == bvNone ? 0 : 1;
    setContentsMargins(m, m, m, m);
    Realign(this);
    update();
}

void TPanel::Paint()
{
    TCanvas* canvas = GetCanvas();
    if (FBevelOuter != bvNone)
        DrawBevel(canvas, GetWidth(), GetHeight(), FBevelOuter == bvRaised);
    if (!FCaption.isEmpty()) {
        canvas->GetFont()->Assign(*GetFont());
        canvas->GetBrush()->SetStyle(bsClear);
        const String text = WithoutAccelerator(FCaption);
        canvas->TextOut((GetWidth() - canvas->TextWidth(text)) / 2, (GetHeight() - canvas->TextHeight(text)) / 2,
                        text);
    }
}

TGroupBox::TGroupBox(QWidget* AOwner) : TCustomControl(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
    setContentsMargins(2, 15, 2, 2);
    SetBounds(GetLeft(), GetTop(), 185, 105);
}

void TGroupBox::SetCaption(const String& caption)
{
    FCaption = caption;
    update();
}

void TGroupBox::Paint()
{
    TCanvas* canvas = GetCanvas();
    canvas->GetFont()->Assign(*GetFont());
    const String text = WithoutAccelerator(FCaption);
    const int th = canvas->TextHeight(QStringLiteral("0"));
    TPen* pen = canvas->GetPen();
    pen->SetMode(pmCopy);
    pen->SetWidth(1);
    pen->SetColor(clBtnShadow);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->Rectangle(0, th / 2, GetWidth(), GetHeight());
    if (!text.isEmpty()) {
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(GetColor());
        canvas->TextOut(8, 0, text);
    }
}

TLabel::TLabel(QWidget* AOwner) : TGraphicControl(AOwner)
{
    const TNotifyEvent fontChanged = GetFont()->OnChange;
    GetFont()->OnChange = [this, fontChanged](TObject* Sender) {
        Fire(fontChanged, Sender);
        AdjustSize();
    };
    AdjustSize();
}

void TLabel::SetCaption(const String& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    AdjustSize();
    update();
}

void TLabel::SetAutoSize(bool v)
{
    FAutoSize = v;
    AdjustSize();
}

void TLabel::AdjustSize()
{
    if (!FAutoSize)
        return;
    TCanvas* canvas = GetCanvas();
    canvas->GetFont()->Assign(*GetFont());
    int w = 0;
    const QStringList lines = FCaption.split(u'\n');
    for (const String& line : lines)
        w = std::max(w, canvas->TextWidth(line));
    SetBounds(GetLeft(), GetTop(), w, canvas->TextHeight(QStringLiteral("0")) * static_cast<int>(lines.size()));
}

void TLabel::Paint()
{
    TCanvas* canvas = GetCanvas();
    canvas->GetFont()->Assign(*GetFont());
    canvas->GetBrush()->SetStyle(bsClear);
    const int th = canvas->TextHeight(QStringLiteral("0"));
    int y = 0;
    for (const String& line : FCaption.split(u'\n')) {
        canvas->TextOut(0, y, line);
        y += th;
    }
}

TImage::TImage(QWidget* AOwner) : TGraphicControl(AOwner) {}

void TImage::SetPicture(const QImage& picture)
{
    FPicture = picture;
    if (AutoSize)
        SetBounds(GetLeft(), GetTop(), picture.width(), picture.height());
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, FPicture);
}

} // namespace vcl

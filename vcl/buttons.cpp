#include "vcl/buttons.h"

#include "vcl/extctrls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include <cstdlib>

namespace vcl {

namespace {

// How far apart two colours look: the sum of their channel differences.
int Distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The caption colour of a disabled button: the palette's grey text, unless the palette
// makes that no fainter on the face than the caption itself (a palette may give its
// disabled texts the active colours); then the colour halfway between caption and face.
TColor DisabledCaption(TColor caption)
{
    const QColor face = ColorToQColor(clBtnFace);
    const QColor text = ColorToQColor(caption);
    if (4 * Distance(ColorToQColor(clGrayText), face) < 3 * Distance(text, face))
        return clGrayText;
    return RGBToColor(static_cast<uint8_t>((text.red() + face.red()) / 2),
                      static_cast<uint8_t>((text.green() + face.green()) / 2),
                      static_cast<uint8_t>((text.blue() + face.blue()) / 2));
}

} // namespace

TSpeedButton::TSpeedButton(QWidget* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(GetLeft(), GetTop(), 23, 22);
}

void TSpeedButton::SetCaption(const String& caption)
{
    FCaption = caption;
    update();
}

void TSpeedButton::SetFlat(bool v)
{
    FFlat = v;
    update();
}

void TSpeedButton::SetDown(bool v)
{
    if (v == FDown)
        return;
    FDown = v;
    if (v && FGroupIndex != 0 && parentWidget()) {
        for (QObject* o : parentWidget()->children())
            if (auto* other = dynamic_cast<TSpeedButton*>(o); other && other != this && other->FGroupIndex == FGroupIndex)
                other->SetDown(false);
    }
    update();
}

void TSpeedButton::Click()
{
    if (FGroupIndex != 0)
        SetDown(true);
    TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        FPressed = true;
        update();
    }
    TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        FPressed = false;
        update();
    }
    TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TSpeedButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    TGraphicControl::changeEvent(event);
}

void TSpeedButton::Paint()
{
    TCanvas* canvas = GetCanvas();
    const int w = GetWidth();
    const int h = GetHeight();
    const bool sunken = FDown || FPressed;
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(clBtnFace);
    canvas->FillRect(Rect(0, 0, w, h));
    DrawBevel(canvas, w, h, !sunken);
    const String text = WithoutAccelerator(FCaption);
    canvas->GetFont()->Assign(*GetFont());
    if (!isEnabled())
        canvas->GetFont()->SetColor(DisabledCaption(GetFont()->GetColor()));
    canvas->GetBrush()->SetStyle(bsClear);
    const int shift = sunken ? 1 : 0;
    canvas->TextOut((w - canvas->TextWidth(text)) / 2 + shift, (h - canvas->TextHeight(text)) / 2 + shift, text);
}

TButton::TButton(QWidget* AOwner) : TCustomControl(AOwner), FButton(new QPushButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FButton);
    setFocusProxy(FButton);
    QObject::connect(FButton, &QPushButton::clicked, this, [this] { Dispatch(this, [this] { Click(); }); });
    SetBounds(GetLeft(), GetTop(), 75, 25);
}

String TButton::GetCaption() const
{
    return FButton->text();
}

void TButton::SetCaption(const String& caption)
{
    FButton->setText(caption);
}

void TButton::Click()
{
    TCustomControl::Click();
    if (ModalResult != mrNone)
        if (TForm* form = GetParentForm(this))
            form->SetModalResult(ModalResult);
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    FKind = kind;
    if (kind == bkOK) {
        SetCaption(QStringLiteral("OK"));
        ModalResult = mrOk;
    } else if (kind == bkCancel) {
        SetCaption(QStringLiteral("Cancel"));
        ModalResult = mrCancel;
    }
}

} // namespace vcl

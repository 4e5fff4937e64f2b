#include "app/frames/graphiccheckbox.h"

using namespace vcl;

TGraphicCheckBox::TGraphicCheckBox(QWidget* AOwner) : TCustomControl(AOwner)
{
    SetErasesBackground(false);
}

void TGraphicCheckBox::SetCaption(const String& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    Invalidate();
}

void TGraphicCheckBox::SetChecked(bool v)
{
    if (v != FChecked) {
        FChecked = v;
        Invalidate();
    }
}

void TGraphicCheckBox::SetEmpty(bool v)
{
    if (v != FEmpty) {
        FEmpty = v;
        Invalidate();
    }
}

void TGraphicCheckBox::SetHasIntervals(bool v)
{
    if (v != FHasIntervals) {
        FHasIntervals = v;
        Invalidate();
    }
}

void TGraphicCheckBox::SetEmphasised(bool v)
{
    if (v != FEmphasised) {
        FEmphasised = v;
        Invalidate();
    }
}

void TGraphicCheckBox::Click()
{
    FChecked = !FChecked;
    TCustomControl::Click();
    Invalidate();
}

void TGraphicCheckBox::Paint()
{
    TCanvas* canvas = GetCanvas();
    const int s = BoxSize;
    const int h = GetClientHeight();
    const int x1 = 0, y1 = h / 2 - s / 2, x2 = s, y2 = h / 2 + s / 2;

    // The colour of the control it lies on, through any plain widget that holds it.
    TColor background = clBtnFace;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* control = dynamic_cast<TControl*>(w)) {
            background = control->GetColor();
            break;
        }
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(background);
    canvas->FillRect(GetClientRect());

    canvas->GetFont()->Assign(*GetFont());
    canvas->GetBrush()->SetColor(clWhite);
    TPen* pen = canvas->GetPen();
    pen->SetMode(pmCopy);
    pen->SetStyle(psSolid);
    pen->SetColor(clBlack);
    pen->SetWidth(1);
    canvas->GetFont()->SetStyle(FEmpty || FHasIntervals ? TFontStyles{fsStrikeOut} : TFontStyles{});
    if (!FEmpty) {
        canvas->Rectangle(x1, y1, x2, y2);
        if (FChecked) {
            pen->SetWidth(2);
            canvas->MoveTo(x1 + 2, (y1 + y2) / 2);
            canvas->LineTo((2 * x1 + x2) / 3, y2 - 3);
            canvas->LineTo(x2 - 3, y1 + 4);
        }
    }
    canvas->GetBrush()->SetColor(FEmphasised ? clWhite : background);
    canvas->TextOut(x2 + 3, h / 2 - canvas->TextHeight(FCaption) / 2, FCaption);
}

#include "vcl/labelededit.h"

#include <QEvent>
#include <QMoveEvent>

namespace vcl {

TCustomLabeledEdit::TCustomLabeledEdit(QWidget* AOwner)
    : TCustomEdit(AOwner), FEditLabel(new TBoundLabel(AOwner))
{
    FEditLabel->SetVisible(GetVisible());
    FEditLabel->OnResize = [this](TObject*) { PlaceLabel(); };
    PlaceLabel();
}

TCustomLabeledEdit::~TCustomLabeledEdit()
{
    delete FEditLabel.data();
}

void TCustomLabeledEdit::SetLabelSpacing(int v)
{
    FLabelSpacing = v;
    PlaceLabel();
}

void TCustomLabeledEdit::setVisible(bool visible)
{
    TCustomEdit::setVisible(visible);
    if (FEditLabel)
        FEditLabel->setVisible(visible);
}

void TCustomLabeledEdit::moveEvent(QMoveEvent* event)
{
    TCustomEdit::moveEvent(event);
    PlaceLabel();
}

void TCustomLabeledEdit::changeEvent(QEvent* event)
{
    TCustomEdit::changeEvent(event);
    if (event->type() == QEvent::ParentChange && FEditLabel && FEditLabel->parentWidget() != parentWidget()) {
        FEditLabel->SetParent(parentWidget());
        PlaceLabel();
    }
}

void TCustomLabeledEdit::PlaceLabel()
{
    if (FEditLabel)
        FEditLabel->move(GetLeft(), GetTop() - FEditLabel->GetHeight() - FLabelSpacing);
}

} // namespace vcl
